// VHS tape look: barrel distortion, line jumps, wobble and colour bleeding, noise bands, rolling
// white stripes, scan-line banding, grain, a breathing vignette and a tint towards a monochrome
// colour over the picture so far. Each stage is compiled in only while its amount is above 0.0001.
// Registered under "fxPostVHS".
#pragma once

#include <string>

#include <glm/vec4.hpp>

#include "effects/PostPass.h"
#include "effects/fxBase.h"

// The tint of the monochrome stage: the MonochromeColor of the global parameters in force. The
// source is replaceable (tests, tools); the default gives the global parameters' default colour.
using MonochromeColorFn = glm::vec4 (*)();
glm::vec4 VhsMonochromeColor();
void SetVhsMonochromeColorSource(MonochromeColorFn source);

// The nine stage switches, in constant order.
enum VhsStage : int32_t {
  kVhsScreenDistortion = 0,
  kVhsVignette,
  kVhsMonochrome,
  kVhsNoise,
  kVhsHblLines,
  kVhsJumps,
  kVhsWhiteLines,
  kVhsNoiseLines,
  kVhsWobble,
  kVhsStageCount,
};

class shPostVHS : public shPostRegion {
 public:
  // The noise image first, the embedded stages, then every location with its current value.
  bool Compile() override;
  // The stage switches as constants (a change rebuilds the program), the copy, the 2D bind, the copy
  // and the noise image on units 0 and 1, the region, the tint and every record.
  void Bind() override;
  void Unbind() override;
  // Each switch from its amount; true when one of them changed.
  bool UpdateStageSwitches();

  UniformSampler iChannel0 = {-1, 0};
  UniformSampler iChannel1 = {-1, 1};
  UniformFloat SCREEN_DISTORTION = {-1, 0.2f};
  UniformFloat VIGNETTE = {-1, 0.2f};
  UniformFloat VIGNETTE_APERTURE = {-1, 3.0f};
  UniformFloat VIGNETTE_OSCILLATION = {-1, 0.3f};
  UniformFloat MONOCHROME = {-1, 0.0f};
  UniformVec<4> MONOCHROME_COLOR = {-1, {1.0f, 1.0f, 1.0f, 1.0f}};
  UniformFloat NOISE = {-1, 0.5f};
  UniformFloat NOISE_SCALE = {-1, 4.0f};
  UniformFloat HBL_LINES = {-1, 0.1f};
  UniformFloat HBL_LINES_HEIGHT = {-1, 0.5f};
  UniformFloat HBL_LINES_SPEED = {-1, 1.0f};
  UniformFloat JUMP_VERTICAL = {-1, 0.0f};
  UniformFloat JUMP_VERTICAL_FREQ = {-1, 0.01f};
  UniformFloat JUMP_HORIZONTAL = {-1, 0.1f};
  UniformFloat JUMP_HORIZONTAL_FREQ = {-1, 0.01f};
  UniformFloat WHITE_LINES = {-1, 0.1f};
  UniformFloat WHITE_LINES_START = {-1, 0.2f};
  UniformFloat WHITE_LINES_END = {-1, 0.3f};
  UniformFloat WHITE_LINES_HEIGHT = {-1, 1.0f};
  UniformFloat NOISE_LINES = {-1, 1.0f};
  UniformFloat NOISE_LINES_FREQ = {-1, 1.0f};
  UniformFloat WOBBLE = {-1, 0.3f};
  UniformFloat WOBBLE_BAND = {-1, 0.0f};
  int32_t stageSwitches[kVhsStageCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
};

class fxPostVHS : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the parameters; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnUpdate() override;

  shPostVHS shader;
};
