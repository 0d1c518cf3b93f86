// The terraformer: a tower of catalogue-part rings around a vertical axis (legs below, arm rings
// above) that turn and breathe every frame, with an optional vertical laser beam.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "production/fxObjBase.h"

class fxObjTerraform : public fxObjBase {
 public:
  using fxObjBase::fxObjBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Colour and properties; declared once however often it runs. Only Seed, Iterations and Size
  // rebuild: the other parameters act every frame.
  static ClassDesc* InitClassDesc();

  // Turns and compresses the rings and adds the laser stroke; the world matrix is left alone.
  void UpdateInstance(glm::mat4& world) override;
  // Legs (Iterations >= 1), the first arm ring (>= 2), then one ring per further iteration, each
  // on the one below; the centre is the middle in x and z at y = 0.
  bool Build(uint32_t& seed, glm::vec3& centre) override;

  // ---- fields, in order ----
  float ChassisRadius = 0.2f;
  float ChassisHeight = 3.0f;
  float ChassisHeightExtra = 1.0f;
  float ChassisDistance = 0.3f;
  float ChassisCompression = 0.0f;
  float ChassisCompressionDistance = 0.5f;
  float ChassisRotation = -0.2f;
  glm::vec2 ArmRadiusRangei = glm::vec2(0.5f, 1.2f);
  glm::vec2 ArmRadiusRangef = glm::vec2(0.35f, 1.5f);
  glm::vec2 ArmHeightRangei = glm::vec2(0.0f, 0.5f);
  glm::vec2 ArmHeightRangef = glm::vec2(0.5f, 1.0f);
  glm::vec2 ArmDistanceRangei = glm::vec2(0.5f, 1.0f);
  glm::vec2 ArmDistanceRangef = glm::vec2(0.25f, 0.5f);
  float ArmCompression = 0.0f;
  float ArmCompressionScale = 0.5f;
  float ArmCompressionHeight = 0.5f;
  float ArmRotation = 0.5f;
  float LaserHeight = 0.0f;
  float LaserThickness = 1.0f;
  glm::vec4 LaserColorBase = glm::vec4(1.0f);
  glm::vec4 LaserColorTop = glm::vec4(1.0f);
  glm::vec3 LaserOffset = glm::vec3(0.0f);
  bool SystemTime = false;
};

// value moved toward k × value by the compression c > 0, toward value / k by c < 0. A k at or below
// a tiny epsilon leaves the value as it is when c < 0 rather than divide by it.
float CompressTerraform(float value, float k, float c);
// The flag word of a beam end: 65535 minus its alpha × 65535 in the upper 16 bits, alpha clamped
// into [0, 1] (NaN counts as 0).
int32_t TerraformLaserFlags(float alpha);
