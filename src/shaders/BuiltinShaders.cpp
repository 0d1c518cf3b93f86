// The built-in 2D shaders, their start-up compile and their teardown release.
#include "shaders/BuiltinShaders.h"

#include <epoxy/gl.h>

#include "core/StaticObjects.h"
#include "gpu/Framebuffer.h"
#include "gpu/RenderBuffer.h"
#include "shaders/ImageShaders.h"
#include "shaders/ShaderSources.h"

// One object per built-in shader for the whole process: InitBuiltinShaders compiles them and
// ReleaseBuiltinShaders frees them, and values set on them between draws, such as uvRotation or
// colours, stay for the next user.
shCopyColor2D CopyColorShader;
shDisplayAlpha2D DisplayAlphaShader;
shDisplayDepth2D DisplayDepthShader;
shDisplaySpeed2D DisplaySpeedShader;
shDisplayStencil2D DisplayStencilShader;
shDrawCircle2D DrawCircleShader;
shDrawRect2D DrawRectShader;
shBufferStencil BufferStencilShader;

// Clears the 2D binding of the active texture unit before the base unbind.
void shTextureView2D::Unbind() {
  glBindTexture(GL_TEXTURE_2D, 0);
  shShader2D::Unbind();
}

// ---- shCopyColor2D ----

bool shCopyColor2D::Compile() {
  // Only the fragment stage is supplied here; the base Compile does the rest.
  SetStageSource(SHADER_FRAGMENT, shCopyColor2D_frag_glsl, "shCopyColor2D_frag_glsl");
  return shShader2D::Compile();
}

void shCopyColor2D::DrawQuad(int32_t flags) {
  // RECT_LEFT wins over RECT_RIGHT and RECT_TOP over RECT_BOTTOM; with neither the quad is centred
  // at 0.5. The quad is always 1 × 1.
  const float x = (flags & RECT_LEFT) ? 0.0f : (flags & RECT_RIGHT) ? 1.0f : 0.5f;
  const float y = (flags & RECT_TOP) ? 0.0f : (flags & RECT_BOTTOM) ? 1.0f : 0.5f;
  DrawRect(flags, x, y, 1.0f, 1.0f);
}

void shCopyColor2D::DrawRect(int32_t flags, float x, float y, float width, float height) {
  if (flags & (RECT_KEEP_RATIO_Y | RECT_KEEP_RATIO_X)) {
    GLint textureWidth = 0, textureHeight = 0;
    // The size comes from the texture bound to GL_TEXTURE_2D on the active unit, so that texture
    // must be bound before this call.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureHeight);
    const float W = static_cast<float>(viewport[2]);
    const float H = static_cast<float>(viewport[3]);
    // No texture or no viewport has no aspect to keep: the rectangle stays as asked.
    if (textureWidth > 0 && textureHeight > 0 && W > 0.0f && H > 0.0f) {
      const float tw = static_cast<float>(textureWidth), th = static_cast<float>(textureHeight);
      // RECT_KEEP_RATIO_Y keeps the height, derives the width and wins when both flags are set:
      // viewport 1920 × 1080, texture 512 × 256 and height 0.5 give width 1080 × 0.5 × 2 / 1920 =
      // 0.5625. Otherwise width 0.5 gives height 1920 × 0.5 × 0.5 / 1080 ≈ 0.444.
      if (flags & RECT_KEEP_RATIO_Y)
        width = H * height * (tw / th) / W;
      else
        height = W * width * (th / tw) / H;
    }
  }
  shShader2D::DrawRect(flags, x, y, width, height);
}

// ---- debug views ----

bool shDisplayAlpha2D::Compile() {
  SetStageSource(SHADER_FRAGMENT, shDisplayAlpha2D_frag_glsl, "shDisplayAlpha2D_frag_glsl");
  return shShader2D::Compile();
}

bool shDisplayDepth2D::Compile() {
  SetStageSource(SHADER_FRAGMENT, shDisplayDepth2D_frag_glsl, "shDisplayDepth2D_frag_glsl");
  const bool compiled = shShader2D::Compile();
  // Locations stay -1 when compiling failed or the program lacks the uniform, and the uploads
  // below skip them.
  zFarLocation = compiled ? glGetUniformLocation(program, "zFar") : -1;
  zNearLocation = compiled ? glGetUniformLocation(program, "zNear") : -1;
  // The values held at compile time are sent right away.
  if (zFarLocation >= 0) glUniform1f(zFarLocation, zFar);
  if (zNearLocation >= 0) glUniform1f(zNearLocation, zNear);
  return compiled;
}

bool shDisplaySpeed2D::Compile() {
  SetStageSource(SHADER_FRAGMENT, shDisplaySpeed2D_frag_glsl, "shDisplaySpeed2D_frag_glsl");
  const bool compiled = shShader2D::Compile();
  fSpeedMaxLocation = compiled ? glGetUniformLocation(program, "fSpeedMax") : -1;
  if (fSpeedMaxLocation >= 0) glUniform1f(fSpeedMaxLocation, fSpeedMax);
  return compiled;
}

bool shDisplayStencil2D::Compile() {
  SetStageSource(SHADER_FRAGMENT, shDisplayStencil2D_frag_glsl, "shDisplayStencil2D_frag_glsl");
  return shShader2D::Compile();
}

// ---- shDrawCircle2D ----

bool shDrawCircle2D::Compile() {
  SetStageSource(SHADER_FRAGMENT, shDrawCircle2D_frag_glsl, "shDrawCircle2D_frag_glsl");
  const bool compiled = shShader2D::Compile();
  FillColorLocation = compiled ? glGetUniformLocation(program, "FillColor") : -1;
  BackColorLocation = compiled ? glGetUniformLocation(program, "BackColor") : -1;
  StartEndRadiusLocation = compiled ? glGetUniformLocation(program, "StartEndRadius") : -1;
  // Sent at compile time and again by Bind, so colours and radii changed between draws take effect
  // on the next bind.
  SendUniforms();
  return compiled;
}

void shDrawCircle2D::SendUniforms() const {
  if (FillColorLocation >= 0) glUniform4fv(FillColorLocation, 1, FillColor);
  if (BackColorLocation >= 0) glUniform4fv(BackColorLocation, 1, BackColor);
  if (StartEndRadiusLocation >= 0) glUniform3fv(StartEndRadiusLocation, 1, StartEndRadius);
}

void shDrawCircle2D::Bind() {
  shShader2D::Bind();
  SendUniforms();
}

// ---- shDrawRect2D ----

bool shDrawRect2D::Compile() {
  SetStageSource(SHADER_FRAGMENT, shDrawRect2D_frag_glsl, "shDrawRect2D_frag_glsl");
  const bool compiled = shShader2D::Compile();
  FillColorLocation = compiled ? glGetUniformLocation(program, "FillColor") : -1;
  if (FillColorLocation >= 0) glUniform4fv(FillColorLocation, 1, FillColor);
  return compiled;
}

void shDrawRect2D::Bind() {
  shShader2D::Bind();
  if (FillColorLocation >= 0) glUniform4fv(FillColorLocation, 1, FillColor);
}

void shDrawRect2D::BindWithColor(shDrawRect2D& shader, float r, float g, float b, float a) {
  // Calls the base Bind directly, skipping shDrawRect2D::Bind's upload of the old colour; the new
  // colour is stored in FillColor, so later Binds send it too.
  shader.shShader2D::Bind();
  shader.FillColor[0] = r;
  shader.FillColor[1] = g;
  shader.FillColor[2] = b;
  shader.FillColor[3] = a;
  if (shader.FillColorLocation >= 0) glUniform4fv(shader.FillColorLocation, 1, shader.FillColor);
}

// ---- shBufferStencil ----

bool shBufferStencil::Compile() {
  SetStageSource(SHADER_VERTEX, shBufferStencil_vert_glsl, "shBufferStencil_vert_glsl");
  SetStageSource(SHADER_FRAGMENT, shBufferStencil_frag_glsl, "shBufferStencil_frag_glsl");
  const bool compiled = shShader2D::Compile();
  RECTUVLocation = compiled ? glGetUniformLocation(program, "RECTUV") : -1;
  COLORILocation = compiled ? glGetUniformLocation(program, "COLORI") : -1;
  COLORFLocation = compiled ? glGetUniformLocation(program, "COLORF") : -1;
  DEPTHILocation = compiled ? glGetUniformLocation(program, "DEPTHI") : -1;
  DEPTHFLocation = compiled ? glGetUniformLocation(program, "DEPTHF") : -1;
  TEXTURE_COLORLocation = compiled ? glGetUniformLocation(program, "TEXTURE_COLOR") : -1;
  TEXTURE_DEPTHLocation = compiled ? glGetUniformLocation(program, "TEXTURE_DEPTH") : -1;
  // The samplers are pointed at fixed units; Bind puts the colour and depth textures on those
  // units.
  SendRanges();
  if (TEXTURE_COLORLocation >= 0) glUniform1i(TEXTURE_COLORLocation, TEXTURE_COLORUnit);
  if (TEXTURE_DEPTHLocation >= 0) glUniform1i(TEXTURE_DEPTHLocation, TEXTURE_DEPTHUnit);
  return compiled;
}

void shBufferStencil::SendRanges() const {
  if (RECTUVLocation >= 0) glUniform4fv(RECTUVLocation, 1, RECTUV);
  if (COLORILocation >= 0) glUniform4fv(COLORILocation, 1, COLORI);
  if (COLORFLocation >= 0) glUniform4fv(COLORFLocation, 1, COLORF);
  if (DEPTHILocation >= 0) glUniform1f(DEPTHILocation, DEPTHI);
  if (DEPTHFLocation >= 0) glUniform1f(DEPTHFLocation, DEPTHF);
}

void shBufferStencil::Bind() {
  shShader2D::Bind();
  SendRanges();
  // Depth testing is turned off here and stays off after the draw.
  glDisable(GL_DEPTH_TEST);
  uint32_t color = 0, depth = 0;
  RenderBuffer* current = RenderBuffer::Current;
  // Without a current buffer or framebuffer, both units get texture 0.
  if (current && current->framebuffer) {
    Framebuffer& framebuffer = *current->framebuffer;
    color = framebuffer.GetColorTexture(0);
    // currentSide & 1 picks one of two depth textures: side 3 uses entry 1.
    if (framebuffer.glObjects) depth = framebuffer.glObjects->depth[framebuffer.currentSide & 1];
  }
  // The depth unit is left active afterwards, so later texture binds go to it.
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(TEXTURE_COLORUnit));
  glBindTexture(GL_TEXTURE_2D, color);
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(TEXTURE_DEPTHUnit));
  glBindTexture(GL_TEXTURE_2D, depth);
}

// ---- start-up and teardown ----

namespace {
// The framebuffer layer's colour copy, drawn with the copy shader when it compiled.
bool DrawCopyColor(uint32_t texture, glm::vec2 uvScale, glm::vec4 maxColor) {
  // false when the copy shader is not compiled, so nothing was drawn.
  if (!CopyColorShader.HasProgram()) return false;
  shShader2D::BindWithTexture(CopyColorShader, texture, uvScale.x, uvScale.y);
  // vMaxColor is kept on the shared shader and uploaded only when the program has the uniform.
  CopyColorShader.vMaxColor[0] = maxColor.x;
  CopyColorShader.vMaxColor[1] = maxColor.y;
  CopyColorShader.vMaxColor[2] = maxColor.z;
  CopyColorShader.vMaxColor[3] = maxColor.w;
  if (CopyColorShader.vMaxColorLocation >= 0)
    glUniform4fv(CopyColorShader.vMaxColorLocation, 1, CopyColorShader.vMaxColor);
  // Flags 0 draw a 1 × 1 quad centred at 0.5, 0.5.
  CopyColorShader.DrawQuad(0);
  CopyColorShader.Unbind();
  return true;
}
}  // namespace

void InitBuiltinShaders() {
  // Compile results are not checked here; DrawCopyColor and fxVirusExpansion::Draw test HasProgram
  // before drawing.
  CopyColorShader.Compile();
  DisplayAlphaShader.Compile();
  DisplayDepthShader.Compile();
  DisplaySpeedShader.Compile();
  DisplayStencilShader.Compile();
  DrawCircleShader.Compile();
  DrawRectShader.Compile();
  BufferStencilShader.Compile();
  // The image shaders are compiled only when not already present; the static-object registry also
  // has its own releases for them.
  if (!ImageShader2D.HasProgram()) {
    ImageShader2D.Compile();
    ImageShader3D.Compile();
    for (int32_t channel = 0; channel < 4; ++channel) {
      // Each of the four variants gets its alpha channel before it compiles.
      ImageShader2DChannels[channel].alphaChannel = channel;
      ImageShader2DChannels[channel].Compile();
    }
  }
  // Leaves no program in use after the compiles.
  glUseProgram(0);
  // From here on, the framebuffer layer draws its colour copies through DrawCopyColor.
  SetCopyColorDrawer(DrawCopyColor);
}

void ReleaseBuiltinShaders() {
  // From here on the framebuffer layer copies without a shader instead of recompiling one.
  if (GetCopyColorDrawer() == DrawCopyColor) SetCopyColorDrawer(nullptr);
  if (ImageShader2D.HasProgram()) {
    ImageShader2D.Release();
    ImageShader3D.Release();
    for (shImage2d& shader : ImageShader2DChannels) shader.Release();
  }
  CopyColorShader.Release();
  DisplayAlphaShader.Release();
  DisplayDepthShader.Release();
  DisplaySpeedShader.Release();
  DisplayStencilShader.Release();
  DrawCircleShader.Release();
  DrawRectShader.Release();
  BufferStencilShader.Release();
}

void RegisterShaderStaticObjects(StaticObjectRegistry& registry) {
  // Each image shader group gets a release entry of its own, separate from ReleaseBuiltinShaders.
  registry.SetRelease(StaticObject::ImageShader2D, [] { ImageShader2D.Release(); });
  registry.SetRelease(StaticObject::ImageShader2DChannels, [] {
    for (shImage2d& shader : ImageShader2DChannels) shader.Release();
  });
  registry.SetRelease(StaticObject::ImageShader3D, [] { ImageShader3D.Release(); });
}
