// The image effect's shaders: shImage2d (the copy shader with a separate alpha source) and
// shImage3d (a textured quad in the scene). Compiled with the built-ins at start-up and shared by
// every image effect.
#pragma once

#include <cstdint>

#include "shaders/BuiltinShaders.h"

class shImage2d : public shCopyColor2D {
 public:
  // Declares ALPHA_CHANNEL (so each channel variant compiles its own text) and sets iChannelA's unit.
  bool Compile() override;
  int32_t iChannelALocation = -1;
  int32_t iChannelAUnit = 1;
  int32_t alphaChannel = -1;  // -1 the image's own alpha; 0..3 alpha, red, green, blue of iChannelA
};

class shImage3d : public shShader3D {
 public:
  bool Compile() override;
  // The 3D bind, then MUL_COLOR and ADD_COLOR from the fields.
  void Bind() override;
  int32_t mulColorLocation = -1;
  float mulColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t addColorLocation = -1;
  float addColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t texIdLocation = -1;
  int32_t texIdUnit = 0;
};

extern shImage2d ImageShader2D;
// Indexed by alpha channel 0..3, compiled with those channels.
extern shImage2d ImageShader2DChannels[4];
extern shImage3d ImageShader3D;
