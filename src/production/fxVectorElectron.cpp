// The electrons effect: descriptor, the seeded electrons and their trails.
#include "production/fxVectorElectron.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core/LogConsole.h"
#include "display/VectorShape.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"

namespace {

// 2π, for the starting phases and for keeping the orbit angle in one turn.
constexpr double kTwoPi = 6.283185307179586;
// Bounds on what a file may ask for: beyond them one item would allocate without limit.
constexpr int32_t kMaxElectrons = 100000;
// Compared against the trail points after the head, which adds one to the vertex count.
constexpr int32_t kMaxTrayPoints = 1000;

// The low 32 bits of the integer seed × 10^10 (truncated toward zero). Taken modulo 2^32 in double
// so that a seed too large for a 64-bit integer still gives a state instead of an undefined cast.
uint32_t SeedState(float seed) {
  // Seed 0.5 gives 5e9, and 5e9 - 2^32 = 705032704; NaN or infinity gives 0.
  const double v = std::trunc(static_cast<double>(seed) * 1e10);
  if (!std::isfinite(v)) return 0;
  double low = std::fmod(v, 4294967296.0);
  // fmod keeps the sign of v, so a negative seed is moved into 0..2^32 here.
  if (low < 0.0) low += 4294967296.0;
  return static_cast<uint32_t>(low);
}

}  // namespace

ClassDesc* fxVectorElectron::GetClassDesc() {
  // A function-local static: one descriptor, made on the first call and returned after that.
  static ClassDesc desc(fxBase::GetClassDesc(), "fxVectorElectron", &fxVectorElectron::Create);
  return &desc;
}

fxBase* fxVectorElectron::Create(ClassDesc* desc) { return CreateEffect<fxVectorElectron>(desc); }

ClassDesc* fxVectorElectron::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  // Declared once however often the setup runs.
  if (!desc->params.empty()) return desc;
// A helper local to this function, undefined again below.
#define ELECTRON_FIELD(member) NOCTURN_FIELD_OFFSET(fxVectorElectron, member)
  desc->AddParam(ParamInt, "Electron", ELECTRON_FIELD(Electron));
  desc->AddParam(ParamVec3, "Pos", ELECTRON_FIELD(Pos));
  desc->AddParam(ParamFloat, "Radius", ELECTRON_FIELD(Radius))->SetRange(0.0f, 100.0f);
  desc->AddParam(ParamFloat, "RadiusVariation", ELECTRON_FIELD(RadiusVariation))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "Speed", ELECTRON_FIELD(Speed))->SetRange(0.0f, 1.0f);
  desc->AddParam(ParamFloat, "FrontThickness", ELECTRON_FIELD(FrontThickness))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamColorStrength, "FrontColor", ELECTRON_FIELD(FrontColor));
  desc->AddParam(ParamFloat, "BackThickness", ELECTRON_FIELD(BackThickness))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamColorStrength, "BackColor", ELECTRON_FIELD(BackColor));
  desc->AddParam(ParamFloat, "VariationColor", ELECTRON_FIELD(VariationColor))->SetRange(0.0f, 1.0f);
  // The slider stops at 20, but a value from a file can be larger; AddElectron caps it at
  // kMaxTrayPoints.
  desc->AddParam(ParamIntSlider, "TrayPoints", ELECTRON_FIELD(TrayPoints))->SetRangeInt(1, 20);
  desc->AddParam(ParamFloat, "TrayLength", ELECTRON_FIELD(TrayLength))->SetRange(0.0f, 6.0f);
  desc->AddParam(ParamBool, "HideInBack", ELECTRON_FIELD(HideInBack));
  desc->AddParam(ParamBool, "SystemTime", ELECTRON_FIELD(SystemTime));
  desc->AddParam(ParamFloat, "Seed", ELECTRON_FIELD(Seed));
#undef ELECTRON_FIELD
  return desc;
}

void fxVectorElectron::OnEndDemo() { electrons.clear(); }

void fxVectorElectron::OnItemEnter() {
  // Rebuilt from Seed on each entry, so one seed always gives the same electrons in the same
  // order.
  electrons.clear();
  // A negative count gives no electrons.
  int32_t count = std::max(Electron, 0);
  if (count > kMaxElectrons) {
    LogPrintf(GetLog(), "[fxVectorElectron] %d electrons asked for, %d drawn", count, kMaxElectrons);
    count = kMaxElectrons;
  }
  electrons.reserve(static_cast<size_t>(count));
  randomState = SeedState(Seed);
  // The loop counts accepted electrons, not draws, so a skipped zero vector costs one more
  // attempt. Each attempt moves the state four steps here, and each accepted electron moves it
  // four more in AddElectron.
  while (static_cast<int32_t>(electrons.size()) < count) {
    const uint32_t s1 = SeedNextState(randomState);
    const uint32_t s2 = SeedNextState(s1);
    const uint32_t s3 = SeedNextState(s2);
    // The states are used in reverse, with x from s3 and z from s1; 2u - 1 spreads each value
    // around zero.
    const glm::vec3 raw(2.0f * SeedRandomFloat(s3) - 1.0f, 2.0f * SeedRandomFloat(s2) - 1.0f,
                        2.0f * SeedRandomFloat(s1) - 1.0f);
    const uint32_t s4 = SeedNextState(s3);
    randomState = s4;
    const float phase = SeedRandomFloat(s4) * static_cast<float>(kTwoPi);
    // A zero vector has no direction: its draw is skipped and the next one taken.
    const float length = glm::length(raw);
    // The axis is kept normalised; the phase has already been drawn, so a skipped draw still uses
    // up its states.
    if (length > 0.0f) AddElectron(raw / length, phase);
  }
}

void fxVectorElectron::AddElectron(const glm::vec3& axis, float phase) {
  // The chain goes on from the axis draw and ends at b4, so the next electron's draws follow on
  // from this one's.
  const uint32_t b1 = SeedNextState(randomState);
  const uint32_t b2 = SeedNextState(b1);
  const uint32_t b3 = SeedNextState(b2);
  const uint32_t b4 = SeedNextState(b3);
  ElectronOrbit e;
  e.axis = axis;
  e.phase = phase;
  e.radiusFactor = SeedRandomFloat(b1);
  // Again in reverse, with x from b4 and z from b2, and each component centred on zero.
  e.colorOffset = glm::vec3(2.0f * (SeedRandomFloat(b4) - 0.5f), 2.0f * (SeedRandomFloat(b3) - 0.5f),
                            2.0f * (SeedRandomFloat(b2) - 0.5f));
  randomState = b4;
  e.index = static_cast<int32_t>(electrons.size());
  // The head plus TrayPoints points behind it: TrayPoints = 20 gives 21 vertices, and 0 or less
  // gives the head alone.
  int32_t points = TrayPoints > 0 ? TrayPoints + 1 : 1;
  if (points > kMaxTrayPoints + 1) {
    LogPrintf(GetLog(), "[fxVectorElectron] %d trail points asked for, %d drawn", TrayPoints, kMaxTrayPoints);
    points = kMaxTrayPoints + 1;
  }
  e.trail.resize(static_cast<size_t>(points));
  electrons.push_back(std::move(e));
}

void fxVectorElectron::UpdateOrbits() {
  // SystemTime chooses the total frame time; otherwise the item's own local time is used.
  const double t = SystemTime ? FrameTotalTime : static_cast<double>(localTime);
  const float fade = GetFade();
  const glm::vec3 front = glm::vec3(FrontColor) * FrontColor.w;
  const glm::vec3 back = glm::vec3(BackColor) * BackColor.w;
  for (ElectronOrbit& e : electrons) {
    // Speed × t plus the phase, kept within one turn; fmod keeps the sign, so a negative time
    // gives a negative angle.
    double d = std::fmod(static_cast<double>(Speed) * t + static_cast<double>(e.phase), kTwoPi);
    e.angle = static_cast<float>(d);
    const int32_t g = static_cast<int32_t>(e.trail.size()) - 1;
    // A lone head has no step along a trail: it is drawn at full brightness.
    const double step = g > 0 ? 1.0 / g : 0.0;
    // The trail covers TrayLength radians: with 20 steps and a length of 6, each point lies 0.3
    // radians behind the one before it.
    const double behind = g > 0 ? static_cast<double>(TrayLength) / g : 0.0;
    const float axisLength = glm::length(e.axis);
    // Put back to unit length when it has drifted by more than 0.001; a zero axis is left as it
    // is.
    if (std::fabs(axisLength - 1.0f) > 0.001f && axisLength > 0.0f) e.axis /= axisLength;
    // A factor of 0.5 with a variation of 0.2 makes the orbit 1.1 times Radius.
    const float radius = Radius * (1.0f + e.radiusFactor * RadiusVariation);
    for (int32_t k = 0; k <= g; ++k) {
      const double half = d * 0.5;
      const float s = static_cast<float>(std::sin(half));
      // A rotation by d about the axis; v is where it carries the z axis, a unit vector that sets
      // the point on the sphere.
      const glm::quat q(static_cast<float>(std::cos(half)), e.axis.x * s, e.axis.y * s, e.axis.z * s);
      const glm::vec3 v = glm::mat3_cast(q)[2];
      // The count grows only when the point at index hiddenCount is at v.z ≥ 0.9, so the hidden
      // points form one run that starts at the head; any point with an index below the count is
      // drawn black.
      if (HideInBack && k == e.hiddenCount && v.z >= 0.9f) ++e.hiddenCount;
      VectorVertex& p = e.trail[static_cast<size_t>(k)];
      p.position = Pos + v * radius;
      // v.z from -1 to 1 becomes 0 to 1: v.z = 1 takes the back colour and thickness in full.
      const float depth = v.z * 0.5f + 0.5f;
      // Brightness falls from 1 at the head to 0 at the last point.
      const float ramp = static_cast<float>(1.0 - k * step);
      const float visible = k < e.hiddenCount ? 0.0f : 1.0f;
      for (int c = 0; c < 3; ++c) {
        // Only the front colour varies from one electron to the next, and it is held at zero or
        // above.
        const float f = std::max(0.0f, front[c] + VariationColor * e.colorOffset[c]);
        // The front colour blended toward the back colour by depth, then scaled by the ramp, the
        // fade and the hidden mask.
        p.color[c] = (f + (back[c] - f) * depth) * ramp * fade * visible;
      }
      p.width = FrontThickness + (BackThickness - FrontThickness) * depth;
      p.flags = 0;
      // Each following point is taken at a smaller angle, so the trail lags behind the head.
      d -= behind;
    }
  }
}

void fxVectorElectron::Draw(VectorDisplay& layer) const {
  for (const ElectronOrbit& e : electrons) {
    if (e.trail.empty()) continue;
    // A lone head would be a stroke of zero length, which the layer does not show.
    if (e.trail.size() == 1) {
      layer.AddDot(e.trail[0]);
      continue;
    }
    // The head is written twice, once as the strip start and once with the trail, so trail.size()
    // + 1 vertices are appended.
    layer.lines.Reserve(layer.lines.count + static_cast<int32_t>(e.trail.size()) + 2);
    VectorVertex& start = layer.lines.Append();
    start = e.trail[0];
    // Only the first copy carries the strip-start flag; the copies in the loop below clear their
    // flags.
    start.flags = PTF_LINE_STRIPSTART;
    for (const VectorVertex& p : e.trail) {
      VectorVertex& out = layer.lines.Append();
      out = p;
      out.flags = 0;
    }
    layer.EndStroke();
  }
}

void fxVectorElectron::OnUpdate() {
  UpdateOrbits();
  // With no electrons there is nothing to draw, and no layer is looked up.
  if (electrons.empty()) return;
  VectorDisplay* layer = CurrentVectorDisplay();
  // No current vector display means nothing is drawn this frame; the orbits have still been
  // updated.
  if (layer) Draw(*layer);
}
