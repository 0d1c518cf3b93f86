// One declaration of the particle system's settings as properties: key, type, field and range.
#include "effects/ParticleSettingParams.h"

#include <cstring>

#include "display/ParticleSystem.h"
#include "effects/ValuesInRange.h"
#include "model/ClassDesc.h"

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

void NoteParticleCapacity(const fxBase& owner, const ParticleSystem& system, const std::string& key) {
  if (system.maxCount != system.Capacity()) NoteEffectValue(owner, key, system.maxCount, system.Capacity());
}
