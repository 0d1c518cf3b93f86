// The image shatter timeline of the packed show data, loaded and played as the player does: the
// reads of its load are the loading list that the data packer writes for it, the first frame shows
// the whole picture and, later, the grid behind shows between the flying pieces.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/DataArchive.h"
#include "effects/FxClassRegistry.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "model/Sequence.h"
#include "production/fxImageBreak.h"
#include "shaders/BuiltinShaders.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"
#include "LoadingListFixture.h"
#include "TimelineRunFixture.h"
#include "support/TestPaths.h"

namespace {

constexpr int kShotWidth = 256;
constexpr int kShotHeight = 144;

class ImageBreakRun : public TimelineRunTest {
 protected:
  ImageBreakRun() : TimelineRunTest(kShotWidth, kShotHeight, false) {}
  void SetUp() override {
    TimelineRunTest::SetUp();
    if (!FxClassRegistry::Get().Find("fxImageBreak")) FxClassRegistry::Get().Register(fxImageBreak::InitClassDesc());
  }
  std::vector<uint8_t> Frame() { return TimelineRunTest::Frame(1.0f / 60.0f); }
};

TEST_F(ImageBreakRun, TheLoadReadsTheListedFilesAndThePictureBreaks) {
  bool loaded = false;
  const std::vector<std::string> read = loading_list::LoadAndRecord(root, "seq/ImageBreak.seq", loaded);
  ASSERT_TRUE(loaded);
  const std::vector<std::string> listed = loading_list::Built("shatter");
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(read, listed);
  EXPECT_EQ(loading_list::CountOf(read, "DataFarvoyage/img/sunset.jpg"), 1);

  root.Start();
  const std::vector<uint8_t> first = Frame();
  Shot("NOCTURN_SHATTER_SHOT", first, "-start");
  std::vector<uint8_t> later;
  for (int i = 0; i < 150; ++i) later = Frame();
  Shot("NOCTURN_SHATTER_SHOT", later, "-later");

  // The grid behind is dark with thin cyan lines; the sunset has no dark pixel. At the start the
  // picture covers nearly all of the target (only the cells at the centre have begun to move);
  // later the grid shows where the middle of the picture flew apart.
  auto dark = [](const std::vector<uint8_t>& p) {
    int n = 0;
    for (size_t i = 0; i < p.size(); i += 4)
      if (p[i] + p[i + 1] + p[i + 2] < 120) ++n;
    return n;
  };
  const int pixels = kShotWidth * kShotHeight;
  EXPECT_LT(dark(first), pixels / 50);
  EXPECT_GT(dark(later), pixels / 5);
}

}  // namespace
