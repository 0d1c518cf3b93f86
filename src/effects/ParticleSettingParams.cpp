// One declaration of the particle system's settings as properties: key, type, field and range.
#include "effects/ParticleSettingParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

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

// The value of a number that was not finite or out of its range, as the simulation uses it.
float HeldFloat(float value, const ParamRange* range, bool angle, float fallback) {
  if (!std::isfinite(value)) {
    if (std::isnan(value) || angle || !range) return fallback;
    return value > 0.0f ? range->max : range->min;
  }
  if (angle) return std::remainder(value, 360.0f);
  if (!range) return value;
  return std::clamp(value, range->min, range->max);
}

}  // namespace

ParticleSettingsInRange::ParticleSettingsInRange(fxBase& owner, uint64_t systemOffset) : owner(owner) {
  static const ParticleSystem defaults;
  auto* object = reinterpret_cast<unsigned char*>(&owner);
  const uint64_t rotation = systemOffset + NOCTURN_FIELD_OFFSET(ParticleSystem, rotation);
  auto hold = [&](const ParamDesc& leaf) {
    if (leaf.offset < systemOffset || leaf.offset + sizeof(float) > systemOffset + sizeof(ParticleSystem)) return;
    const ParamRange* range = leaf.range.get();
    Stored entry{leaf.offset, 0};
    std::memcpy(&entry.bits, object + leaf.offset, sizeof(entry.bits));
    if (leaf.type == ParamIntSlider) {
      if (!range || range->minInt >= range->maxInt) return;
      int32_t value = 0;
      std::memcpy(&value, &entry.bits, sizeof(value));
      const int32_t used = std::clamp(value, range->minInt, range->maxInt);
      if (used == value) return;
      NoteEffectValue(owner, leaf.name, value, used);
      std::memcpy(object + leaf.offset, &used, sizeof(used));
    } else if (leaf.type == ParamFloat) {
      if (range && !(range->min < range->max)) range = nullptr;
      float value = 0.0f, fallback = 0.0f;
      std::memcpy(&value, &entry.bits, sizeof(value));
      std::memcpy(&fallback, reinterpret_cast<const unsigned char*>(&defaults) + (leaf.offset - systemOffset),
                  sizeof(fallback));
      const bool angle = leaf.offset == rotation || leaf.offset == rotation + sizeof(float);
      const float used = HeldFloat(value, range, angle, fallback);
      if (std::memcmp(&used, &value, sizeof(used)) == 0) return;
      NoteEffectValue(owner, leaf.name, value, used);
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

ParticleSettingsInRange::~ParticleSettingsInRange() {
  auto* object = reinterpret_cast<unsigned char*>(&owner);
  for (const Stored& entry : stored) std::memcpy(object + entry.offset, &entry.bits, sizeof(entry.bits));
}
