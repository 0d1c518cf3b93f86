// The records of the two display kinds: their per-frame parameter blocks (what the vector- and
// fluid-display effects animate) and their creation setups (what the buffer effects expose).
// The layers embed them; effects write them through their property descriptors.
#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <string>

#include "display/DisplayBase.h"

class Framebuffer;
struct VectorHistory;

class VectorDisplaySetup : public DisplaySetup {
 public:
  int32_t GetType() const override { return kDisplayVector; }
};

class FluidDisplaySetup : public DisplaySetup {
 public:
  int32_t GetType() const override { return kDisplayFluid; }

  float ColorResolution = 1.0f;    // dye size as a fraction of the layer (0.01..1)
  float SimResolution = 0.125f;    // simulation size as a fraction of the layer (0.01..1)
  int32_t BloomIterations = 8;     // 0..20
  float BloomResolution = 0.25f;   // 0..1; above 0 switches the bloom chain on
  float SunrayResolution = 0.25f;  // 0..1; above 0 makes the sun-ray mask
};

class VectorDisplayParams : public DisplayParams {
 public:
  int32_t GetType() const override { return kDisplayVector; }
  // Copies every field (strings by value, pointers as pointers); null or another kind changes nothing.
  void CopyFrom(const DisplayParams* other) override;
  // The light's view-projection: an orthographic box of half size d (Shadow PosDist.w) around the
  // shadow position, seen along the light direction from d away. A zero direction takes the
  // default one, d <= 0 takes the default distance, and a light along the up axis gets another up.
  static glm::mat4 GetShadowMatrix(const VectorDisplayParams& block);

  float decaySteps = 10.0f;  // frames shown, clamped to 1..32 when drawn
  float decayFinal = 0.2f;
  float decayInitial = 0.2f;
  float decayRamp = 1.0f;
  bool decayCamera = false;
  glm::vec2 thicknessMinMax = {0.1f, 2.0f};
  float thicknessFactor = 1.0f;
  float penWidth = 0.5f;
  float colorIntensity = 1.0f;
  float colorBrightness = 1.0f;
  glm::vec4 penColor = {1.0f, 1.0f, 1.0f, 1.0f};
  bool triangleCulling = true;
  glm::vec2 fogZMinMax = {500.0f, 1000.0f};
  float fogPower = 3.0f;
  glm::vec3 fogColor = {0.0f, 0.0f, 0.0f};
  glm::vec3 ambientColor = {1.0f, 1.0f, 1.0f};
  glm::vec3 blackColor = {0.0f, 0.0f, 0.0f};
  glm::vec3 lightColor = {1.0f, 1.0f, 1.0f};
  glm::vec3 lightDirection = {0.0f, -0.5f, -1.0f};
  float lightDiffuse = 0.0f;
  float lightSpecular = 0.0f;
  float lightShadow = 0.0f;
  glm::vec2 shadowBias = {0.0f, 0.0f};
  glm::vec2 shadowFall = {0.0f, 1.0f};
  glm::vec4 shadowPosDist = {0.0f, 0.0f, 0.0f, 100.0f};
  std::string shadowBuffer;  // render buffer holding the shadow map, resolved by the owning effect
  glm::vec4 mappingFactorUv = {1.0f, 1.0f, 1.0f, 1.0f};
  glm::vec4 mappingFactorMat = {1.0f, 1.0f, 1.0f, 1.0f};
  Framebuffer* shadowFramebuffer = nullptr;  // set by the shadow pass
  int32_t importColor = 0;                   // 0 "No", 1 "Copy"
  int32_t importDepth = 0;                   // 0 "No", 1 "Copy"
  int32_t exportColor = 1;                   // 0 "Copy", 1 "Add", 2 "Max", 3 "Alpha"
  int32_t exportDepth = 0;                   // 0 "No", 1 "Copy"
  VectorHistory* history = nullptr;          // a history ring to use instead of the layer's own
};

class FluidDisplayParams : public DisplayParams {
 public:
  int32_t GetType() const override { return kDisplayFluid; }
  // Copies every field; null resets every field to its default; another kind changes nothing.
  void CopyFrom(const DisplayParams* other) override;

  float densityDiffusion = 1.0f;    // 0..10
  float velocityDiffusion = 0.2f;   // 0..10
  int32_t pressureIterations = 20;  // 0..100
  float pressure = 0.8f;            // 0..1
  float vorticity = 30.0f;          // 0..100
  bool systemTime = false;          // step with the wall-clock delta even when paused
  bool shading = true;
  bool clearColorAtStart = false;
  bool clearSpeedAtStart = false;
  float bloomIntensity = 0.8f;  // 0..2; bloom on when above 0
  float bloomThreshold = 0.6f;  // 0..1
  float bloomSoftKnee = 0.7f;
  float sunraysWeight = 1.0f;  // 0..2; sun rays on when above 0
};
