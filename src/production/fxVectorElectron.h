// Electrons circling a centre, each a short glowing trail in the vector layer of the current render
// buffer. Every electron has a random axis, phase, radius factor and colour offsets drawn from the
// seed when the item is entered; every frame its head turns about its axis with the time and the
// trail follows a fixed angle behind, colour and width blending between a front and a back look by
// depth, brightness ramping down to black along the trail. Optionally an electron vanishes for good,
// head first, once it has passed through the back.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "display/VectorDisplay.h"
#include "effects/fxBase.h"

// One electron.
struct ElectronOrbit {
  glm::vec3 axis = glm::vec3(0.0f, 0.0f, 1.0f);  // unit length
  glm::vec3 colorOffset = glm::vec3(0.0f);       // r, g, b in [-1, 1)
  float angle = 0.0f;                            // the head's current angle, radians
  float phase = 0.0f;                            // radians
  float radiusFactor = 0.0f;                     // [0, 1)
  int32_t index = 0;                             // its place in the list
  int32_t hiddenCount = 0;                       // trail points from the head gone for good
  std::vector<VectorVertex> trail;               // head first
};

class fxVectorElectron : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  static ClassDesc* InitClassDesc();

  void OnEndDemo() override;
  // Rebuilds the electrons from Seed and Electron.
  void OnItemEnter() override;
  void OnUpdate() override;

  // Appends one electron with the axis and phase, its other values from the random state.
  void AddElectron(const glm::vec3& axis, float phase);
  // Angles from the time, then every trail point's position, colour and width.
  void UpdateOrbits();
  // One stroke per electron into the layer.
  void Draw(VectorDisplay& layer) const;

  std::vector<ElectronOrbit> electrons;
  int32_t Electron = 0;
  float FrontThickness = 2.0f;
  float BackThickness = 1.0f;
  float Radius = 1.0f;
  float RadiusVariation = 0.1f;
  float Speed = 0.1f;  // radians per second
  glm::vec3 Pos = glm::vec3(0.0f);
  float VariationColor = 0.1f;
  glm::vec4 FrontColor = glm::vec4(1.0f, 1.0f, 1.0f, 1.0f);  // rgb × s
  glm::vec4 BackColor = glm::vec4(1.0f, 1.0f, 1.0f, 0.0f);
  float TrayLength = 0.5f;  // radians covered by the trail
  int32_t TrayPoints = 5;   // trail segments
  float Seed = 0.0f;
  bool HideInBack = false;
  bool SystemTime = false;
  uint32_t randomState = 0;
};
