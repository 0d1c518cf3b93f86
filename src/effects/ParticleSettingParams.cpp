// One declaration of the particle system's settings as properties: key, type, field and range.
#include "effects/ParticleSettingParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "display/ParticleSystem.h"
#include "effects/ValuesInRange.h"
#include "effects/fxBase.h"
#include "model/ClassDesc.h"
#include "model/ParamDesc.h"

const char* const kParticleShapeNames[9] = {"Sphere",       "ScaledBox", "ScaledCircleX",     "Dot",       "ScaledSphere",
                                            "OffsetDot",    "ScaledHemisphereY", "ScaledDiskX", "ScaledBall"};

#define PS_FIELD(member) NOCTURN_FIELD_OFFSET(ParticleSystem, member)
const ParticleSettingParam kParticleSettingParams[kParticleSettingCount] = {
    {"Debug", ParamBool, PS_FIELD(debug)},
    {"CountMax", ParamIntSlider, PS_FIELD(maxCount), 0.0f, static_cast<float>(kParticleCountLimit)},
    {"CountStart", ParamIntSlider, PS_FIELD(initialCount), 0.0f, 1000.0f},
    {"SpawnPerSec", ParamIntSlider, PS_FIELD(rate), 0.0f, 1000.0f},
    {"Respawn", ParamBool, PS_FIELD(respawn)},
    {"DepthTest", ParamBool, PS_FIELD(depthTest)},
    {"SystemTime", ParamBool, PS_FIELD(useFrameDelta)},
    {"TimeScale", ParamFloat, PS_FIELD(timeScale), 0.0f, 2.0f},
    {"Intensity", ParamFloat, PS_FIELD(intensity), 0.0f, 2.0f},
    {"Thickness", ParamFloat, PS_FIELD(thickness), 0.0f, 2.0f},
    {"Alpha", ParamFloat, PS_FIELD(alphaScale), 0.0f, 1.0f},
    {"VectorTray", ParamFloat, PS_FIELD(vectorTray), 0.0f, 1.0f},
    {"LifeTime", ParamVec2, PS_FIELD(life), 0.01f, 5.0f, true},
    {"Pos", ParamVec3, PS_FIELD(position), -50.0f, 50.0f},
    {"Rot", ParamVec2, PS_FIELD(rotation), -180.0f, 180.0f},
    {"ColorStart", ParamColorAlpha, PS_FIELD(colorStart)},
    {"ColorMid", ParamColorAlpha, PS_FIELD(colorMid)},
    {"ColorEnd", ParamColorAlpha, PS_FIELD(colorEnd)},
    {"ShapeType", ParamEnum, PS_FIELD(shape)},
    {"ShapeSize", ParamVec3, PS_FIELD(size), -50.0f, 50.0f},
    {"ShapeVector", ParamString, PS_FIELD(sourceName)},
    {"RadialEmission", ParamBool, PS_FIELD(radialEmission)},
    {"Spread", ParamFloat, PS_FIELD(spread), 0.0f, 360.0f},
    {"Speed", ParamVec2, PS_FIELD(speed), 0.0f, 20.0f, true},
    {"Accel Gravity", ParamVec2, PS_FIELD(gravity), -20.0f, 20.0f, true},
    {"Accel Radial", ParamVec2, PS_FIELD(radialAccel), -10.0f, 10.0f, true},
    {"Accel Tangential", ParamVec2, PS_FIELD(tangentialAccel), -10.0f, 10.0f, true},
    {"Accel Friction", ParamFloat, PS_FIELD(friction), 0.0f, 1.0f},
    {"Accel Rebound", ParamFloat, PS_FIELD(rebound), 0.0f, 1.0f},
    {"Spread Rebound", ParamFloat, PS_FIELD(reboundJitter), 0.0f, 100.0f},
    {"Plane Rebound", ParamVec4, PS_FIELD(plane)},
};
#undef PS_FIELD

namespace {

ParamDesc* Declare(ClassDesc* desc, uint64_t systemOffset, const ParticleSettingParam& setting, const char* key) {
  ParamDesc* param = desc->AddParam(setting.type, key, systemOffset + setting.offset);
  if (setting.type == ParamEnum) param->SetEnumItems(kParticleShapeNames, 9);
  if (setting.min < setting.max) {
    if (setting.type == ParamIntSlider)
      param->SetRangeInt(static_cast<int32_t>(setting.min), static_cast<int32_t>(setting.max));
    else
      param->SetRange(setting.min, setting.max);
  }
  if (setting.ordered) param->SetOrderedComponents();
  return param;
}

}  // namespace

void AddParticleSettingParams(ClassDesc* desc, uint64_t systemOffset) {
  for (const ParticleSettingParam& setting : kParticleSettingParams) Declare(desc, systemOffset, setting, setting.key);
}

ParamDesc* AddParticleSettingParam(ClassDesc* desc, uint64_t systemOffset, const char* setting, const char* key) {
  for (const ParticleSettingParam& entry : kParticleSettingParams)
    if (std::strcmp(entry.key, setting) == 0) return Declare(desc, systemOffset, entry, key ? key : entry.key);
  return nullptr;
}

namespace {

// Where a finite value could make a particle's state (or what it draws) not finite within a minute
// of play, the bounds it is held to where it is used. Over 60 s simulated in steps of 1 ms up to
// the 0.1 s cap, at most 60000 of them (the jitter can act at every step: more steps, more of it):
// - friction -1..1: above 1 the share of velocity kept, 1 - friction, is negative and its power not
//   a number; at -1 the velocity doubles each second, 2^60 = 1.2e18 in the minute;
// - speeds, accelerations and the rebound jitter at 1e8: the velocity gains at most 1e8 (speed) +
//   60 s x 4.5e8 (gravity, radial, tangential) + 60000 bounces x 4.7e8 (jitter, one a step), times
//   2^60: V, below 3.3e31;
// - positions, shape sizes and the plane's distance at 1e30: a spawn point within 4e30 of the
//   origin, at most 5e30 below the plane;
// - rebound -1..100: below -1 a particle is put |rebound| times as deep below the plane, at every
//   step it stays there. Above 1 it leaves the plane at rebound times the normal speed it came with,
//   and rebound times its depth above it. Bounces repeat, but to come back the particle must first
//   spend all the speed it left with, so the speed it comes with next was gained since by the
//   accelerations and the jitter alone (below V). Its speed stays below (1 + rebound) x V, and its
//   position below 4e30 + (1 + rebound) x (5e30 + 120 s x V): 60 s of steps at that speed, and
//   bounces that each lift it 1 + rebound times its depth, at most a step's motion toward the plane
//   (the first, at most a spawn point's depth more). At 100, a velocity below 4e33 and a position
//   below 4e35. That would reach FLT_MAX only near a rebound of 9e4; 100 is already far beyond any
//   timeline (the slider ends at 1) and keeps the worst case over 800 times below FLT_MAX;
// - colours, alpha, intensity and thickness at 1e18: the colour and alpha of a particle and its
//   vertices, products of two of them, stay below 1e36.
// Everything stays far below FLT_MAX (3.4e38). Life, spread and segment length need no bound: their
// random values are taken without overflow, an age or angle of any finite size is finite, and a
// segment's tail only moves back along the step (a length of 0 or below draws a dot, whose tail is
// its position).
struct HeldField {
  uint64_t offset;  // of the field inside ParticleSystem
  int32_t components;
  float min, max;
};

constexpr float kPlaceLimit = 1.0e30f;
constexpr float kMotionLimit = 1.0e8f;
constexpr float kColourLimit = 1.0e18f;
constexpr float kReboundLimit = 100.0f;

#define PS_FIELD(member) NOCTURN_FIELD_OFFSET(ParticleSystem, member)
const HeldField kHeldFields[] = {
    {PS_FIELD(position), 3, -kPlaceLimit, kPlaceLimit},
    {PS_FIELD(size), 3, -kPlaceLimit, kPlaceLimit},
    {PS_FIELD(plane) + 3 * sizeof(float), 1, -kPlaceLimit, kPlaceLimit},
    {PS_FIELD(speed), 2, -kMotionLimit, kMotionLimit},
    {PS_FIELD(gravity), 2, -kMotionLimit, kMotionLimit},
    {PS_FIELD(radialAccel), 2, -kMotionLimit, kMotionLimit},
    {PS_FIELD(tangentialAccel), 2, -kMotionLimit, kMotionLimit},
    {PS_FIELD(reboundJitter), 1, std::numeric_limits<float>::lowest(), kMotionLimit},  // none at 0 or below
    {PS_FIELD(friction), 1, -1.0f, 1.0f},
    {PS_FIELD(rebound), 1, -1.0f, kReboundLimit},
    {PS_FIELD(colorStart), 4, -kColourLimit, kColourLimit},
    {PS_FIELD(colorMid), 4, -kColourLimit, kColourLimit},
    {PS_FIELD(colorEnd), 4, -kColourLimit, kColourLimit},
    {PS_FIELD(alphaScale), 1, -kColourLimit, kColourLimit},
    {PS_FIELD(intensity), 1, -kColourLimit, kColourLimit},
    {PS_FIELD(thickness), 1, -kColourLimit, kColourLimit},
};
#undef PS_FIELD

// The bounds of the float at offset inside ParticleSystem, or null when any finite value is used.
const HeldField* FindHeldField(uint64_t offset) {
  for (const HeldField& field : kHeldFields)
    if (offset >= field.offset && offset < field.offset + static_cast<uint64_t>(field.components) * sizeof(float))
      return &field;
  return nullptr;
}

// The value of a float setting as the simulation uses it: a number that is not finite takes the
// default, an angle is turned into -180..180, a held field is clamped to its bounds.
float HeldFloat(float value, const HeldField* field, bool angle, float fallback) {
  if (!std::isfinite(value)) return fallback;
  if (angle) return std::remainder(value, 360.0f);
  if (!field) return value;
  return std::clamp(value, field->min, field->max);
}

}  // namespace

ParticleSettingsHeld::ParticleSettingsHeld(fxBase& owner, uint64_t systemOffset) : owner(owner) {
  static const ParticleSystem defaults;
  auto* object = reinterpret_cast<unsigned char*>(&owner);
  const uint64_t rotation = NOCTURN_FIELD_OFFSET(ParticleSystem, rotation);
  const uint64_t maxCount = NOCTURN_FIELD_OFFSET(ParticleSystem, maxCount);
  auto hold = [&](const ParamDesc& leaf) {
    if (leaf.offset < systemOffset || leaf.offset + sizeof(float) > systemOffset + sizeof(ParticleSystem)) return;
    const uint64_t field = leaf.offset - systemOffset;
    Stored entry{leaf.offset, 0};
    std::memcpy(&entry.bits, object + leaf.offset, sizeof(entry.bits));
    if (leaf.type == ParamIntSlider) {
      // Only the maximum count costs: the burst and the births stop at the capacity.
      if (field != maxCount) return;
      int32_t value = 0;
      std::memcpy(&value, &entry.bits, sizeof(value));
      const int32_t used = std::clamp(value, 0, kParticleCountLimit);
      if (used == value) return;
      NoteEffectValue(owner, leaf.name, value, used);
      std::memcpy(object + leaf.offset, &used, sizeof(used));
    } else if (leaf.type == ParamFloat) {
      float value = 0.0f, fallback = 0.0f;
      std::memcpy(&value, &entry.bits, sizeof(value));
      std::memcpy(&fallback, reinterpret_cast<const unsigned char*>(&defaults) + field, sizeof(fallback));
      const bool angle = field == rotation || field == rotation + sizeof(float);
      const float used = HeldFloat(value, FindHeldField(field), angle, fallback);
      if (std::memcmp(&used, &value, sizeof(used)) == 0) return;
      // The wrapped angle keeps the direction: nothing to say.
      if (!angle || !std::isfinite(value)) NoteEffectValue(owner, leaf.name, value, used);
      std::memcpy(object + leaf.offset, &used, sizeof(used));
    } else {
      return;
    }
    stored.push_back(entry);
  };
  std::function<void(const ParamDesc&)> visit = [&](const ParamDesc& param) {
    if (param.HasChildren()) {
      for (const auto& child : param.children) visit(*child);
    } else if (param.IsLeaf()) {
      hold(param);
    }
  };
  for (const ClassDesc* desc = owner.descriptor; desc; desc = desc->parent)
    for (const auto& param : desc->params) visit(*param);
}

ParticleSettingsHeld::~ParticleSettingsHeld() {
  auto* object = reinterpret_cast<unsigned char*>(&owner);
  for (const Stored& entry : stored) std::memcpy(object + entry.offset, &entry.bits, sizeof(entry.bits));
}
