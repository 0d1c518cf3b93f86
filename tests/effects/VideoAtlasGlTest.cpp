// The atlas upload read back from the GL textures: each update writes one of the two render
// buffers, the effect's current buffer is the other one (last update's atlas), and the buffer it
// answers as its own is the last one written. Also a real BPG animation through the effect.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "FakeVideoDecoder.h"
#include "effects/fxBufferVideo.h"
#include "support/GlTestWindow.h"
#include "support/TestPaths.h"

namespace {

class VideoAtlasGlTest : public GlTest {
 protected:
  void TearDown() override { UninstallFakeVideoSource(); }
  // RGBA8 pixels of a render buffer's colour texture, bottom row first.
  static std::vector<uint8_t> ReadBuffer(RenderBuffer& buffer) {
    EXPECT_NE(buffer.framebuffer, nullptr);
    if (!buffer.framebuffer) return {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, buffer.framebuffer->GetFramebufferObject(0));
    std::vector<uint8_t> pixels = ReadPixels(0, 0, buffer.width, buffer.height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
  }
  static std::vector<uint8_t> AtlasCopy(const fxBufferVideo& fx) {
    return std::vector<uint8_t>(fx.Atlas(), fx.Atlas() + size_t(fx.AtlasWidth()) * fx.MaxHeight * 4);
  }
};

TEST_F(VideoAtlasGlTest, UpdatesAlternateBetweenTheTwoBuffers) {
  InstallFakeVideoSource();
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  fx.MaxWidth = 32;
  fx.MaxHeight = 24;
  fx.ScaleTime = 1.0f;
  fx.videoCount = 2;
  fx.Videos[0].file = FakeVideo(30, 20, 6, 1, 10, 1);
  fx.Videos[1].file = FakeVideo(9, 7, 6, 1, 10, 2);
  fx.OnStartDemo();
  ASSERT_EQ(fx.Buffer(0).width, 64);
  ASSERT_EQ(fx.Buffer(0).height, 24);
  // Something else left odd unpack state behind; the upload must not depend on it.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);

  fx.delta = 0.0f;
  fx.OnUpdate();  // update 0 writes buffer 0
  const std::vector<uint8_t> first = AtlasCopy(fx);
  EXPECT_EQ(fx.renderBuffer, &fx.Buffer(1));
  EXPECT_EQ(fx.GetRenderBuffer(), &fx.Buffer(0));
  EXPECT_EQ(ReadBuffer(fx.Buffer(0)), first);

  fx.delta = 0.2f;  // two steps: the next frame
  fx.OnUpdate();    // update 1 writes buffer 1
  const std::vector<uint8_t> second = AtlasCopy(fx);
  ASSERT_NE(second, first);
  EXPECT_EQ(fx.renderBuffer, &fx.Buffer(0)) << "readers see the previous update's atlas";
  EXPECT_EQ(fx.GetRenderBuffer(), &fx.Buffer(1));
  EXPECT_EQ(ReadBuffer(fx.Buffer(1)), second);
  EXPECT_EQ(ReadBuffer(fx.Buffer(0)), first) << "the buffer being read is not written";

  // Picture placement as the texture sees it: frame 1 of video 0 at its top-left pixel.
  const std::vector<uint8_t> tex = ReadBuffer(fx.Buffer(1));
  const uint8_t* topLeft = &tex[(size_t(24 - 2 - 1) * 64 + 1) * 4];
  EXPECT_EQ(topLeft[0], 2);
  EXPECT_EQ(topLeft[1], 1);
  EXPECT_EQ(topLeft[2], 0);
  fx.OnEndDemo();
  EXPECT_EQ(fx.Buffer(0).framebuffer, nullptr);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

std::vector<uint8_t> ReadRefFile(const std::string& path) {
  std::ifstream in(SourceDir() + "/tests/bpg/ref/" + path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(VideoAtlasGlTest, RealBpgAnimationReachesTheTexture) {
  SetVideoSource(VideoSource{&ReadRefFile, nullptr});
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  fx.MaxWidth = 64;
  fx.MaxHeight = 48;
  fx.ScaleTime = 1.0f;
  fx.videoCount = 1;
  fx.Videos[0].file = "p14_anim5_64x48.bpg";  // red, green, blue, yellow, magenta
  fx.OnStartDemo();
  fx.delta = 0.0f;
  fx.OnUpdate();
  std::vector<uint8_t> tex = ReadBuffer(*fx.GetRenderBuffer());
  ASSERT_EQ(tex.size(), size_t(64) * 48 * 4);
  EXPECT_GE(tex[(24 * 64 + 32) * 4 + 0], 250);
  EXPECT_LE(tex[(24 * 64 + 32) * 4 + 1], 5);
  // The first frame lasts 10 periods of 1/100 s; two steps later the second frame shows.
  fx.delta = 0.2f;
  fx.OnUpdate();
  tex = ReadBuffer(*fx.GetRenderBuffer());
  EXPECT_LE(tex[(24 * 64 + 32) * 4 + 0], 5);
  EXPECT_GE(tex[(24 * 64 + 32) * 4 + 1], 250);
  fx.OnEndDemo();
}

}  // namespace
