// The particle system's settings declared once as properties: the particle emitter effect takes
// them under its own keys, in its own order, writing the same fields with the same ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/FxClassRegistry.h"
#include "effects/ParticleSettingParams.h"
#include "effects/fxParticleEmitter.h"

TEST(ParticleSettingParams, TheEmitterEffectDeclaresTheSharedSettingsUnderItsKeys) {
  // Its table order, own keys and the shared fields, types and ranges.
  FxClassRegistry::Get();
  ClassDesc* desc = fxParticleEmitter::GetClassDesc();
  std::vector<std::string> keys;
  // The names are collected in table order, so the comparison below checks both which keys exist
  // and the order they are declared in.
  for (const auto& param : desc->params) keys.push_back(param->name);
  // The 26 names mix the shared settings with keys the emitter declares for itself, such as "Pos",
  // "Rot", "KeyEmitter" and "DelEmitter".
  const std::vector<std::string> expected = {
      "Source",         "Pos",           "Rot",          "Radius",         "RadialEmission",   "ColorStart",
      "ColorMid",       "ColorEnd",      "Restart",      "InitialCount",   "Emission",         "Particle Max",
      "Particle Respawn", "LifeTime",    "Segment Length", "Spread",       "Speed",            "Accel Gravity",
      "Accel Radial",   "Accel Tangential", "Accel Friction", "Accel Rebound", "Plane Rebound", "Debug",
      "KeyEmitter",     "DelEmitter"};
  EXPECT_EQ(keys, expected);
  // An instance is needed because each parameter is checked by the address it resolves to inside a
  // real object.
  fxParticleEmitter emitter(desc);
  // Each row pairs a shared key with the field it must write and the parameter type it must have.
  // The rows are a sample of the shared settings, not all of them.
  const struct {
    const char* key;
    void* field;
    int32_t type;
  } shared[] = {{"Source", &emitter.system.sourceName, ParamString},
                {"InitialCount", &emitter.system.initialCount, ParamIntSlider},
                {"Emission", &emitter.system.rate, ParamIntSlider},
                {"Particle Max", &emitter.system.maxCount, ParamIntSlider},
                {"Particle Respawn", &emitter.system.respawn, ParamBool},
                {"Accel Gravity", &emitter.system.gravity, ParamVec2},
                {"Plane Rebound", &emitter.system.plane, ParamVec4}};
  for (const auto& s : shared) {
    const ParamDesc* param = desc->FindParam(s.key);
    ASSERT_NE(param, nullptr) << s.key;
    EXPECT_EQ(param->type, s.type) << s.key;
    // The offset is counted from the start of the emitter, not from its system member, so the base
    // plus the offset must land exactly on the field inside emitter.system.
    EXPECT_EQ(reinterpret_cast<char*>(&emitter) + param->offset, s.field) << s.key;
  }
  // Integer sliders keep their bound in maxInt, while the float slider "Spread" keeps it in max.
  EXPECT_EQ(desc->FindParam("Particle Max")->range->maxInt, 10000);
  EXPECT_EQ(desc->FindParam("Emission")->range->maxInt, 1000);
  EXPECT_EQ(desc->FindParam("Spread")->range->max, 360.0f);
  // An unknown setting name yields nullptr instead of adding a parameter.
  EXPECT_EQ(AddParticleSettingParam(desc, 0, "NoSuchSetting"), nullptr);
}
