// The seed-name timeline of the show's data, loaded from the archive the build packs with the
// production's own setup: the files its load reads are exactly those the packing script lists for
// it, an image item shows the names' buffer on the main render buffer, and the seed keys' step
// changes the names there.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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
#include "production/fxBufferSeedNames.h"
#include "support/ArchiveFixture.h"
#include "LoadingListFixture.h"
#include "TimelineRunFixture.h"
#include "support/TestPaths.h"

namespace {

class SeedNamesTimeline : public TimelineRunTest {
 protected:
  static constexpr int kW = 128;
  static constexpr int kH = 72;
  SeedNamesTimeline() : TimelineRunTest(kW, kH, true) {}

  void SetUp() override {
    fxBufferSeedNames::ReleaseSyllables();
    TimelineRunTest::SetUp();
  }
  void TearDown() override {
    TimelineRunTest::TearDown();
    fxBufferSeedNames::ReleaseSyllables();
  }
  std::vector<uint8_t> Frame() { return TimelineRunTest::Frame(1.0f / 60.0f); }
  // Pixels of the names' warm colour (red well above blue), unlike the bluish background and grey bands.
  static int NamePixels(const std::vector<uint8_t>& p) {
    int n = 0;
    for (size_t i = 0; i < p.size(); i += 4) n += (p[i] > 120 && p[i] > p[i + 2] + 40) ? 1 : 0;
    return n;
  }
};

TEST_F(SeedNamesTimeline, LoadReadsWhatTheListSaysAndTheImageShowsTheNames) {
  bool loaded = false;
  const std::vector<std::string> read = loading_list::LoadAndRecord(root, "seq/SeedNames.seq", loaded);
  ASSERT_TRUE(loaded);
  const std::vector<std::string> listed = loading_list::Built("names");
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(read, listed);
  // The syllables once, the font the item names (the default serif face is not shipped).
  EXPECT_EQ(loading_list::CountOf(read, "DataFarvoyage/font/common-syllables.txt"), 1);
  EXPECT_EQ(loading_list::CountOf(read, "DataFarvoyage/Font/Retronoid.ttf"), 1);

  root.Start();
  const std::vector<uint8_t> first = Frame();
  EXPECT_GT(NamePixels(first), 40);
  EXPECT_EQ(Frame(), first) << "an unchanged seed shows the same names";
  SeedManager::NextSeed();
  const std::vector<uint8_t> stepped = Frame();
  EXPECT_GT(NamePixels(stepped), 40);
  EXPECT_NE(stepped, first);
  SeedManager::PreviousSeed();
  EXPECT_EQ(Frame(), first);
}

}  // namespace
