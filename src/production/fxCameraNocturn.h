// The journey camera: a keyed camera that keeps above the landscape and can look at a target.
// Next to its position keys it records the ground under them ("CamHeight"); each frame it moves the
// keyed height by how much today's ground (any seed's) differs from the recorded one, can turn to
// keep the keyed view target in sight, and publishes its pose to "Var_Cam".
#pragma once

#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "effects/fxCamera.h"
#include "production/LandscapeSampler.h"

class fxShader;

class fxCameraNocturn : public fxCamera {
 public:
  explicit fxCameraNocturn(ClassDesc* desc);

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnUpdate() override;
  // Position keys also key "CamHeight" with the ground under the keyed position.
  int32_t KeyPosition(float time) override;
  void DeleteKeys(float time) override;
  void MoveKeys(float delta, bool dragBefore, bool dragAfter) override;

  // "Key Heights": a "CamHeight" key at the frame of every "CamPosition.x" key, valued at the
  // ground under that key's position.
  void KeyHeights();

  LandscapeSampler Sampler;
  std::string FarShaderName;   // "HeightConstraint/LandscapeFarFxShader" (mode 1)
  std::string NearShaderName;  // "HeightConstraint/LandscapeNearFxShader" (mode 3, without a far name)
  float HeightWeight = 0.0f;   // "HeightConstraint/Weight"
  float CamHeight = 0.0f;      // "CamHeight"
  float LookAtDistance = 100.0f;  // "LookAtConstraint/Distance"
  float LookAtWeight = 0.0f;      // "LookAtConstraint/Weight"
  std::string ElevationShaderName;    // "VarElevation/FxShader0"
  fxShader* ElevationShader = nullptr;  // not owned
  glm::vec3 ElevationProbe = glm::vec3(0.0f);  // the path's position at item time 0
  ParamButtonFn KeyHeightsButton;

 private:
  // The height and look-at corrections of the keyed pose at local time t.
  void ApplyConstraints(float t);
  // The pose into "Var_Cam", component by component while it is writable and large enough.
  void PublishPose();
};
