// Particle emitter effect: settings as parameters, keyed restarts, emission along a shape graph.
#include "effects/fxParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/LogConsole.h"
#include "gpu/RenderBuffer.h"
#include "model/AttribDriver.h"
#include "model/KeyFrameDriver.h"
#include "model/Sequence.h"

namespace {
constexpr const char* kKeyedNames[] = {"Pos.x", "Pos.y", "Pos.z", "Rot.x", "Rot.y", "Restart"};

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
#define PS_FIELD(member) NOCTURN_FIELD_OFFSET(fxParticleEmitter, system.member)
  desc->AddParam(ParamString, "Source", PS_FIELD(sourceName));
  desc->AddParam(ParamVec3, "Pos", PS_FIELD(position))->SetRange(-50.0f, 50.0f);
  desc->AddParam(ParamVec2, "Rot", PS_FIELD(rotation))->SetRange(-180.0f, 180.0f);
  desc->AddParam(ParamFloat, "Radius", PS_FIELD(size.x))->SetRange(0.0f, 20.0f);
  desc->AddParam(ParamBool, "RadialEmission", PS_FIELD(radialEmission));
  desc->AddParam(ParamColorAlpha, "ColorStart", PS_FIELD(colorStart));
  desc->AddParam(ParamColorAlpha, "ColorMid", PS_FIELD(colorMid));
  desc->AddParam(ParamColorAlpha, "ColorEnd", PS_FIELD(colorEnd));
  desc->AddParam(ParamBool, "Restart", NOCTURN_FIELD_OFFSET(fxParticleEmitter, Restart));
  desc->AddParam(ParamIntSlider, "InitialCount", PS_FIELD(initialCount))->SetRangeInt(0, 1000);
  desc->AddParam(ParamIntSlider, "Emission", PS_FIELD(rate))->SetRangeInt(0, 1000);
  desc->AddParam(ParamIntSlider, "Particle Max", PS_FIELD(maxCount))->SetRangeInt(0, 10000);
  desc->AddParam(ParamBool, "Particle Respawn", PS_FIELD(respawn));
  desc->AddParam(ParamVec2, "LifeTime", PS_FIELD(life))->SetRange(0.01f, 5.0f)->SetOrderedComponents();
  desc->AddParam(ParamFloat, "Segment Length", PS_FIELD(segmentLength))->SetRange(0.01f, 1.0f);
  desc->AddParam(ParamFloat, "Spread", PS_FIELD(spread))->SetRange(0.0f, 360.0f);
  desc->AddParam(ParamVec2, "Speed", PS_FIELD(speed))->SetRange(0.0f, 20.0f)->SetOrderedComponents();
  desc->AddParam(ParamVec2, "Accel Gravity", PS_FIELD(gravity))->SetRange(-20.0f, 20.0f)->SetOrderedComponents();
  desc->AddParam(ParamVec2, "Accel Radial", PS_FIELD(radialAccel))->SetRange(-10.0f, 10.0f)->SetOrderedComponents();
  desc->AddParam(ParamVec2, "Accel Tangential", PS_FIELD(tangentialAccel))
      ->SetRange(-10.0f, 10.0f)
      ->SetOrderedComponents();
  desc->AddParam(ParamFloat, "Accel Friction", PS_FIELD(friction))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Accel Rebound", PS_FIELD(rebound))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamVec4, "Plane Rebound", PS_FIELD(plane));
  desc->AddParam(ParamBool, "Debug", PS_FIELD(debug));
  desc->AddParam(ParamButton, "KeyEmitter", NOCTURN_FIELD_OFFSET(fxParticleEmitter, KeyEmitterButton))
      ->SetTooltip("Add keys Pos/rot/Restart at current time from cam transform");
  desc->AddParam(ParamButton, "DelEmitter", NOCTURN_FIELD_OFFSET(fxParticleEmitter, DelEmitterButton))
      ->SetTooltip("Del keys Pos/rot/Restart at current time");
#undef PS_FIELD
  return desc;
}

fxParticleEmitter::fxParticleEmitter(ClassDesc* desc)
    : fxBase(desc), KeyEmitterButton(&PressKeyEmitter), DelEmitterButton(&PressDelEmitter) {
  system.Init();
}

fxParticleEmitter::~fxParticleEmitter() { system.Free(); }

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
  if (system.sourceName.empty() || !ownerSequence) return;
  auto* source = dynamic_cast<fxBase*>(ownerSequence->FindFx(system.sourceName));
  if (source) system.emissionPath = source->GetTransformAtTime(-1.0f);
}

void fxParticleEmitter::OnItemEnter() {
  system.Clear();
  system.Restart();
  lastRestart = 0.0f;
}

void fxParticleEmitter::OnUpdate() {
  const float t = localTime;
  for (auto& driver : drivers) {
    if (!driver->target || driver->target->name != "Restart") continue;
    const float from = std::min(lastRestart + 1.0f / FramesPerSecond, t);
    if (driver->HasKeyInRange(from, t)) {
      system.Restart();
      lastRestart = t;
    }
    break;
  }
  system.Update(delta);
  system.Draw(GetFade());
}

void fxParticleEmitter::KeyEmitter() {
  RenderBuffer* rb = RenderBuffer::Current;
  if (!rb) return;
  const glm::vec3 p = rb->eyePosition;
  const glm::vec3 d = -glm::vec3(rb->inverseView[2]);
  LogPrintf(GetLog(), "------------------------------------------------------\n");
  LogPrintf(GetLog(), "fxParticleEmitter::KeyEmitter: dir x=%f y=%f z=%f\n", d.x, d.y, d.z);
  constexpr float kDeg = 180.0f / 3.14159265358979f;
  const float pitch = std::asin(std::clamp(d.z, -1.0f, 1.0f));
  system.rotation.y = pitch * kDeg;
  system.rotation.x = std::atan2(d.y, d.x) * kDeg;
  LogPrintf(GetLog(), "fxParticleEmitter::KeyEmitter: rot.x=%f\n", system.rotation.x);
  LogPrintf(GetLog(), "fxParticleEmitter::KeyEmitter: rot.y=%f\n", system.rotation.y);
  const float a = system.rotation.x / kDeg, b = system.rotation.y / kDeg;
  LogPrintf(GetLog(), "fxParticleEmitter::KeyEmitter: dir x=%f y=%f z=%f\n", std::cos(a) * std::cos(b),
            std::sin(a) * std::cos(b), std::sin(b));
  Restart = true;
  system.position = p;
  for (const char* name : kKeyedNames) {
    ParamDesc* desc = descriptor ? descriptor->FindParam(name) : nullptr;
    if (!desc) continue;
    NoneDriver* driver = FindDriver(desc);
    if (!driver) {
      driver = CreateAttribDriver(this, 1, desc);
      if (!driver) continue;
      AddDriver(driver);
    }
    if (auto* keys = dynamic_cast<KeyFrameDriver*>(driver)) keys->SetKey(-1);
  }
}

void fxParticleEmitter::DelEmitter() {
  for (const char* name : kKeyedNames) {
    ParamDesc* desc = descriptor ? descriptor->FindParam(name) : nullptr;
    auto* keys = desc ? dynamic_cast<KeyFrameDriver*>(FindDriver(desc)) : nullptr;
    if (!keys) continue;
    const int32_t index = keys->FindKey(-1);
    if (index >= 0) keys->DeleteKeyAt(index);
  }
}
