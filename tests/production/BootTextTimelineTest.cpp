// The boot text timeline of the show's data, loaded from the archive the build packs with the
// production's own setup: the files its load reads are exactly those the packing script lists for
// it, and played frame by frame the terminal types its text over its panel.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "EffectDrawFixture.h"
#include "core/DataArchive.h"
#include "display/DisplayBase.h"
#include "effects/FxClassRegistry.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "model/Variable.h"
#include "production/DemoHooks.h"
#include "production/SetupDemo.h"
#include "support/ArchiveFixture.h"
#include "LoadingListFixture.h"
#include "TimelineRunFixture.h"
#include "support/TestPaths.h"

namespace {

class BootTextTimeline : public TimelineRunTest {
 protected:
  static constexpr int kW = 320;
  static constexpr int kH = 180;
  BootTextTimeline() : TimelineRunTest(kW, kH, true) {}

  // One frame of the timeline a tenth of a second on.
  std::vector<uint8_t> Frame() { return TimelineRunTest::Frame(0.1f); }
  static const uint8_t* At(const std::vector<uint8_t>& p, int x, int rowFromTop) {
    return &p[(static_cast<size_t>(kH - 1 - rowFromTop) * kW + x) * 4];
  }
  // Pixels of the text's pale green, well above the dark green panel.
  static int TextPixels(const std::vector<uint8_t>& p) {
    int n = 0;
    for (size_t i = 0; i < p.size(); i += 4) n += (p[i + 1] > 120 && p[i + 1] > p[i + 2] + 20) ? 1 : 0;
    return n;
  }
};

TEST_F(BootTextTimeline, LoadReadsWhatTheListSaysAndTheTerminalTypes) {
  bool loaded = false;
  const std::vector<std::string> read = loading_list::LoadAndRecord(root, "seq/BootText.seq", loaded);
  ASSERT_TRUE(loaded);
  const std::vector<std::string> listed = loading_list::Built("boot");
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(read, listed);
  // The text file once, by the item that names none; the card item reads its variable instead.
  EXPECT_EQ(loading_list::CountOf(read, "DataFarvoyage/txt/BootSequenceScreen.txt"), 1);

  root.Start();
  std::vector<int> typed;
  std::vector<uint8_t> picture;
  for (int frame = 0; frame < 100; ++frame) {
    picture = Frame();
    if (frame == 1 || frame == 10 || frame == 40 || frame == 99) typed.push_back(TextPixels(picture));
  }
  if (const char* shot = std::getenv("NOCTURN_BOOT_SHOT")) {
    // A look at the picture by hand: a PPM, top row first.
    if (FILE* f = std::fopen(shot, "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", kW, kH);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) std::fwrite(At(picture, x, y), 1, 3, f);
      std::fclose(f);
    }
  }
  // The terminal types on: more text at every look.
  ASSERT_EQ(typed.size(), 4u);
  EXPECT_GT(typed[0], 0);
  for (size_t i = 1; i < typed.size(); ++i) EXPECT_GT(typed[i], typed[i - 1]) << i;
  // The panel is drawn behind it (dark green at its lower right corner, where no text goes) and
  // not outside it.
  const uint8_t* panel = At(picture, static_cast<int>(kW * 0.93f), static_cast<int>(kH * 0.88f));
  EXPECT_GT(panel[1], panel[0]);
  EXPECT_LT(panel[1], 60);
  const uint8_t* outside = At(picture, 2, 2);
  EXPECT_LT(outside[1], 8);
}

}  // namespace
