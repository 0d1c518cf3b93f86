// The built-in screen-space shaders shared by the whole system (colour copy, debug views of a
// texture, ring sector, rectangle, render-buffer mask), compiled at start-up by InitBuiltinShaders
// and released by ReleaseBuiltinShaders at teardown. Users: render buffers, texture previews, the
// loader bar, the stencil and image effects.
#pragma once

#include <cstdint>

#include "shaders/Shader.h"

// Classes whose Bind slot is empty are bound with Bind2D() or BindWithTexture(); their Unbind also
// unbinds the texture of the active unit.
class shTextureView2D : public shShader2D {
 public:
  void Bind() override {}
  void Unbind() override;
};

class shCopyColor2D : public shTextureView2D {
 public:
  bool Compile() override;
  // The unit rectangle placed by the anchor flags: it covers the viewport, and flags 1 and 2 apply.
  void DrawQuad(int32_t flags) override;
  // Flag 1 keeps the bound texture's aspect from the height, flag 2 from the width.
  void DrawRect(int32_t flags, float x, float y, float width, float height) override;
};

class shDisplayAlpha2D : public shTextureView2D {
 public:
  bool Compile() override;
};

class shDisplayDepth2D : public shTextureView2D {
 public:
  bool Compile() override;
  int32_t zFarLocation = -1;
  float zFar = 1000.0f;
  int32_t zNearLocation = -1;
  float zNear = 0.0f;
};

class shDisplaySpeed2D : public shTextureView2D {
 public:
  bool Compile() override;
  int32_t fSpeedMaxLocation = -1;
  float fSpeedMax = 1000.0f;
};

class shDisplayStencil2D : public shTextureView2D {
 public:
  bool Compile() override;
};

// A filled ring sector: angles in -1..1 (times pi, counter-clockwise from the right).
class shDrawCircle2D : public shShader2D {
 public:
  bool Compile() override;
  // The 2D bind, then the colours and the ring from the fields.
  void Bind() override;
  int32_t FillColorLocation = -1;
  float FillColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t BackColorLocation = -1;
  float BackColor[4] = {0.1f, 0.1f, 0.1f, 1.0f};
  int32_t StartEndRadiusLocation = -1;
  float StartEndRadius[3] = {-1.0f, 1.0f, 0.1f};

 private:
  void SendUniforms() const;
};

class shDrawRect2D : public shShader2D {
 public:
  bool Compile() override;
  void Bind() override;
  // The 2D bind (not the class's own), then sets and sends the colour.
  static void BindWithColor(shDrawRect2D& shader, float r, float g, float b, float a);
  int32_t FillColorLocation = -1;
  float FillColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};
};

// The mask over the current render buffer: keeps the pixels whose colour (and depth) lie in ranges.
class shBufferStencil : public shTextureView2D {
 public:
  bool Compile() override;
  // The 2D bind, the ranges, depth test off, colour on unit 0 and depth on unit 1 (left active).
  void Bind() override;
  int32_t RECTUVLocation = -1;
  float RECTUV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  int32_t COLORILocation = -1;
  float COLORI[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t COLORFLocation = -1;
  float COLORF[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t DEPTHILocation = -1;
  float DEPTHI = 1.0f;
  int32_t DEPTHFLocation = -1;
  float DEPTHF = 1.0f;
  int32_t TEXTURE_COLORLocation = -1;
  int32_t TEXTURE_COLORUnit = 0;
  int32_t TEXTURE_DEPTHLocation = -1;
  int32_t TEXTURE_DEPTHUnit = 1;

 private:
  void SendRanges() const;
};

// The singletons.
extern shCopyColor2D CopyColorShader;
extern shDisplayAlpha2D DisplayAlphaShader;
extern shDisplayDepth2D DisplayDepthShader;
extern shDisplaySpeed2D DisplaySpeedShader;
extern shDisplayStencil2D DisplayStencilShader;
extern shDrawCircle2D DrawCircleShader;
extern shDrawRect2D DrawRectShader;
extern shBufferStencil BufferStencilShader;

// Compiles every built-in (a failed compile only logs) and installs the framebuffer copy drawer.
void InitBuiltinShaders();
// Releases the built-ins' programs in teardown order; call while the context is current.
void ReleaseBuiltinShaders();
// Fills in the exit releases of the image effect's shaders
// (their programs only while the context lives; the objects stay usable).
class StaticObjectRegistry;
void RegisterShaderStaticObjects(StaticObjectRegistry& registry);
