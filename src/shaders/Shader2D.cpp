// shShader2D (screen-space passes through the shared quad, anchored rectangles) and shShader3D.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gpu/BufferObjects.h"
#include "gpu/RenderBuffer.h"
#include "shaders/Shader.h"
#include "shaders/ShaderSources.h"

namespace {
// The 24 vertex floats are uploaded into the shared buffer before each draw; when the shared quad
// cannot be made, nothing is drawn.
void DrawSharedQuad(const float* vertices) {
  VertexArray* quad = EnsureSharedQuad();
  VertexBuffer* buffer = SharedQuadBuffer();
  if (!quad || !buffer) return;
  buffer->Update(vertices, kQuadVertexBytes);
  quad->Draw();
}
}  // namespace

// The 2D vertex stage is used only when a subclass has not already given one. SendBaseUniforms
// works right after compiling because the new program is left in use. Making the shared quad here
// readies it before the first draw.
bool shShader2D::Compile() {
  SetStageSource(SHADER_VERTEX, shShader2D_vert_glsl, "shShader2D_vert_glsl");
  const bool compiled = shShader::Compile();
  vAddColorLocation = compiled ? glGetUniformLocation(program, "vAddColor") : -1;
  vMulColorLocation = compiled ? glGetUniformLocation(program, "vMulColor") : -1;
  vMaxColorLocation = compiled ? glGetUniformLocation(program, "vMaxColor") : -1;
  vTexLodLocation = compiled ? glGetUniformLocation(program, "vTexLod") : -1;
  SendBaseUniforms();
  EnsureSharedQuad();
  return compiled;
}

void shShader2D::SendBaseUniforms() const {
  if (vAddColorLocation >= 0) glUniform4fv(vAddColorLocation, 1, vAddColor);
  if (vMulColorLocation >= 0) glUniform4fv(vMulColorLocation, 1, vMulColor);
  if (vMaxColorLocation >= 0) glUniform4fv(vMaxColorLocation, 1, vMaxColor);
  if (vTexLodLocation >= 0) glUniform2fv(vTexLodLocation, 1, vTexLod);
}

void shShader2D::Bind() {
  shShader::Bind();
  // The three states are saved before being disabled so that Unbind can turn back on the ones that
  // were on.
  savedDepthTest = glIsEnabled(GL_DEPTH_TEST);
  savedBlend = glIsEnabled(GL_BLEND);
  savedCullFace = glIsEnabled(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);

  const float mul[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const float add[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const float max[4] = {9999.0f, 9999.0f, 9999.0f, 1.0f};
  // The colour terms and UV transform reset on every bind, so values set before Bind are lost.
  // vTexLod is not reset here, which is why BindWithTexture sets it before binding.
  std::memcpy(vMulColor, mul, sizeof(mul));
  std::memcpy(vAddColor, add, sizeof(add));
  std::memcpy(vMaxColor, max, sizeof(max));
  uvRotation = 0.0f;
  uvScale[0] = uvScale[1] = 1.0f;
  uvOffset[0] = uvOffset[1] = 0.0f;

  SendBaseUniforms();
}

// Only states that were enabled are switched back on. vTexLod returns to 1, 1 so the next plain
// bind sends the default.
void shShader2D::Unbind() {
  if (savedDepthTest) glEnable(GL_DEPTH_TEST);
  if (savedBlend) glEnable(GL_BLEND);
  if (savedCullFace) glEnable(GL_CULL_FACE);
  glUseProgram(0);
  vTexLod[0] = vTexLod[1] = 1.0f;
  CurrentShader = nullptr;
}

void shShader2D::DrawQuad(int32_t /*flags*/) { DrawSharedQuad(QuadVertices); }

// A negative width or height means the whole viewport. With an 800×600 viewport, x=200, y=150,
// width=400 and height=-1 give DrawRect(flags, 0.25, 0.25, 0.5, 1.0).
void shShader2D::DrawRectPixels(int32_t flags, int32_t x, int32_t y, int32_t width, int32_t height) {
  const float W = static_cast<float>(viewport[2]);
  const float H = static_cast<float>(viewport[3]);
  // Without a bind there is no viewport to measure against.
  if (W <= 0.0f || H <= 0.0f) return;
  const float w = width < 0 ? W : static_cast<float>(width);
  const float h = height < 0 ? H : static_cast<float>(height);
  DrawRect(flags, static_cast<float>(x) / W, static_cast<float>(y) / H, w / W, h / H);
}

void ComputeRectVertices(float out[24], int32_t flags, float x, float y, float width, float height, float uvRotation,
                         const float uvScale[2], const float uvOffset[2]) {
  // y grows downward, so bottom is the larger value. Centred, x=0.5, y=0.5 and size 0.5 give left
  // 0.25, right 0.75, top 0.25 and bottom 0.75.
  float left = (flags & RECT_LEFT) ? x : (flags & RECT_RIGHT) ? x - width : x - width * 0.5f;
  float right = left + width;
  float bottom = (flags & RECT_TOP) ? y + height : (flags & RECT_BOTTOM) ? y : y + height * 0.5f;
  float top = bottom - height;

  float uLeft = 0.0f, uRight = 1.0f, vTop = 1.0f, vBottom = 0.0f;
  // Stretching extends the quad to the viewport edges and extrapolates the UVs linearly. With left
  // 0.25, right 0.75 and width 0.5, u runs from -0.5 at the left edge to 1.5 at the right, still
  // 0..1 over the rectangle.
  if (flags & RECT_STRETCH) {
    uLeft = left > 0.0f ? -left / width : 0.0f;
    uRight = right < 1.0f ? 1.0f + (1.0f - right) / width : 1.0f;
    vTop = top > 0.0f ? 1.0f + top / height : 1.0f;
    vBottom = bottom < 1.0f ? -(1.0f - bottom) / height : 0.0f;
    left = std::min(left, 0.0f);
    right = std::max(right, 1.0f);
    top = std::min(top, 0.0f);
    bottom = std::max(bottom, 1.0f);
  }

  // The pivot is the anchor point in texture space, so scaling and rotation happen about the
  // anchor. It moves with the offset, so rotation follows the shifted image.
  float pu = (flags & RECT_LEFT) ? 0.0f : (flags & RECT_RIGHT) ? 1.0f : 0.5f;
  float pv = (flags & RECT_TOP) ? 1.0f : (flags & RECT_BOTTOM) ? 0.0f : 0.5f;
  if (uvScale[0] != 1.0f) {
    uLeft = (uLeft - pu) * uvScale[0] + pu;
    uRight = (uRight - pu) * uvScale[0] + pu;
  }
  if (uvScale[1] != 1.0f) {
    vTop = (vTop - pv) * uvScale[1] + pv;
    vBottom = (vBottom - pv) * uvScale[1] + pv;
  }
  uLeft += uvOffset[0];
  uRight += uvOffset[0];
  pu += uvOffset[0];
  vTop += uvOffset[1];
  vBottom += uvOffset[1];
  pv += uvOffset[1];

  // Corners in drawing order: top-left, bottom-left, bottom-right, top-left, bottom-right, top-right.
  const float X[2] = {(left - 0.5f) * 2.0f, (right - 0.5f) * 2.0f};
  const float Y[2] = {(0.5f - top) * 2.0f, (0.5f - bottom) * 2.0f};
  const float U[2] = {uLeft, uRight};
  const float V[2] = {vTop, vBottom};
  const int corners[6][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};
  const float c = std::cos(uvRotation), s = std::sin(uvRotation);
  for (int i = 0; i < 6; ++i) {
    const int h = corners[i][0], v = corners[i][1];
    float u = U[h], w = V[v];
    // A positive angle rotates the texture coordinates counter-clockwise about the pivot.
    if (uvRotation != 0.0f) {
      const float du = u - pu, dv = w - pv;
      u = du * c - dv * s + pu;
      w = dv * c + du * s + pv;
    }
    out[i * 4 + 0] = X[h];
    out[i * 4 + 1] = Y[v];
    out[i * 4 + 2] = u;
    out[i * 4 + 3] = w;
  }
}

void shShader2D::DrawRect(int32_t flags, float x, float y, float width, float height) {
  float vertices[24];
  ComputeRectVertices(vertices, flags, x, y, width, height, uvRotation, uvScale, uvOffset);
  DrawSharedQuad(vertices);
}

// vTexLod must be set before Bind2D, which sends it. The texture goes to unit 0, which is left as
// the active unit.
void shShader2D::BindWithTexture(shShader2D& shader, uint32_t glTexture, float texLodU, float texLodV) {
  shader.vTexLod[0] = texLodU;
  shader.vTexLod[1] = texLodV;
  shader.Bind2D();
  glDisable(GL_DEPTH_TEST);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, glTexture);
}

bool shShader3D::Compile() {
  SetStageSource(SHADER_VERTEX, shShader3D_vert_glsl, "shShader3D_vert_glsl");
  const bool compiled = shShader::Compile();
  // After a failed compile the location is -1 and the matrix is not sent.
  mvpLocation = compiled ? glGetUniformLocation(program, "MVP") : -1;
  if (mvpLocation >= 0) glUniformMatrix4fv(mvpLocation, 1, GL_FALSE, mvp);
  return compiled;
}

void shShader3D::Bind() {
  shShader::Bind();
  glEnable(GL_DEPTH_TEST);
  if (mvpLocation >= 0) {
    // The current render buffer's view-projection replaces the field when there is one; otherwise
    // the last matrix is sent.
    if (RenderBuffer::Current) std::memcpy(mvp, &RenderBuffer::Current->viewProjection[0][0], sizeof(mvp));
    glUniformMatrix4fv(mvpLocation, 1, GL_FALSE, mvp);
  }
}

void shShader3D::Unbind() {
  // The depth test is always turned off here, whatever its state before Bind enabled it.
  glDisable(GL_DEPTH_TEST);
  glUseProgram(0);
  CurrentShader = nullptr;
}
