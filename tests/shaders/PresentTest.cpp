// The end of a frame puts "Default" into the window: where no scaling is needed the picture must
// reach the window pixel for pixel, exactly as the copy shader would draw it, overlay lines and
// letterbox bars included.
#include <gtest/gtest.h>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "ShaderTestSupport.h"
#include "gpu/Framebuffer.h"
#include "gpu/RenderBuffer.h"
#include "gpu/RenderBufferSeams.h"
#include "shaders/BuiltinShaders.h"

namespace {
class PresentTest : public ShaderGlTest {
 protected:
  void SetUp() override {
    ShaderGlTest::SetUp();
    if (!CopyColorShader.HasProgram()) InitBuiltinShaders();
    // An overlay line stands in for the text: a bar of the line's colour at its place.
    OverlayText overlay;
    overlay.drawLine = [](float x, float y, uint32_t abgr, const char*, int32_t, int32_t height) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(static_cast<int>(x), height - static_cast<int>(y), 20, 3);
      glClearColor((abgr & 0xFF) / 255.0f, ((abgr >> 8) & 0xFF) / 255.0f, ((abgr >> 16) & 0xFF) / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
      return true;
    };
    SetOverlayText(overlay);
  }
  void TearDown() override {
    SetOverlayText(OverlayText());
    RenderBuffer::Current = nullptr;
    MainRenderBuffer.Destroy();
    ShaderGlTest::TearDown();
  }
  static std::vector<uint8_t> Window() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    return ReadPixels(0, 0, kWidth, kHeight);
  }
};
}  // namespace

TEST_F(PresentTest, DefaultAtTheLetterboxSizeReachesTheWindowPixelForPixel) {
  struct Case {
    const char* what;
    int width, height;
    FrameWindowRects rects;
  };
  const Case cases[] = {
      {"the whole window", kWidth, kHeight, {0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight}},
      {"letterboxed", kWidth, kHeight / 2, {0, 0, kWidth, kHeight, 0, kHeight / 4, kWidth, kHeight / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainRenderBuffer.Create("Default", c.width, c.height, 0x1, 0x40000407);
    SetFrameWindowRects(c.rects);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 1, 1);  // stale blue: the bars must come out black
    glClear(GL_COLOR_BUFFER_BIT);

    BeginFrame(1.0, 0.016f, false);
    // A picture with a different colour in every 4 x 4 cell.
    glEnable(GL_SCISSOR_TEST);
    for (int y = 0; y < c.height; y += 4) {
      for (int x = 0; x < c.width; x += 4) {
        glScissor(x, y, 4, 4);
        glClearColor((x * 37 % 256) / 255.0f, (y * 53 % 256) / 255.0f, ((x + y) * 11 % 256) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
      }
    }
    glDisable(GL_SCISSOR_TEST);
    EndFrame(0x3);  // both overlay lines
    const std::vector<uint8_t> presented = Window();

    // What "Default" holds after the overlay.
    std::vector<uint8_t> picture(static_cast<size_t>(c.width) * c.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(MainRenderBuffer.GetColorTexture(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      static_cast<GLsizei>(picture.size()), picture.data());
    // The copy shader's picture of the same frame, drawn over the letterbox.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(c.rects.letterboxX, c.rects.letterboxY, c.rects.letterboxWidth, c.rects.letterboxHeight);
    ASSERT_TRUE(GetCopyColorDrawer()(MainRenderBuffer.GetColorTexture(), glm::vec2(1.0f), glm::vec4(1.0f)));
    const std::vector<uint8_t> shaderCopy = Window();

    EXPECT_EQ(presented, shaderCopy);
    int mismatches = 0, barFaults = 0, overlayPixels = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = &presented[(static_cast<size_t>(y) * kWidth + x) * 4];
        const int px = x - c.rects.letterboxX, py = y - c.rects.letterboxY;
        if (px < 0 || py < 0 || px >= c.width || py >= c.height) {
          barFaults += p[0] + p[1] + p[2] != 0;
          continue;
        }
        const uint8_t* q = &picture[(static_cast<size_t>(py) * c.width + px) * 4];
        mismatches += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
        overlayPixels += q[0] == 0 && q[1] == 255 && q[2] == 0;  // the resolution line is green
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(barFaults, 0);
    EXPECT_GT(overlayPixels, 0) << "the overlay lines were drawn into the picture";
  }
}
