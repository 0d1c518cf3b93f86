// Helpers of the shader tests: an in-memory file reader for the preprocessor, and the GL fixture
// with a small offscreen target to draw into and read back.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/GlTestWindow.h"

// Files the in-memory reader serves, by data path; resolved names are "DataFarvoyage/" + path.
std::map<std::string, std::string>& MemoryFiles();
void ReadMemoryFile(const std::string& path, std::string& text, std::string& resolvedPath);
// The default vertex stage as shipped in the data folder of the source tree.
std::string ShippedDefaultVertexStage();

class ShaderGlTest : public GlTest {
 protected:
  static constexpr int kSize = 32;
  // One context for the whole process: the stage caches and the built-in singletons hold GL
  // objects that must stay valid from one suite to the next.
  static void TearDownTestSuite() {}
  void SetUp() override;
  void TearDown() override;

  // Clears the target to a colour.
  void Clear(float r, float g, float b, float a);
  // RGBA8 of the target pixel (x, y), bottom row 0.
  std::vector<uint8_t> Pixel(int x, int y);
  // A 2D texture from RGBA float texels (nearest sampling, clamped).
  uint32_t MakeTexture(int width, int height, const std::vector<float>& rgba, bool floatFormat = false);

  uint32_t fbo = 0;
  uint32_t colorTexture = 0;
  uint32_t depthStencil = 0;
  std::vector<uint32_t> textures;
};

// Expects a pixel to match within a tolerance of 2 per channel.
::testing::AssertionResult PixelNear(const std::vector<uint8_t>& pixel, int r, int g, int b, int a);
