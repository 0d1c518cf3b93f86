// Bump distortion: a circular ripple that spreads from a centre point over the picture so far,
// bulging and pinching it (and optionally its brightness) with a decaying sine. Registered under
// "fxPostDistortion".
#pragma once

#include <string>

#include "effects/PostPass.h"
#include "effects/fxBase.h"

class shPostDistortion : public shPostRegion {
 public:
  bool Compile() override;
  // The copy, the 2D bind, the copy on unit 0, the region reset to the whole target and every record.
  void Bind() override;

  int32_t unused = 1;
  UniformSampler iChannel0 = {-1, 0};
  UniformVec<2> POSITION = {-1, {0.0f, 0.0f}};
  UniformVec<2> BUMP_HEIGHTS = {-1, {0.0f, 0.4f}};
  UniformFloat BUMP_RANGE_RADIUS = {-1, 0.0f};
  UniformFloat BUMP_RANGE_RAMP = {-1, 1.0f};
  UniformFloat BUMP_PERIOD = {-1, 3.0f};
  UniformFloat BUMP_SPEED = {-1, 20.0f};
  UniformFloat BUMP_ATTENUATION = {-1, 8.0f};
  UniformFloat BUMP_START = {-1, 0.0f};
  UniformFloat BUMP_COLOR = {-1, 1.0f};
  UniformBool BUMP_DEBUG;
};

class fxPostDistortion : public fxBase {
 public:
  using fxBase::fxBase;

  static ClassDesc* GetClassDesc();
  static fxBase* Create(ClassDesc* desc);
  // Category, colour and the parameters; run once by the class registry.
  static ClassDesc* InitClassDesc();

  void OnStartDemo() override;
  void OnUpdate() override;

  shPostDistortion shader;
};
