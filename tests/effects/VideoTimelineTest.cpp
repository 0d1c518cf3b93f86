// The show's own videos played by a timeline item: the four files of data video/ packed into an
// archive, an fxBufferVideo item naming them, a few frames of play, and every cell of the
// uploaded atlas texture holding a picture.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/DataArchive.h"
#include "effects/FxClassRegistry.h"
#include "effects/fxBufferVideo.h"
#include "gpu/RenderBuffer.h"
#include "model/Sequence.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"
#include "support/TestPaths.h"

namespace {

// The GL context from GlTest is needed because the effect uploads its atlas and renders into a
// framebuffer.
class VideoTimelineTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // This is called before the sequence is loaded, because the sequence's FX entry names its
    // class as "fxBufferVideo".
    FxClassRegistry::Get();
    FramesPerSecond = 60.0f;
    target.width = target.height = kWidth;
    // Current points at a fixture member, so TearDown clears it again to leave no pointer to a
    // destroyed object.
    RenderBuffer::Current = &target;
  }
  void TearDown() override {
    // The sequence is cleared before the fixture's target goes away.
    sequence.Clear();
    RenderBuffer::Current = nullptr;
  }
  RenderBuffer target;
  Sequence sequence{1};
};

TEST_F(VideoTimelineTest, FourOfTheShowsVideosReachTheAtlasTexture) {
  const char* names[] = {"radar", "wireframe", "noise", "logo"};
  ScratchDir scratch;
  for (const char* name : names) {
    std::ifstream in(SourceDir() + "/data/DataFarvoyage/video/" + name + ".bpg", std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Files sit under pack/Data/, so inside the archive they are found as video/<name>.bpg
    // relative to the Data root.
    scratch.Write(std::string("pack/Data/video/") + name + ".bpg", bytes);
  }
  std::string properties = R"("Name": "Screens", "MaxWidth": 128, "MaxHeight": 128, "Videos.size": 4)";
  // Each C++ "\\\\" becomes one JSON escape, which is one backslash. Each File value therefore
  // reads .\video\<name>.bpg.
  for (int i = 0; i < 4; ++i)
    properties += ", \"Videos[" + std::to_string(i) + "].File\": \".\\\\video\\\\" + names[i] + ".bpg\"";
  // One track with one item spanning frames 0 to 600, which is ten seconds at 60 fps, so the item
  // is live throughout.
  scratch.Write("pack/Data/seq/videos.seq", R"({"Tracks": [{"Items": [{"FrameStart": 0, "FrameEnd": 600,
      "FX": {"Class": "fxBufferVideo", "Properties": {)" +
                                                properties + "}}}]}]}");
  ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/videos.sts", kDataArchivePassword));
  DataArchiveScope archiveScope;
  // The archive is entered only while loading; the decoders already hold their files afterwards,
  // which the test checks on the next lines.
  archiveScope.Enter("Data", "./videos.sts", scratch.path());
  ASSERT_TRUE(sequence.LoadSequence("seq/videos.seq", true, true));
  archiveScope.Leave();

  auto* fx = static_cast<fxBufferVideo*>(sequence.FindFx("Screens"));
  ASSERT_NE(fx, nullptr);
  ASSERT_EQ(fx->VideoCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_NE(fx->Slot(i).decoder, nullptr) << names[i];
  sequence.Start();
  // 20 updates of 1/60 s give a third of a second of play.
  for (int frame = 0; frame < 20; ++frame) sequence.Update(1.0f / 60.0f);
  ASSERT_GT(fx->UpdateCount(), 0u);

  RenderBuffer* buffer = fx->GetRenderBuffer();
  ASSERT_NE(buffer->framebuffer, nullptr);
  EXPECT_EQ(buffer->name, "Screens");
  glBindFramebuffer(GL_READ_FRAMEBUFFER, buffer->framebuffer->GetFramebufferObject(0));
  // The four videos sit side by side in cells of 128 by 128, so the read covers 4 * 128 = 512
  // columns.
  const std::vector<uint8_t> pixels = ReadPixels(0, 0, 512, 128);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  for (int cell = 0; cell < 4; ++cell) {
    int lit = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = cell * 128; x < cell * 128 + 128; ++x) {
        const uint8_t* p = &pixels[(size_t(y) * 512 + x) * 4];
        // A pixel counts as lit when R + G + B exceeds 150. A cell needs more than 200 of its
        // 16384 pixels lit.
        lit += (p[0] + p[1] + p[2] > 150) ? 1 : 0;
      }
    EXPECT_GT(lit, 200) << names[cell];
  }
}

}  // namespace
