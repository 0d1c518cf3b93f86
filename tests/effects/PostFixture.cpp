// The post-processing fixture.
#include "PostFixture.h"

#include <GLFW/glfw3.h>

#include <cmath>

#include "core/LogConsole.h"
#include "gpu/GlContext.h"
#include "gpu/Images.h"
#include "shaders/BuiltinShaders.h"
#include "shaders/Shader.h"
#include "support/TestPaths.h"

void PostTest::SetUp() {
  GlTest::SetUp();
  SetGlContextAlive(true);
  // Other suites of this program terminate GLFW; the driver must outlive the draws made here.
  KeepGlDriverLoaded();
  InitBuiltinShaders();
  archive.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  target.Create("PostTarget", kSize, kSize, kRenderBufferHasFramebuffer, kFbColor | kFbFloat32);
  RenderBuffer::Current = &target;
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer->GetFramebufferObject(0));
  glViewport(0, 0, kSize, kSize);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_BLEND);
}

void PostTest::TearDown() {
  fxBase::Current = nullptr;
  RenderBuffer::Current = nullptr;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glUseProgram(0);
  target.Destroy();
  archive.Leave();
}

void PostTest::TearDownTestSuite() {
  if (window) {
    glFinish();
    // The process-wide noise images go with this context; a later suite loads them again.
    FreeAllImages();
    ReleaseBuiltinShaders();
    // Compiled stages are shared by their text for the whole process: the ones of this context are
    // dropped, so that a later context compiles its own instead of linking dead names.
    ShaderRegistry& registry = GetShaderRegistry();
    for (auto& cache : registry.caches) {
      for (const auto& entry : cache) glDeleteShader(entry->glShader);
      cache.clear();
    }
    for (shShader* shader : registry.liveShaders) {
      for (ShaderStage& stage : shader->stages) stage.glShader = 0;
      shader->dirtyStages = 0x3f;
    }
    ReleaseGpuObjects();
  }
  SetGlContextAlive(false);
  // GLFW stays initialised (see the gpu fixture): terminating it unloads the driver after a draw.
  if (window) {
    glfwDestroyWindow(window);
    window = nullptr;
  }
}

void PostTest::Fill(RenderBuffer& buffer, const std::function<glm::vec4(int x, int y)>& pixel) {
  const int w = buffer.width, h = buffer.height;
  std::vector<glm::vec4> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = pixel(x, y);
  glBindTexture(GL_TEXTURE_2D, buffer.framebuffer->GetColorTexture(0));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

std::vector<glm::vec4> PostTest::Read(int width, int height) {
  std::vector<glm::vec4> pixels(static_cast<size_t>(width) * height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
  return pixels;
}

void PostTest::Update(fxBase& fx, float localTime) {
  fx.localTime = localTime;
  fxBase::Current = &fx;
  fx.OnUpdate();
  fxBase::Current = nullptr;
}

std::string PostTest::LogText() { return CopyLogText(GetLog()); }

::testing::AssertionResult Near(const glm::vec4& actual, const glm::vec4& expected, float tolerance) {
  for (int i = 0; i < 4; ++i) {
    if (!(std::fabs(actual[i] - expected[i]) <= tolerance)) {
      return ::testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", "
                                           << actual.a << ") is not within " << tolerance << " of (" << expected.r
                                           << ", " << expected.g << ", " << expected.b << ", " << expected.a << ")";
    }
  }
  return ::testing::AssertionSuccess();
}
