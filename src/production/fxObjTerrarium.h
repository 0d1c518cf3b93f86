// The terrarium: a truncated-cone body raised on a central column, with rings of feet on the
// column's rim, arms and pillars; feet and pillars tilt about their hinges as two blends ask.
#pragma once

#include <glm/vec2.hpp>

#include "production/fxObjBase.h"

class fxObjTerrarium : public fxObjBase {
 public:
  using fxObjBase::fxObjBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Colour and properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // "Chassis ", "Plateau ", "Pillar " and "Arm " properties rebuild too.
  void OnPropertyChanged(ParamDesc* desc) override;
  // Feet and pillars recomputed from their built placements with the OrientRatio tilts.
  void UpdateInstance(glm::mat4& world) override;
  // Body and column cylinders, then the feet, arm and pillar rings; the centre is the origin.
  bool Build(uint32_t& seed, glm::vec3& centre) override;

  // ---- fields, in order ----
  float ChassisRadiusUp = 1.0f;
  float ChassisRadiusDown = 1.1f;
  float ChassisHeight = 0.1f;
  float ChassisPillar = 0.0f;
  int32_t ChassisLod = 20;
  float PlateauRadius = 0.2f;
  float PlateauHeight = 0.1f;
  glm::vec2 PlateauObjOffset = glm::vec2(0.0f);  // radial, vertical
  glm::vec3 PlateauObjSize = glm::vec3(0.1f);
  float PlateauObjOrient = 0.1f;
  float feetTilt = 0.0f;  // the random tilt drawn by the last build
  int32_t PlateauLod = 20;
  int32_t PillarCount = 5;
  glm::vec2 PillarOffset = glm::vec2(0.0f);
  glm::vec3 PillarSize = glm::vec3(0.1f);
  float PillarOrient = 0.1f;
  glm::vec2 ArmOffset = glm::vec2(0.0f);
  glm::vec3 ArmSize = glm::vec3(0.1f);
  float ArmOrient = 0.1f;
  float OrientRatioFeet = 1.0f;
  float OrientRatioPillar = 1.0f;
  bool SystemTime = false;  // stored; nothing here moves with time
};

// Instance roles of the terrarium.
inline constexpr int32_t kTerrariumBody = 0;
inline constexpr int32_t kTerrariumColumn = 1;
inline constexpr int32_t kTerrariumFeet = 2;
inline constexpr int32_t kTerrariumArms = 3;
inline constexpr int32_t kTerrariumPillars = 4;
