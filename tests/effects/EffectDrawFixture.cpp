// The drawing fixture of the effect tests.
#include "EffectDrawFixture.h"

#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>

#include "display/VectorDisplay.h"
#include "effects/FxClassRegistry.h"
#include "gpu/BufferObjects.h"
#include "gpu/GlContext.h"
#include "model/SafeJson.h"
#include "shaders/BuiltinShaders.h"
#include "shaders/Shader.h"

// Drops the built-in shaders, the vector line profile texture, the shared quad and then the
// remaining context shaders. The hook set below points GlTest::releaseContextObjects here, so the
// base teardown reaches it while the window still lives.
void ReleaseThisContextsShaders() {
  ReleaseBuiltinShaders();
  ReleaseVectorLineProfileTexture();
  ReleaseSharedQuad();
  ReleaseContextShaders();
}

namespace {
// Every suite of a program with this fixture drops its context's shaders before its window goes.
const bool kReleaseHookSet = (GlTest::releaseContextObjects = &ReleaseThisContextsShaders, true);
}  // namespace

void EffectDrawTest::SetUpTestSuite() {
  GlTest::SetUpTestSuite();
  // Without a window there is no context to load shaders into, so the suite stops here before any
  // GL call.
  if (!window) return;
  KeepGlDriverLoaded();
  SetGlContextAlive(true);
  // A quad left by a suite with an earlier window names nothing in this context.
  ReleaseSharedQuad();
  // The built-in shaders are compiled only after the stale quad is dropped, so nothing built here
  // links to names from an earlier window's context.
  InitBuiltinShaders();
}

void EffectDrawTest::TearDownTestSuite() {
  // The window's shaders are dropped (the release hook) while its context is still alive.
  GlTest::TearDownTestSuite();
  SetGlContextAlive(false);
}

// Builds a kSize × kSize (64 × 64) framebuffer with an RGBA8 colour texture and a combined 24-bit
// depth and 8-bit stencil renderbuffer. It then makes `camera` the current render buffer and
// clears to black.
void EffectDrawTest::SetUp() {
  GlTest::SetUp();
  SetGlContextAlive(true);
  glGenTextures(1, &color_);
  glBindTexture(GL_TEXTURE_2D, color_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenRenderbuffers(1, &depthStencil_);
  glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
  // ASSERT_EQ returns from SetUp at once, so an incomplete framebuffer leaves the camera unset and
  // the test body is skipped.
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, kSize, kSize);
  camera.name = "Test";
  camera.width = kSize;
  camera.height = kSize;
  // Current points at this fixture's own member, so TearDown must null it before the fixture is
  // destroyed.
  RenderBuffer::Current = &camera;
  Clear(0);
}

// Deletes the framebuffer objects and every id the test pushed into `textures`. It then switches
// off blend, depth, stencil and cull and restores the stencil write mask, so state an effect left
// on does not reach the next test. Any GL error still queued fails the test.
void EffectDrawTest::TearDown() {
  RenderBuffer::Current = nullptr;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteRenderbuffers(1, &depthStencil_);
  glDeleteTextures(1, &color_);
  // A texture from MakeTexture is freed here only if the test added its id to `textures`.
  if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glStencilMask(0xFF);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The grey level maps to each channel as grey / 255, so 128 gives about 0.502 with alpha 1.
void EffectDrawTest::Clear(int grey) {
  const float g = static_cast<float>(grey) / 255.0f;
  glClearColor(g, g, g, 1.0f);
  glClearDepth(1.0);
  glClearStencil(0);
  // glClear obeys the stencil write mask, so an effect that narrowed it would leave stencil bits
  // uncleared without this line.
  glStencilMask(0xFF);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Eye at z = 5 looking at the origin, with near 0.1 and far 100, so depths from z 4.9 down to z
// -95 are kept. With extent 2, the 64 pixels span 4 units, which is 16 pixels per unit.
void EffectDrawTest::SetOrthoCamera(float extent) {
  camera.projection = glm::ortho(-extent, extent, -extent, extent, 0.1f, 100.0f);
  camera.view = glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0), glm::vec3(0, 1, 0));
  camera.viewProjection = camera.projection * camera.view;
  camera.inverseView = glm::inverse(camera.view);
  camera.inverseViewProjection = glm::inverse(camera.viewProjection);
}

// Wraps the class and properties into {"Class": …, "Properties": …} by string concatenation, so
// `properties` must be JSON object text. A parse failure returns null, and otherwise the result is
// whatever the registry creates. The tests hold it in a unique_ptr.
fxBase* EffectDrawTest::Make(const std::string& className, const std::string& properties) {
  Json::Value object;
  if (!JsonParse("{\"Class\": \"" + className + "\", \"Properties\": " + properties + "}", object)) return nullptr;
  return FxClassRegistry::Get().CreateFx(object, nullptr);
}

Pixel EffectDrawTest::At(int x, int y) {
  const std::vector<uint8_t> p = ReadPixels(x, y, 1, 1);
  return Pixel{p[0], p[1], p[2], p[3]};
}

// `rgba` must hold w × h × 4 bytes, row by row from the bottom. The unpack alignment of 1 stays
// set after the call. Clamping and nearest filtering make samples read exact texels.
uint32_t EffectDrawTest::MakeTexture(int w, int h, const std::vector<uint8_t>& rgba) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}
