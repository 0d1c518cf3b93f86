// The road: guard barriers (posts and two rails) along both edges and one bridge, made of unit boxes
// and catalogue parts, streaming past a fixed camera along z and wrapping around the road length.
#pragma once

#include "production/fxObjBase.h"

class fxObjRoad : public fxObjBase {
 public:
  using fxObjBase::fxObjBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Colour and properties; declared once however often it runs.
  static ClassDesc* InitClassDesc();

  // "Road ", "Barrier " and "Bridge " properties rebuild too.
  void OnPropertyChanged(ParamDesc* desc) override;
  // Slides every piece along z by SpeedZ and wraps it; the world matrix is left alone.
  void UpdateInstance(glm::mat4& world) override;
  // Barrier run, then the bridge (feet, legs, deck, keystone); the centre is the origin.
  bool Build(uint32_t& seed, glm::vec3& centre) override;

  // ---- fields, in order ----
  float RoadWidth = 2.0f;
  float RoadLength = 10.0f;
  float BarrierRadius = 0.1f;
  float BarrierHeight = 0.5f;
  float BarrierLength = 2.0f;
  float BridgeRadius = 0.5f;
  float BridgeHeight = 2.0f;
  float BridgeOrient = -0.3f;
  float BridgeModulo = 10.0f;
  float SpeedZ = 0.0f;
  bool RespawnBridge = true;
  bool SystemTime = false;
};

// A barrier run stops after this many steps, whatever its length and spacing.
inline constexpr int32_t kRoadMaxBarrierSteps = 500;
// Instance roles: barrier pieces and bridge pieces.
inline constexpr int32_t kRoadBarrier = 0;
inline constexpr int32_t kRoadBridge = 1;

// z wrapped into [0, modulus] as the stream does it; z unchanged unless the modulus is positive and
// finite (a modulus of 0 or less would divide by zero or loop for ever).
float WrapRoadPosition(float z, float modulus);
