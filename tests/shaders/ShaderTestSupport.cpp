// In-memory shader files and the offscreen target of the GL tests.
#include "ShaderTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/TestPaths.h"

// A function-local static, so one map exists per process, built on first use; fixtures clear it
// themselves.
std::map<std::string, std::string>& MemoryFiles() {
  static std::map<std::string, std::string> files;
  return files;
}

// An unknown path returns without touching text or resolvedPath, which is how a missing file is
// signalled. A found path resolves under DataFarvoyage/, as the include test expects.
void ReadMemoryFile(const std::string& path, std::string& text, std::string& resolvedPath) {
  auto found = MemoryFiles().find(path);
  if (found == MemoryFiles().end()) return;
  text = found->second;
  resolvedPath = "DataFarvoyage/" + path;
}

std::string ShippedDefaultVertexStage() {
  // Opened in binary mode so the file's bytes, line endings included, come through unchanged.
  std::ifstream in(SourceDir() + "/data/DataFarvoyage/shader/_lumicraft/_Default.vs", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds a kSize-square offscreen target on top of the base context: an RGBA8 colour texture with
// no initial data plus a depth-stencil renderbuffer. The framebuffer is left bound, and blending
// and depth testing are turned off so a draw writes the fragment colour as it is.
void ShaderGlTest::SetUp() {
  GlTest::SetUp();
  glGenTextures(1, &colorTexture);
  glBindTexture(GL_TEXTURE_2D, colorTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenRenderbuffers(1, &depthStencil);
  glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, kSize, kSize);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void ShaderGlTest::TearDown() {
  // The target is unbound before its objects are deleted, and textures made by MakeTexture are
  // deleted along with it.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &depthStencil);
  glDeleteTextures(1, &colorTexture);
  for (uint32_t texture : textures) glDeleteTextures(1, &texture);
  glUseProgram(0);
}

void ShaderGlTest::Clear(float r, float g, float b, float a) {
  // Rebinds the target first, since code run by the test may have bound another framebuffer.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<uint8_t> ShaderGlTest::Pixel(int x, int y) {
  // Reads one pixel through the read binding, leaving the draw binding as it is.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  return ReadPixels(x, y, 1, 1);
}

uint32_t ShaderGlTest::MakeTexture(int width, int height, const std::vector<float>& rgba, bool floatFormat) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Texels are given as floats and stored as RGBA8 or RGBA32F, so rgba must hold width times
  // height times 4 values. The texture is recorded so TearDown deletes it.
  glTexImage2D(GL_TEXTURE_2D, 0, floatFormat ? GL_RGBA32F : GL_RGBA8, width, height, 0, GL_RGBA, GL_FLOAT, rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  textures.push_back(texture);
  return texture;
}

::testing::AssertionResult PixelNear(const std::vector<uint8_t>& pixel, int r, int g, int b, int a) {
  const int expected[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i) {
    // A channel may differ by at most 2; the first channel out of range fails the check, with both
    // colours in the message.
    if (std::abs(static_cast<int>(pixel[i]) - expected[i]) > 2) {
      return ::testing::AssertionFailure()
             << "pixel (" << int(pixel[0]) << ", " << int(pixel[1]) << ", " << int(pixel[2]) << ", " << int(pixel[3])
             << ") expected (" << r << ", " << g << ", " << b << ", " << a << ")";
    }
  }
  return ::testing::AssertionSuccess();
}
