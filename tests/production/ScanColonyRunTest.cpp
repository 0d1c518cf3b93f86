// The seed-change scene of the packed show data, played at 60 frames a second for three demo seeds:
// late in the scan, the colony's cells lie on the land of the continent map as the map is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "TimelineRunFixture.h"
#include "effects/fxBufferDisplay.h"
#include "production/fxVirusExpansion.h"

namespace {

constexpr int kW = 320;
constexpr int kH = 180;

class ScanColonyRun : public TimelineRunTest {
 protected:
  ScanColonyRun() : TimelineRunTest(kW, kH, true) {}
  void TearDown() override {
    TimelineRunTest::TearDown();
    DemoSeed = BaseSeed = kDemoBaseSeed;
  }
  static const uint8_t* At(const std::vector<uint8_t>& p, int x, int y) { return &p[(static_cast<size_t>(y) * kW + x) * 4]; }
};

// Where the colony is drawn (greener than the same frame without it) against where the map shows
// land (its warm land colour in the frame without the colony): cells that climb past the land's top
// or run past its coasts land over the sea, the routes and the stars.
TEST_F(ScanColonyRun, TheColonyLiesOnTheLandOfTheMap) {
  for (int32_t seed : {kDemoBaseSeed, 0x1A2B, 0xC0FFEE}) {
    SCOPED_TRACE(testing::Message() << "seed " << std::hex << seed);
    SetupForSeed(seed);
    ASSERT_TRUE(root.LoadSequence("seq/show/13_SeedChange.seq", true, true));
    root.Start();
    auto* colony = dynamic_cast<fxVirusExpansion*>(root.FindFxWithAttribute("ScanColony", "fxVirusExpansion"));
    ASSERT_NE(colony, nullptr);
    // Only the scan's picture with its map and colony: the routes, planet, stars and texts cost
    // most of a frame and stand elsewhere. Without the routes' copy over it, the scan's buffer is
    // cleared every frame instead.
    int kept = 0;
    for (const auto& track : root.tracks) {
      const std::string name = track->Name.value_or("");
      const bool keep = name.rfind("Scan ", 0) == 0 || name == "Map" || name == "Colony";
      for (SequenceItem& entry : track->items) {
        entry.enabled = keep;
        kept += keep ? 1 : 0;
      }
    }
    ASSERT_GE(kept, 5);
    auto* scan = dynamic_cast<fxBufferDisplay*>(root.FindFxWithAttribute("ScanView", "fxBufferDisplay"));
    ASSERT_NE(scan, nullptr);
    scan->settings.Clear = true;

    // Up to just before the colony starts in one step, then frame by frame to some way before the
    // shatter: the colony relaxes and grows a step a frame, as the show plays it.
    constexpr int kBefore = 230, kLate = 960;
    Frame(0.0f);
    Frame(kBefore / 60.0f);
    std::vector<uint8_t> with;
    for (int frame = kBefore + 1; frame <= kLate; ++frame) with = Frame(1.0f / 60.0f);
    ASSERT_GT(colony->cells.size(), 400u);
    colony->Enabled = false;
    const std::vector<uint8_t> without = Frame(0.0f);

    // The map stands in the picture's top-left quarter (rows counted from the bottom); the planet,
    // whose land may be as warm, to its right.
    const auto land = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= kW || y >= kH || x > kW * 3 / 10 || y < kH / 2) return false;
      const uint8_t* c = At(without, x, y);
      return c[0] > 60 && c[0] > c[2] + 20;
    };
    int onLand = 0, offLand = 0, landPixels = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        landPixels += land(x, y) ? 1 : 0;
        const uint8_t *a = At(with, x, y), *b = At(without, x, y);
        if (!(a[1] > b[1] + 40 && a[1] > a[0] + 20 && a[1] > a[2] + 20)) continue;
        // A sprite's rim may stand a pixel past the coast.
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) near = near || land(x + dx, y + dy);
        ++(near ? onLand : offLand);
      }
    std::printf("[ScanColony] seed %x: %d colony pixels on land, %d off it; %d land pixels\n", seed, onLand, offLand,
                landPixels);
    EXPECT_GT(landPixels, kW * kH / 100) << "no map drawn";
    EXPECT_GT(onLand, landPixels / 20) << "the colony hardly shows";
    EXPECT_LT(offLand * 10, onLand + offLand) << "a tenth of the colony or more lies off the land";
    root.Clear();
  }
}

}  // namespace
