// GL state of the vector layer's renderer, shared by its program and render sources only.
#pragma once

#include <cstdint>
#include <memory>

#include "display/VectorDisplay.h"
#include "gpu/Framebuffer.h"

// Uniform slots of the screen and blur programs.
enum VectorScreenUniform { kSModelView, kSProjection, kSAlpha, kSMult, kSTex0, kSScale, kSTex1, kSCount };
// Uniform slots of the triangle, line and dot programs (a program lacks some: location -1).
enum VectorPrimitiveUniform {
  kTMvp,
  kTLightMvp,
  kTAlpha,
  kTDecalZ,
  kTViewport,
  kTColorIntensity,
  kTColorAmbient,
  kTColorBlack,
  kTColorLight,
  kTColorFog,
  kTParamFog,
  kTParamShadow,
  kTParamLight,
  kTDirectionLight,
  kTThicknessRange,
  kTThicknessFactor,
  kTTextureRgbh,
  kTTextureNaor,
  kTTextureType,
  kTTextureShadow,
  kTTextureSetupUv,
  kTTextureSetupMat,
  kTMiterLimit,
  kTProfile,
  kTCount
};

struct VectorProgram {
  uint32_t id = 0;
  int32_t locations[kTCount] = {};
};

// The pixels of the pass a render may have drawn into, bottom-up pass coordinates, from the
// screen boxes of what it drew widened by the largest reach of a stroke; "everywhere" when a box
// reaches behind the eye.
struct VectorDrawnArea {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  bool empty = true;
  bool everywhere = false;
};

struct VectorDisplay::Renderer {
  int32_t savedViewport[4] = {0, 0, 0, 0};
  VectorProgram screen, blur, blurPaired, triangle, line, dot;
  VectorProgram lineFogless, dotFogless;  // strokes wholly before the fog's start
  VectorProgram composite;                // picture and glow in one additive composite
  Framebuffer pass;
  std::unique_ptr<Framebuffer> glow[2];
  uint32_t passFramebuffer = 0;
  uint32_t passColor = 0;
  bool stencilWasEnabled = false;
  // Fixed-function state a pass changes, as BeginPass found it; EndPass puts it back.
  bool blendWasEnabled = false;
  bool depthTestWasEnabled = false;
  bool cullFaceWasEnabled = false;
  bool depthMaskWasOn = true;
  // Set by a render (not by a glow scope, whose drawing is not seen): the glow and the composite
  // then work only where anything was drawn.
  bool limitToDrawn = false;
  // Set by a render of strokes alone, cleared first: no depth to clear or test.
  bool depthless = false;
  // True while the pass depth is not what its drawing left: new storage, or a render of strokes
  // alone that skipped its clear over an older render's depth.
  bool depthStale = true;
  VectorDrawnArea drawn;
  uint32_t quadBuffers[4] = {0, 0, 0, 0};  // pass quads 0-1, glow quads 2-3
  uint32_t quadArrays[4] = {0, 0, 0, 0};
  uint32_t texturedBuffer = 0;
  uint32_t texturedArray = 0;
  uint32_t profileTexture = 0;  // the context's line-profile texture, looked up once at creation
};

// Points the bound vertex array's attributes 0-3 at the VectorVertex layout of the bound buffer.
void SetVectorVertexLayout();
