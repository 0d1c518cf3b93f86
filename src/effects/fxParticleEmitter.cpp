// Particle emitter effect: settings as parameters, keyed restarts, emission along a shape graph.
#include "effects/fxParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/LogConsole.h"
#include "effects/ParticleSettingParams.h"
#include "gpu/RenderBuffer.h"
#include "model/AttribDriver.h"
#include "model/KeyFrameDriver.h"
#include "model/Sequence.h"

namespace {
// The parameters that KeyEmitter keys and DelEmitter unkeys; a name the descriptor does not have
// is skipped by both.
constexpr const char* kKeyedNames[] = {"Pos.x", "Pos.y", "Pos.z", "Rot.x", "Rot.y", "Restart"};

// Button callbacks receive the owning effect; an owner that is not a particle emitter does
// nothing.
void PressKeyEmitter(fxBase* owner) {
  if (auto* e = dynamic_cast<fxParticleEmitter*>(owner)) e->KeyEmitter();
}
void PressDelEmitter(fxBase* owner) {
  if (auto* e = dynamic_cast<fxParticleEmitter*>(owner)) e->DelEmitter();
}
}  // namespace

ClassDesc* fxParticleEmitter::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxParticleEmitter", &fxParticleEmitter::Create);
  return &desc;
}

fxBase* fxParticleEmitter::Create(ClassDesc* desc) { return CreateEffect<fxParticleEmitter>(desc); }

ClassDesc* fxParticleEmitter::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "3d";
  desc->color = 0xff6a662au;
  // The settings it shares with the vector objects' emitters come from one table, some under this
  // effect's own keys; Radius, Restart and Segment Length are its own.
  const uint64_t system = NOCTURN_FIELD_OFFSET(fxParticleEmitter, system);
  auto setting = [&](const char* name, const char* key = nullptr) { AddParticleSettingParam(desc, system, name, key); };
  setting("ShapeVector", "Source");
  setting("Pos");
  setting("Rot");
  // Radius is stored in system.size.x, not in a field of its own.
  desc->AddParam(ParamFloat, "Radius", NOCTURN_FIELD_OFFSET(fxParticleEmitter, system.size.x))->SetRange(0.0f, 20.0f);
  setting("RadialEmission");
  setting("ColorStart");
  setting("ColorMid");
  setting("ColorEnd");
  desc->AddParam(ParamBool, "Restart", NOCTURN_FIELD_OFFSET(fxParticleEmitter, Restart));
  setting("CountStart", "InitialCount");
  setting("SpawnPerSec", "Emission");
  setting("CountMax", "Particle Max");
  setting("Respawn", "Particle Respawn");
  setting("LifeTime");
  desc->AddParam(ParamFloat, "Segment Length", NOCTURN_FIELD_OFFSET(fxParticleEmitter, system.segmentLength))
      ->SetRange(0.01f, 1.0f);
  for (const char* name : {"Spread", "Speed", "Accel Gravity", "Accel Radial", "Accel Tangential", "Accel Friction",
                           "Accel Rebound", "Plane Rebound", "Debug"})
    setting(name);
  desc->AddParam(ParamButton, "KeyEmitter", NOCTURN_FIELD_OFFSET(fxParticleEmitter, KeyEmitterButton))
      ->SetTooltip("Add keys Pos/rot/Restart at current time from cam transform");
  desc->AddParam(ParamButton, "DelEmitter", NOCTURN_FIELD_OFFSET(fxParticleEmitter, DelEmitterButton))
      ->SetTooltip("Del keys Pos/rot/Restart at current time");
  return desc;
}

// The button fields hold the two callbacks; the simulation is set up here and freed in the
// destructor.
fxParticleEmitter::fxParticleEmitter(ClassDesc* desc)
    : fxBase(desc), KeyEmitterButton(&PressKeyEmitter), DelEmitterButton(&PressDelEmitter) {
  system.Init();
}

fxParticleEmitter::~fxParticleEmitter() { system.Free(); }

// Maps property keys from older timeline files to current names, taking the first match only, so
// "Speed Min" becomes "Speed.x". Unknown keys are left untouched.
void fxParticleEmitter::RenamePropertyKey(std::string& key) {
  static const char* const kRenames[][2] = {
      {"Direction", "Rot.x"},
      {"DirectionXZ", "Rot.y"},
      {"LifeTime Min", "LifeTime.x"},
      {"LifeTime Max", "LifeTime.y"},
      {"Speed Min", "Speed.x"},
      {"Speed Max", "Speed.y"},
      {"Gravity Min", "Accel Gravity.x"},
      {"Gravity Max", "Accel Gravity.y"},
      {"Radial Accel Min", "Accel Radial.x"},
      {"Radial Accel Max", "Accel Radial.y"},
      {"Tangential Accel Min", "Accel Tangential.x"},
      {"Tangential Accel Max", "Accel Tangential.y"},
      {"Friction", "Accel Friction"},
  };
  for (const auto& r : kRenames) {
    if (key == r[0]) {
      key = r[1];
      return;
    }
  }
}

void fxParticleEmitter::OnStartDemo() {
  // Without a source name or an owning sequence, the emission path is left as it was; the same
  // holds when no effect of that name is found.
  if (system.sourceName.empty() || !ownerSequence) return;
  auto* source = dynamic_cast<fxBase*>(ownerSequence->FindFx(system.sourceName));
  if (source) system.emissionPath = source->GetTransformAtTime(-1.0f);
}

void fxParticleEmitter::OnItemEnter() {
  const ParticleSettingsHeld held(*this, NOCTURN_FIELD_OFFSET(fxParticleEmitter, system));
  // Clears and restarts on entry; lastRestart goes back to 0 so the window in OnUpdate starts near
  // the item's beginning.
  system.Clear();
  system.Restart();
  lastRestart = 0.0f;
}

void fxParticleEmitter::OnUpdate() {
  const ParticleSettingsHeld held(*this, NOCTURN_FIELD_OFFSET(fxParticleEmitter, system));
  const float t = localTime;
  for (auto& driver : drivers) {
    if (!driver->target || driver->target->name != "Restart") continue;
    // The key window starts one frame after the last restart, so a key that already fired is not
    // taken again; min keeps the start no later than t after a seek back. At 50 frames per second,
    // with lastRestart 2.0 and t 2.3, the window is 2.02 to 2.3; with t 1.0 it shrinks to 1.0 to
    // 1.0.
    const float from = std::min(lastRestart + 1.0f / FramesPerSecond, t);
    if (driver->HasKeyInRange(from, t)) {
      system.Restart();
      lastRestart = t;
    }
    // Only the first driver of Restart is looked at.
    break;
  }
  system.Update(delta);
  system.Draw(GetFade());
}

void fxParticleEmitter::KeyEmitter() {
  RenderBuffer* rb = RenderBuffer::Current;
  if (!rb) return;
  const glm::vec3 p = rb->eyePosition;
  // The third column of the inverse view is the camera's backward axis in world space, so its
  // negation is the direction the camera looks.
  const glm::vec3 d = -glm::vec3(rb->inverseView[2]);
  LogPrintf(GetLog(), "------------------------------------------------------\n");
  LogPrintf(GetLog(), "fxParticleEmitter::KeyEmitter: dir x=%f y=%f z=%f\n", d.x, d.y, d.z);
  constexpr float kDeg = 180.0f / 3.14159265358979f;
  // Z is taken as up: pitch comes from d.z, clamped so asin stays defined, and yaw from x and y.
  // For example, d = (0, 1, 0) gives rot.x 90 and rot.y 0.
  const float pitch = std::asin(std::clamp(d.z, -1.0f, 1.0f));
  system.rotation.y = pitch * kDeg;
  system.rotation.x = std::atan2(d.y, d.x) * kDeg;
  LogPrintf(GetLog(), "fxParticleEmitter::KeyEmitter: rot.x=%f\n", system.rotation.x);
  LogPrintf(GetLog(), "fxParticleEmitter::KeyEmitter: rot.y=%f\n", system.rotation.y);
  // The direction rebuilt from the two angles is logged next to d, so the two can be compared.
  const float a = system.rotation.x / kDeg, b = system.rotation.y / kDeg;
  LogPrintf(GetLog(), "fxParticleEmitter::KeyEmitter: dir x=%f y=%f z=%f\n", std::cos(a) * std::cos(b),
            std::sin(a) * std::cos(b), std::sin(b));
  // Restart and position are set along with the rotation before any key is written.
  Restart = true;
  system.position = p;
  for (const char* name : kKeyedNames) {
    ParamDesc* desc = descriptor ? descriptor->FindParam(name) : nullptr;
    if (!desc) continue;
    NoneDriver* driver = FindDriver(desc);
    // A parameter with no driver gets a new one, added to the effect; if creation fails, that name
    // is skipped.
    if (!driver) {
      driver = CreateAttribDriver(this, 1, desc);
      if (!driver) continue;
      AddDriver(driver);
    }
    // Only key-frame drivers take a key; a driver of another kind is left alone.
    if (auto* keys = dynamic_cast<KeyFrameDriver*>(driver)) keys->SetKey(-1);
  }
}

void fxParticleEmitter::DelEmitter() {
  for (const char* name : kKeyedNames) {
    ParamDesc* desc = descriptor ? descriptor->FindParam(name) : nullptr;
    auto* keys = desc ? dynamic_cast<KeyFrameDriver*>(FindDriver(desc)) : nullptr;
    if (!keys) continue;
    // Looked up with the same -1 that KeyEmitter keys with; a negative index means there is no key
    // there, so nothing is deleted.
    const int32_t index = keys->FindKey(-1);
    if (index >= 0) keys->DeleteKeyAt(index);
  }
}
