// The post pass shared by the post-processing effects (basic colour, colour grading, bump
// distortion, tape look): each frame the shader's bind copies the picture of the current render
// buffer into its framebuffer's second side, samples that copy, and one full-screen quad draws the
// processed result back over the picture inside the effect's viewport. Also the uniform records
// that the effects' parameters point into, and the process-wide noise images of the passes.
#pragma once

#include <cstdint>

#include <glm/vec4.hpp>

#include "shaders/BuiltinShaders.h"

class Texture;
class fxBase;

// Uniform records {location, value}: the location is -1 until the program is linked (and stays -1
// for a name the program does not use, which is then never uploaded).
struct UniformFloat {
  int32_t location = -1;
  float value = 0.0f;
};
struct UniformInt {
  int32_t location = -1;
  int32_t value = 0;
};
struct UniformBool {
  int32_t location = -1;
  bool value = false;
};
template <int N>
struct UniformVec {
  int32_t location = -1;
  float value[N] = {};
};
struct UniformSampler {
  int32_t location = -1;
  int32_t unit = 0;
};

// Looks the record's location up in the program and uploads its value (nothing for location -1).
void LookUpUniform(uint32_t program, const char* name, UniformFloat& record);
void LookUpUniform(uint32_t program, const char* name, UniformInt& record);
void LookUpUniform(uint32_t program, const char* name, UniformBool& record);
void LookUpUniform(uint32_t program, const char* name, UniformSampler& record);
template <int N>
void LookUpUniform(uint32_t program, const char* name, UniformVec<N>& record);
void UploadUniform(const UniformFloat& record);
void UploadUniform(const UniformInt& record);
void UploadUniform(const UniformBool& record);
void UploadUniform(const UniformSampler& record);
template <int N>
void UploadUniform(const UniformVec<N>& record);

// The base of the post shaders: the copy step, the 2D bind with the copy on unit 0 and the time of
// the effect being drawn.
class shPostPass : public shCopyColor2D {
 public:
  // Copies the current render buffer's picture (Framebuffer::CopyColor, scale 1) and remembers the
  // copy's texture (0 when there is no current render buffer or framebuffer).
  uint32_t CopyPicture();
  // The copy step, shShader2D::Bind, depth test off, the copy on unit 0 and the effect time. Post
  // shaders call it first in their Bind and then upload their own records.
  void BindPass();
  // True when the pass will draw the copy texel for texel: the viewport is the whole current target
  // at the origin, texture coordinates are unscaled and the copy clamps at its edges. Samples at
  // texel centres then equal plain texel reads (texelFetch at the fragment), which the software
  // rasterizer does at a fraction of the cost of a filtered sample.
  bool PixelAligned() const;
  // For a pass whose fragments read only the texel they write (texelFetch at the fragment,
  // pixel-aligned): the picture itself, behind a texture barrier, instead of a copy. GL defines that
  // one read and one write of each texel by the same fragment; the full-screen copy is saved.
  // Falls back to CopyPicture when the pass is not pixel-aligned.
  uint32_t PictureInPlace();

  bool texelReads = true;  // off: always the filtered samples (to compare the two paths)
  uint32_t copyTexture = 0;
  float effectTime = 0.0f;  // the drawing effect's local time, the shader's iTime
};

// A post shader that distorts a region of the target: DrawRect sets iRegionUV from the rectangle and
// draws the whole target, so the post pass's centred full-size quad gives the region (0, 0, 1, 1).
class shPostRegion : public shPostPass {
 public:
  void DrawRect(int32_t flags, float x, float y, float width, float height) override;
  UniformVec<4> iRegionUV = {-1, {0.0f, 0.0f, 1.0f, 1.0f}};
};

// One post pass over the current picture: the shader's bind (with the copy), the colour mask, blending
// and depth test off, the full-screen quad and the unbind. The colour mask is put back to all four
// channels afterwards, so the frame's clear still reaches alpha after a pass that keeps it.
void RunPostPass(fxBase& effect, shPostPass& shader, bool writeAlpha);

// The process-wide images of the post passes, named and loaded by a shader compile while they hold no
// image: the blue noise of the dither (nearest, repeat) and the RGBA noise of the tape look (linear,
// repeat).
Texture& BlueNoiseTexture();
Texture& RgbaNoiseTexture();
void LoadNoiseTexture(Texture& texture, const char* fileName, int32_t filter);
constexpr const char* kBlueNoiseFile = "img/Shadertoy/BlueNoise1024.png";
constexpr const char* kRgbaNoiseFile = "img/Shadertoy/RGBANoiseMedium256.png";
