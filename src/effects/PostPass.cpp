// The shared post pass, the uniform records and the noise images of the post shaders.
#include "effects/PostPass.h"

#include <epoxy/gl.h>

#include "effects/fxBase.h"
#include "gpu/Framebuffer.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "gpu/Texture.h"

void LookUpUniform(uint32_t program, const char* name, UniformFloat& record) {
  record.location = program ? glGetUniformLocation(program, name) : -1;
  UploadUniform(record);
}
void LookUpUniform(uint32_t program, const char* name, UniformInt& record) {
  record.location = program ? glGetUniformLocation(program, name) : -1;
  UploadUniform(record);
}
void LookUpUniform(uint32_t program, const char* name, UniformBool& record) {
  record.location = program ? glGetUniformLocation(program, name) : -1;
  UploadUniform(record);
}
void LookUpUniform(uint32_t program, const char* name, UniformSampler& record) {
  record.location = program ? glGetUniformLocation(program, name) : -1;
  UploadUniform(record);
}
template <int N>
void LookUpUniform(uint32_t program, const char* name, UniformVec<N>& record) {
  record.location = program ? glGetUniformLocation(program, name) : -1;
  UploadUniform(record);
}

void UploadUniform(const UniformFloat& record) {
  if (record.location >= 0) glUniform1f(record.location, record.value);
}
void UploadUniform(const UniformInt& record) {
  if (record.location >= 0) glUniform1i(record.location, record.value);
}
void UploadUniform(const UniformBool& record) {
  if (record.location >= 0) glUniform1i(record.location, record.value ? 1 : 0);
}
void UploadUniform(const UniformSampler& record) {
  if (record.location >= 0) glUniform1i(record.location, record.unit);
}
template <int N>
void UploadUniform(const UniformVec<N>& record) {
  if (record.location < 0) return;
  if constexpr (N == 2) glUniform2fv(record.location, 1, record.value);
  if constexpr (N == 3) glUniform3fv(record.location, 1, record.value);
  if constexpr (N == 4) glUniform4fv(record.location, 1, record.value);
}

template void LookUpUniform<2>(uint32_t, const char*, UniformVec<2>&);
template void LookUpUniform<3>(uint32_t, const char*, UniformVec<3>&);
template void LookUpUniform<4>(uint32_t, const char*, UniformVec<4>&);
template void UploadUniform<2>(const UniformVec<2>&);
template void UploadUniform<3>(const UniformVec<3>&);
template void UploadUniform<4>(const UniformVec<4>&);

// ---- shPostPass ----

uint32_t shPostPass::CopyPicture() {
  copyTexture = 0;
  RenderBuffer* current = RenderBuffer::Current;
  if (!current || !current->framebuffer) return 0;
  // The copy takes every channel of the whole picture, whatever mask an earlier pass or effect
  // left; a stencil test (whose values belong to the current side, not to the copy's) is left to
  // the pass's own quad.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const bool stencilTest = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
  glDisable(GL_STENCIL_TEST);
  // The pass draws where the picture is: the copy's first call makes the second side, which leaves
  // that side bound, so the caller's binding is put back explicitly.
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  copyTexture = current->framebuffer->CopyColor(glm::vec2(1.0f, 1.0f), glm::vec2(1.0f, 1.0f));
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  if (stencilTest) glEnable(GL_STENCIL_TEST);
  return copyTexture;
}

uint32_t shPostPass::PictureInPlace() {
  if (!PixelAligned()) return CopyPicture();
  copyTexture = RenderBuffer::Current->framebuffer->GetColorTexture(0);
  glTextureBarrier();
  return copyTexture;
}

bool shPostPass::PixelAligned() const {
  const RenderBuffer* current = RenderBuffer::Current;
  if (!texelReads || !current || !current->framebuffer) return false;
  const Framebuffer& target = *current->framebuffer;
  if ((target.flags & kFbRepeat) != 0 || vTexLod[0] != 1.0f || vTexLod[1] != 1.0f) return false;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  return viewport[0] == 0 && viewport[1] == 0 && viewport[2] == target.width && viewport[3] == target.height;
}

void shPostPass::BindPass() {
  CopyPicture();
  shShader2D::Bind();
  glDisable(GL_DEPTH_TEST);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, copyTexture);
  time = effectTime;
  if (iTimeLocation >= 0) glUniform1f(iTimeLocation, time);
}

void shPostRegion::DrawRect(int32_t flags, float x, float y, float width, float height) {
  const float left = (flags & RECT_LEFT) ? x : (flags & RECT_RIGHT) ? x - width : x - width * 0.5f;
  const float top = (flags & RECT_TOP) ? y : (flags & RECT_BOTTOM) ? y - height : y - height * 0.5f;
  iRegionUV.value[0] = left;
  iRegionUV.value[1] = top;
  iRegionUV.value[2] = width;
  iRegionUV.value[3] = height;
  UploadUniform(iRegionUV);
  shShader2D::DrawRect(0, 0.5f, 0.5f, 1.0f, 1.0f);
}

void RunPostPass(fxBase& effect, shPostPass& shader, bool writeAlpha) {
  if (!IsGlContextAlive()) return;
  shader.effectTime = effect.localTime;
  shader.Bind();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, writeAlpha ? GL_TRUE : GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  // Without a picture to copy there is nothing to process: the target keeps what it has.
  if (shader.copyTexture != 0 && shader.HasProgram()) shader.DrawQuad(0);
  shader.Unbind();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// ---- noise images ----

// Never destroyed: the image registry they use may be gone at exit, and the teardown frees their
// images (FreeAllImages) while the context is alive.
Texture& BlueNoiseTexture() {
  static Texture* texture = new Texture;
  return *texture;
}

Texture& RgbaNoiseTexture() {
  static Texture* texture = new Texture;
  return *texture;
}

void LoadNoiseTexture(Texture& texture, const char* fileName, int32_t filter) {
  if (texture.image) return;
  texture.settings.fileName = fileName;
  texture.settings.filter = filter;
  texture.settings.wrapU = 2;
  texture.settings.wrapV = 2;
  texture.ResolveTextureName(nullptr);
}
