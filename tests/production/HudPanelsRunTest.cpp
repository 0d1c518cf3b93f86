// The HUD panels timeline of the packed show data, loaded and played as the player does: the reads of its load are
// exactly the loading list that the data packer writes for it, and the picture holds the HUD mosaic around a window in
// which the horizon behind shows and the next item draws.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/DataArchive.h"
#include "effects/FxClassRegistry.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "production/DemoHooks.h"
#include "production/fxHuds.h"
#include "shaders/BuiltinShaders.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"
#include "LoadingListFixture.h"
#include "TimelineRunFixture.h"
#include "support/TestPaths.h"

namespace {

constexpr int kShotWidth = 320;
constexpr int kShotHeight = 180;

class HudPanelsRun : public TimelineRunTest {
 protected:
  HudPanelsRun() : TimelineRunTest(kShotWidth, kShotHeight, false) {}
  void SetUp() override {
    TimelineRunTest::SetUp();
    // As at the start of a process: no HUD set and no font yet.
    ReleaseHudShaderSets();
    ReleaseHudsFontTexture();
    // The class as the production's setup registers it (the rest of the setup is not needed here).
    if (!FxClassRegistry::Get().Find("fxHuds")) FxClassRegistry::Get().Register(fxHuds::InitClassDesc());
  }
  void TearDown() override {
    root.Clear();
    ReleaseHudShaderSets();
    ReleaseHudsFontTexture();
    TimelineRunTest::TearDown();
  }
  std::vector<uint8_t> Frame() { return TimelineRunTest::Frame(1.0f / 60.0f); }
};

TEST_F(HudPanelsRun, TheLoadReadsTheListedFilesAndThePanelsFrameTheWindow) {
  bool loaded = false;
  const std::vector<std::string> read = loading_list::LoadAndRecord(root, "seq/HudPanels.seq", loaded);
  ASSERT_TRUE(loaded);
  const std::vector<std::string> listed = loading_list::Built("huds");
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(loading_list::CountOf(listed, "DataFarvoyage/img/Shadertoy/Font1.png"), 1);
  EXPECT_EQ(read, listed);
  const auto programs = std::count_if(
      read.begin(), read.end(), [](const std::string& r) { return r.rfind("DataFarvoyage/mood/huds/Hud", 0) == 0; });
  EXPECT_GE(programs, 8);

  root.Start();
  std::vector<uint8_t> picture;
  for (int i = 0; i < 40; ++i) picture = Frame();  // past the fade-in
  if (const char* shot = std::getenv("NOCTURN_HUD_SHOT")) {
    // A look at the picture by hand: a PPM, top row first.
    if (FILE* f = std::fopen(shot, "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", kShotWidth, kShotHeight);
      for (int y = kShotHeight - 1; y >= 0; --y)
        for (int x = 0; x < kShotWidth; ++x) std::fwrite(&picture[(y * kShotWidth + x) * 4], 1, 3, f);
      std::fclose(f);
    }
  }

  // The window: cells (3, 2) to (13, 8) of 16 x 9. Outside it the panels' cyan and white lines
  // show; inside, the horizon behind and the grid image drawn by the next item into the window.
  auto at = [&](int x, int y) { return &picture[(static_cast<size_t>(y) * kShotWidth + x) * 4]; };
  int hudPixels = 0, outside = 0;
  for (int y = 0; y < kShotHeight; ++y)
    for (int x = 0; x < kShotWidth; ++x) {
      const bool inWindow = x >= 60 && x < 260 && y >= 40 && y < 160;
      if (inWindow) continue;
      ++outside;
      const uint8_t* p = at(x, y);
      if (p[1] > 60 && p[2] > 60 && p[0] < p[1]) ++hudPixels;
    }
  EXPECT_GT(hudPixels, outside / 20) << "the panels draw in the HUD colours";
  // The horizon's sky is purple and its sun warm: red over green somewhere in the window.
  int warm = 0;
  for (int y = 45; y < 155; ++y)
    for (int x = 65; x < 255; ++x) warm += at(x, y)[0] > at(x, y)[1] + 30 ? 1 : 0;
  EXPECT_GT(warm, 200) << "the horizon shows through the window";
}

}  // namespace
