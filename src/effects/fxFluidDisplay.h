// Runs one step of the fluid layer of the current render buffer per frame with its own parameter
// block, clears the layer's colour or velocity when the item is entered (as switched), and feeds it
// from a wandering splat: while "DebugSplat/Enabled" is set, each update adds a disc of
// "DebugSplat/Color" (radius "DebugSplat/Radius" × 0.1 of the layer height) at a point that follows
// a smooth path seeded by the item, pushing velocity along the point's motion × "DebugSplat/Force";
// "DebugSplat/ColorUpdate" above 0 picks a new hue (times the colour) that many times per second.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

#include "display/DisplayKinds.h"
#include "effects/fxBase.h"

class FluidDisplay;

class fxFluidDisplay : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and parameters; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnItemEnter() override;
  void OnUpdate() override;

  // The wandering splat's point (0..1, y up) at a local time, for a seed.
  static glm::vec2 SplatPoint(float time, uint32_t seed);
  // The splat's colour at a local time: the base colour, times a seeded hue that changes
  // `updatesPerSecond` times per second when that is above 0.
  static glm::vec3 SplatColor(glm::vec3 base, float updatesPerSecond, float time, uint32_t seed);

  FluidDisplayParams params;
  bool DebugFinal = false;
  bool DebugColor = false;
  bool DebugSpeed = false;
  bool DebugSplatEnabled = false;
  bool enterFlag = true;  // a clear is due at the next update
  glm::vec3 DebugSplatColor = glm::vec3(1.0f, 1.0f, 1.0f);
  float DebugSplatColorUpdate = 0.0f;
  float DebugSplatRadius = 0.25f;
  float DebugSplatForce = 6000.0f;

 private:
  void AddSplat(FluidDisplay& layer);

  bool hasLastPoint = false;
  glm::vec2 lastPoint = glm::vec2(0.5f, 0.5f);
};
