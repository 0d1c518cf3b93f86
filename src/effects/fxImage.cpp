// The image effect: properties, the 2D rectangle and the 3D quad paths.
#include "effects/fxImage.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "display/VectorDisplay.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "shaders/ImageShaders.h"

namespace {
// The counts 4, 2 and 7 are those passed to SetEnumItems below; ClampedBlend bounds ColorBlend to
// the same 0..6 as the seven blend names.
const char* const kAlphaChannelItems[] = {"Alpha", "Red", "Green", "Blue"};
const char* const kImageModeItems[] = {"Image 2d", "Image 3d"};
const char* const kColorBlendItems[] = {"Copy", "Alpha*Copy", "Add", "Max", "Alpha*Add", "Sub", "Alpha*Sub"};

// Values from a timeline or a driver may lie outside the tables: the nearest entry is used.
int32_t ClampedBlend(int32_t blend) { return std::clamp(blend, 0, 6); }

// Colour writes are always re-enabled first; Copy then turns blending off and returns, while every
// other mode blends with the colour equation chosen below and GL_MAX for alpha, so destination
// alpha keeps the larger coverage.
void SetBlend2d(int32_t blend) {
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  GLenum equation = GL_FUNC_ADD, source = GL_SRC_ALPHA, destination = GL_ONE_MINUS_SRC_ALPHA;
  switch (ClampedBlend(blend)) {
    case IMAGE_BLEND_COPY:
      glDisable(GL_BLEND);
      return;
    // Alpha*Copy keeps the start values: source-alpha over.
    case IMAGE_BLEND_ALPHA_COPY:
      break;
    case IMAGE_BLEND_ADD:
      source = GL_ONE;
      destination = GL_ONE;
      break;
    case IMAGE_BLEND_MAX:
      equation = GL_MAX;
      source = GL_ONE;
      destination = GL_ONE;
      break;
    case IMAGE_BLEND_ALPHA_ADD:
      destination = GL_ONE;
      break;
    // Reverse subtract yields destination minus source, darkening what lies below.
    case IMAGE_BLEND_SUB:
      equation = GL_FUNC_REVERSE_SUBTRACT;
      source = GL_ONE;
      destination = GL_ONE;
      break;
    // The same subtraction, with the source weighted by its alpha.
    default:  // IMAGE_BLEND_ALPHA_SUB
      equation = GL_FUNC_REVERSE_SUBTRACT;
      destination = GL_ONE;
      break;
  }
  glEnable(GL_BLEND);
  glBlendEquationSeparate(equation, GL_MAX);
  glBlendFunc(source, destination);
}

// The 3D quad knows copy, alpha over, max, and draws every other mode additively.
void SetBlend3d(int32_t blend) {
  const int32_t b = ClampedBlend(blend);
  if (b == IMAGE_BLEND_COPY || b == IMAGE_BLEND_ALPHA_COPY || b == IMAGE_BLEND_MAX) {
    SetBlend2d(b);
    return;
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_BLEND);
  glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
  glBlendFunc(GL_ONE, GL_ONE);
}

// Draws only where the stencil value is 1, and a write mask of 0 leaves the stencil untouched, so
// several images can share one mask.
void EnterStencil(bool stencil) {
  if (!stencil) return;
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_EQUAL, 1, 0xFF);
  glStencilMask(0);
}

void LeaveStencil(bool stencil) {
  if (stencil) glDisable(GL_STENCIL_TEST);
}
}  // namespace

// Shortest rotation from unit vector from to unit vector to, built from (1+dot, cross) and
// normalised: (0,0,1) to (1,0,0) gives cross (0,1,0) and w 1, so q=(1,0,1,0)/√2, 90° about y.
glm::mat4 ImageBillboardRotation(const glm::vec3& from, const glm::vec3& to) {
  const glm::vec3 axis = glm::cross(from, to);
  glm::quat q(1.0f + glm::dot(from, to), axis.x, axis.y, axis.z);  // glm: (w, x, y, z)
  const float length = glm::length(q);
  // Opposite vectors make every component 0 (dot −1, cross 0) and NaN input gives a non-finite
  // length; both return identity instead of dividing.
  if (!(length > 0.0f) || !std::isfinite(length)) return glm::mat4(1.0f);
  return glm::mat4_cast(q / length);
}

fxImage::~fxImage() { DeleteQuadBuffers(); }

ClassDesc* fxImage::GetClassDesc() {
  static ClassDesc desc(fxBase::GetClassDesc(), "fxImage", &fxImage::Create);
  return &desc;
}

fxBase* fxImage::Create(ClassDesc* desc) { return CreateEffect<fxImage>(desc); }

ClassDesc* fxImage::InitClassDesc() {
  ClassDesc* desc = GetClassDesc();
  desc->category = "2d";
  desc->color = 0xfff71ce6u;
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamFilePath, "PNG File", NOCTURN_FIELD_OFFSET(fxImage, ImageTexture.settings.fileName))
      ->SetFileFilter(".png|.jpg")
      ->SetFileFolder("img");
  desc->AddParam(ParamString, "FX Buffer", NOCTURN_FIELD_OFFSET(fxImage, ImageTexture.settings.bufferName));
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamFilePath, "Alpha PNG File", NOCTURN_FIELD_OFFSET(fxImage, AlphaTexture.settings.fileName))
      ->SetFileFilter(".png|.jpg")
      ->SetFileFolder("img");
  desc->AddParam(ParamString, "Alpha FX Buffer", NOCTURN_FIELD_OFFSET(fxImage, AlphaTexture.settings.bufferName));
  desc->AddParam(ParamEnum, "Alpha Channel", NOCTURN_FIELD_OFFSET(fxImage, AlphaChannel))
      ->SetEnumItems(kAlphaChannelItems, 4);
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamEnum, "ImageMode", NOCTURN_FIELD_OFFSET(fxImage, ImageMode))->SetEnumItems(kImageModeItems, 2);
  desc->AddParam(ParamVec2, "2d/ScreenPos", NOCTURN_FIELD_OFFSET(fxImage, ScreenPos))->SetRange(-2.0f, 2.0f);
  desc->AddParam(ParamFloat, "2d/ScreenSize", NOCTURN_FIELD_OFFSET(fxImage, ScreenSize))->SetRange(0.01f, 2.0f);
  desc->AddParam(ParamBool, "2d/Fullscreen", NOCTURN_FIELD_OFFSET(fxImage, Fullscreen));
  desc->AddParam(ParamTransform3D, "3d/Transform", NOCTURN_FIELD_OFFSET(fxImage, Transform));
  desc->AddParam(ParamBool, "3d/DepthBuffer", NOCTURN_FIELD_OFFSET(fxImage, DepthBuffer));
  desc->AddParam(ParamBool, "3d/Culling", NOCTURN_FIELD_OFFSET(fxImage, Culling));
  desc->AddParam(ParamBool, "3d/Billboard", NOCTURN_FIELD_OFFSET(fxImage, Billboard));
  desc->AddParam(ParamInt2, "Uv/Partition", NOCTURN_FIELD_OFFSET(fxImage, UvPartition))->SetRangeInt(1, 256);
  desc->AddParam(ParamInt2, "Uv/Pos", NOCTURN_FIELD_OFFSET(fxImage, UvPos))->SetRangeInt(0, 255);
  desc->AddParam(ParamInt2, "Uv/Size", NOCTURN_FIELD_OFFSET(fxImage, UvSize))->SetRangeInt(1, 255);
  desc->AddParam(ParamBool, "KeepRatioX", NOCTURN_FIELD_OFFSET(fxImage, KeepRatioX));
  desc->AddParam(ParamBool, "KeepRatioY", NOCTURN_FIELD_OFFSET(fxImage, KeepRatioY));
  desc->AddParam(ParamBool, "RepeatUV", NOCTURN_FIELD_OFFSET(fxImage, RepeatUV));
  desc->AddParam(ParamSeparator, "_Separator_", 0);
  desc->AddParam(ParamFloat, "Intensity", NOCTURN_FIELD_OFFSET(fxImage, Intensity))->SetRange(0.0f, 2.0f);
  desc->AddParam(ParamColorAlpha, "ColorMul", NOCTURN_FIELD_OFFSET(fxImage, ColorMul));
  desc->AddParam(ParamColorAlpha, "ColorAdd", NOCTURN_FIELD_OFFSET(fxImage, ColorAdd));
  desc->AddParam(ParamEnum, "ColorBlend", NOCTURN_FIELD_OFFSET(fxImage, ColorBlend))->SetEnumItems(kColorBlendItems, 7);
  desc->AddParam(ParamBool, "Stencil", NOCTURN_FIELD_OFFSET(fxImage, Stencil));
  desc->AddParam(ParamBool, "Glow", NOCTURN_FIELD_OFFSET(fxImage, Glow));
  return desc;
}

// Prefixes keys so they match the names registered above: "ScreenPos" becomes "2d/ScreenPos"; a
// prefixed key no longer starts with "Screen", so it is never prefixed twice.
void fxImage::RenamePropertyKey(std::string& key) {
  if (key.rfind("Screen", 0) == 0 || key == "Fullscreen") key = "2d/" + key;
}

VectorDisplay* fxImage::GlowLayer() {
  // noVectorLayer remembers a failed lookup so later frames skip it; only OnStartDemo resets it.
  if (!Glow || !RenderBuffer::Current || noVectorLayer) return nullptr;
  auto* layer = dynamic_cast<VectorDisplay*>(RenderBuffer::Current->GetDisplay(kDisplayVector, true));
  noVectorLayer = layer == nullptr;
  // A layer that could not build its GL side has no pass to draw into: the picture is drawn plainly.
  return layer && layer->IsCreated() ? layer : nullptr;
}

void fxImage::OnStartDemo() {
  noVectorLayer = false;
  ImageTexture.ResolveTextureName(ownerSequence);
  AlphaTexture.ResolveTextureName(ownerSequence);
  // Only 3D mode needs the quad buffers up front; Draw3d also creates them on demand.
  if (ImageMode == 1) CreateQuadBuffers();
}

void fxImage::OnEndDemo() { DeleteQuadBuffers(); }

void fxImage::DeleteQuadBuffers() {
  // Without a context the ids cannot be deleted, only forgotten.
  if (!IsGlContextAlive()) {
    QuadArray = QuadBuffer = 0;
    return;
  }
  if (QuadArray != 0) glDeleteVertexArrays(1, &QuadArray);
  if (QuadBuffer != 0) glDeleteBuffers(1, &QuadBuffer);
  QuadArray = 0;
  QuadBuffer = 0;
}

void fxImage::CreateQuadBuffers() {
  // A half-made pair (one id zero) is deleted and rebuilt whole.
  if (QuadBuffer != 0 && QuadArray != 0) return;
  DeleteQuadBuffers();
  if (!IsGlContextAlive()) return;
  glGenBuffers(1, &QuadBuffer);
  glGenVertexArrays(1, &QuadArray);
  glBindVertexArray(QuadArray);
  glBindBuffer(GL_ARRAY_BUFFER, QuadBuffer);
  // Room for 6 vertices of 5 floats, xyz then uv: stride 20 bytes, uv at byte 12; Draw3d uploads
  // the actual data each frame.
  glBufferData(GL_ARRAY_BUFFER, 6 * 5 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void fxImage::OnUpdate() {
  // A texture without any source resolves to GL id 0 and both paths then draw nothing.
  if (ImageMode == 1)
    Draw3d();
  else
    Draw2d();
}

void fxImage::Draw2d() {
  float uvScale[2] = {1.0f, 1.0f};
  // GetGLTexture fills uvScale; no image id means nothing to draw, whereas a missing alpha texture
  // only changes the program.
  const uint32_t image = ImageTexture.GetGLTexture(uvScale);
  if (image == 0) return;
  const uint32_t alpha = AlphaTexture.GetGLTexture(nullptr);
  VectorDisplay* glow = GlowLayer();
  // The value BeginPass returns is handed back to EndPass at the end.
  const uint32_t previous = glow ? glow->BeginPass(true) : 0;

  // With an alpha texture, the program for the chosen channel (clamped to 0..3) is used; otherwise
  // unit 1 gets the image itself so it always holds a texture.
  shImage2d& program = alpha != 0 ? ImageShader2DChannels[std::clamp(AlphaChannel, 0, 3)] : ImageShader2D;
  shShader2D::BindWithTexture(program, image, uvScale[0], uvScale[1]);
  glDisable(GL_DEPTH_TEST);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, alpha != 0 ? alpha : image);
  glActiveTexture(GL_TEXTURE0);

  SetBlend2d(ColorBlend);
  EnterStencil(Stencil);

  // Fade and Intensity scale both colours: fade 0.5 with intensity 2 gives f=1, the colours
  // unchanged.
  const float f = GetFade() * Intensity;
  const glm::vec4 mul = f * ColorMul, add = f * ColorAdd;
  std::copy_n(glm::value_ptr(mul), 4, program.vMulColor);
  std::copy_n(glm::value_ptr(add), 4, program.vAddColor);
  if (program.vMulColorLocation >= 0) glUniform4fv(program.vMulColorLocation, 1, program.vMulColor);
  if (program.vAddColorLocation >= 0) glUniform4fv(program.vAddColorLocation, 1, program.vAddColor);

  int32_t flags = 0;
  if (RepeatUV) flags |= RECT_STRETCH;
  if (KeepRatioX) flags |= RECT_KEEP_RATIO_X;
  if (KeepRatioY) flags |= RECT_KEEP_RATIO_Y;

  if (Fullscreen) {
    program.DrawQuad(flags);
  } else if (UvPartition.x > 0 && UvPartition.y > 0) {
    // A partition of 0 or less on either axis draws nothing; the rect centre maps ScreenPos −1..1
    // to 0..1 (0 → 0.5) and its size is ScreenSize per cell (1 over 4 cells → 0.25).
    const float px = static_cast<float>(UvPartition.x), py = static_cast<float>(UvPartition.y);
    // Example: partition 4×4, size 1×1, pos (1,2): scale 0.25 and offset (1.5/4−0.5, 2.5/4−0.5) =
    // (−0.125, 0.125), that cell's centre relative to the picture's middle.
    program.uvScale[0] = static_cast<float>(UvSize.x) / px;
    program.uvScale[1] = static_cast<float>(UvSize.y) / py;
    program.uvOffset[0] = (static_cast<float>(UvPos.x) + 0.5f) / px - 0.5f;
    program.uvOffset[1] = (static_cast<float>(UvPos.y) + 0.5f) / py - 0.5f;
    // A cell keeps the scale it would have in the whole picture.
    program.DrawRect(flags, (1.0f + ScreenPos.x) * 0.5f, (1.0f + ScreenPos.y) * 0.5f, ScreenSize / px, ScreenSize / py);
  }

  // Unit 1 is emptied and unit 0 left active for whatever draws next.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  program.Unbind();
  LeaveStencil(Stencil);
  if (glow) glow->EndPass(previous);
}

glm::vec2 fxImage::QuadHalfSize(int32_t w, int32_t h) const {
  // A picture without a size has no aspect to keep.
  if (w <= 0 || h <= 0) return glm::vec2(1.0f, 1.0f);
  // KeepRatioY wins when both are set: a 200×100 picture gives (2,1) under KeepRatioY and (1,0.5)
  // under KeepRatioX.
  if (KeepRatioY) return glm::vec2(static_cast<float>(w) / static_cast<float>(h), 1.0f);
  if (KeepRatioX) return glm::vec2(1.0f, static_cast<float>(h) / static_cast<float>(w));
  return glm::vec2(1.0f, 1.0f);
}

glm::mat4 fxImage::QuadMatrix(const glm::vec3& cameraPosition) {
  Transform.Update();
  glm::mat4 m = Transform.matrix;
  if (!Billboard) return m;
  const glm::vec3 position(m[3]);
  glm::vec3 z(m[2]);
  glm::vec3 d = cameraPosition - position;
  const float zLength = glm::length(z), dLength = glm::length(d);
  // A zero-scaled z axis or a camera at the quad's centre gives no direction, so the plain
  // transform is kept.
  if (!(zLength > 0.0f) || !(dLength > 0.0f)) return m;
  z /= zLength;
  d /= dLength;
  // The rotation applies after the whole transform, turning the quad's local z axis toward the
  // camera while its scale stays; the translation is put back because rotating m also moved it.
  m = ImageBillboardRotation(z, d) * m;
  m[3] = glm::vec4(position, 1.0f);
  return m;
}

void fxImage::Draw3d() {
  const uint32_t image = ImageTexture.GetGLTexture(nullptr);
  if (image == 0) return;
  // Created on demand, so switching to 3D mode after start still draws.
  CreateQuadBuffers();
  VectorDisplay* glow = GlowLayer();
  const uint32_t previous = glow ? glow->BeginPass(true) : 0;

  const float f = GetFade() * Intensity;
  const glm::vec4 mul = f * ColorMul, add = f * ColorAdd;
  std::copy_n(glm::value_ptr(mul), 4, ImageShader3D.mulColor);
  std::copy_n(glm::value_ptr(add), 4, ImageShader3D.addColor);
  ImageShader3D.shShader::Bind();
  glEnable(GL_DEPTH_TEST);
  RenderBuffer* buffer = RenderBuffer::Current;
  if (ImageShader3D.mvpLocation >= 0) {
    // Without a current buffer the view-projection already stored in the shader is uploaded again.
    if (buffer) std::copy_n(glm::value_ptr(buffer->viewProjection), 16, ImageShader3D.mvp);
    glUniformMatrix4fv(ImageShader3D.mvpLocation, 1, GL_FALSE, ImageShader3D.mvp);
  }
  if (ImageShader3D.mulColorLocation >= 0) glUniform4fv(ImageShader3D.mulColorLocation, 1, ImageShader3D.mulColor);
  if (ImageShader3D.addColorLocation >= 0) glUniform4fv(ImageShader3D.addColorLocation, 1, ImageShader3D.addColor);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, image);

  GLint w = 0, h = 0;
  // The size comes from level 0 of the texture just bound on unit 0.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  const glm::vec2 half = QuadHalfSize(w, h);
  // The camera position is the translation column of the inverse view; with no buffer the origin
  // is used.
  const glm::vec3 camera = buffer ? glm::vec3(buffer->inverseView[3]) : glm::vec3(0.0f);
  const glm::mat4 m = QuadMatrix(camera);

  const float a = half.x, b = half.y;
  // Two triangles, counter-clockwise seen from +z, with v=1 at the top; under GL's default front
  // face, Culling hides the quad from behind.
  const float corners[6][4] = {{-a, b, 0, 1}, {-a, -b, 0, 0}, {a, -b, 1, 0},
                               {-a, b, 0, 1}, {a, -b, 1, 0},  {a, b, 1, 1}};
  float vertices[30];
  // Corners are transformed on the CPU, so the shader's mvp holds only view-projection; the
  // 120-byte buffer is refilled every frame.
  for (int i = 0; i < 6; ++i) {
    const glm::vec4 p = m * glm::vec4(corners[i][0], corners[i][1], 0.0f, 1.0f);
    vertices[i * 5 + 0] = p.x;
    vertices[i * 5 + 1] = p.y;
    vertices[i * 5 + 2] = p.z;
    vertices[i * 5 + 3] = corners[i][2];
    vertices[i * 5 + 4] = corners[i][3];
  }
  glBindBuffer(GL_ARRAY_BUFFER, QuadBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_DYNAMIC_DRAW);

  SetBlend3d(ColorBlend);
  // Overrides the depth test enabled right after binding.
  if (DepthBuffer)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  if (Culling)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
  EnterStencil(Stencil);

  glBindVertexArray(QuadArray);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisable(GL_DEPTH_TEST);
  // The program is unbound directly, so CurrentShader is cleared to stop it naming a program no
  // longer in use.
  glUseProgram(0);
  CurrentShader = nullptr;
  LeaveStencil(Stencil);
  if (glow) glow->EndPass(previous);
}
