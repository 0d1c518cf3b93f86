// The video atlas: placement and cell sizes, the schedule (most overdue first, steps, timers,
// ScaleTime, wall clock), StartFrame skips, stills, loops, Enabled, the limits, ReInit and two
// effects on one pool; with the pool and on the main thread. Decoding is faked (see
// FakeVideoDecoder.h); GL is real because the effect creates its render buffers.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "FakeVideoDecoder.h"
#include "core/LogConsole.h"
#include "effects/FxClassRegistry.h"
#include "effects/fxBufferVideo.h"
#include "support/GlTestWindow.h"

namespace {

class VideoAtlasTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    InstallFakeVideoSource();
    fxBufferVideo::SetClock(nullptr);
  }
  void TearDown() override {
    UninstallFakeVideoSource();
    fxBufferVideo::SetClock(nullptr);
  }
  static void SetVideos(fxBufferVideo& fx, const std::vector<std::string>& files) {
    fx.videoCount = static_cast<int32_t>(files.size());
    for (size_t i = 0; i < files.size() && i < 16; ++i) fx.Videos[i].file = files[i];
  }
  // The atlas pixel at column x of row y (row 0 is the bottom row).
  static const uint8_t* Pixel(const fxBufferVideo& fx, int x, int y) {
    return fx.Atlas() + (size_t(y) * fx.AtlasWidth() + x) * 4;
  }
  // Frame shown at a pixel: 0 for black, else the fake's frame index + 1.
  static int FrameAt(const fxBufferVideo& fx, int x, int y) { return Pixel(fx, x, y)[0]; }
  static bool IsBlack(const fxBufferVideo& fx, int x, int y) {
    const uint8_t* p = Pixel(fx, x, y);
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
  }
  static size_t LogSize() { return CopyLogText(GetLog()).size(); }
  static std::string LogSince(size_t from) { return CopyLogText(GetLog()).substr(from); }
};

// Each case runs with the pool and on the main thread.
class VideoAtlasModeTest : public VideoAtlasTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VideoAtlasModeTest, AutoAdjustSizeGrowsCellsAndCentresEachPicture) {
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  fx.Name = "Atlas";
  fx.MultiThreaded = GetParam();
  fx.AutoAdjustSize = true;
  SetVideos(fx, {FakeVideo(320, 180, 1, 0, 1, 1), FakeVideo(256, 200, 1, 0, 1, 2), FakeVideo(100, 100, 1, 0, 1, 3)});
  fx.OnStartDemo();
  EXPECT_EQ(fx.MaxWidth, 320);
  EXPECT_EQ(fx.MaxHeight, 200);
  EXPECT_EQ(fx.AtlasWidth(), 960);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(fx.Atlas()) % 256, 0u);
  fx.AdvanceVideos(0.0f);
  struct Probe {
    int x, y;
    int tag;  // 0: black
    int pictureRow;
  };
  const Probe probes[] = {
      // 100x100 in the third cell: top row at atlas row 149, left column 750, rows written downward.
      {750, 149, 3, 0},
      {849, 149, 3, 0},
      {750, 50, 3, 99},
      {849, 50, 3, 99},
      {749, 149, 0, 0},
      {850, 149, 0, 0},
      {750, 150, 0, 0},
      {750, 49, 0, 0},
      // 320x180 fills the first cell's width, 10 rows free above and below.
      {0, 189, 1, 0},
      {319, 10, 1, 179},
      {0, 190, 0, 0},
      {0, 9, 0, 0},
      // 256x200 is centred horizontally: columns 352 to 607.
      {352, 199, 2, 0},
      {607, 0, 2, 199},
      {351, 199, 0, 0},
      {608, 0, 0, 0},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    if (p.tag == 0) {
      EXPECT_TRUE(IsBlack(fx, p.x, p.y));
      continue;
    }
    const uint8_t* px = Pixel(fx, p.x, p.y);
    EXPECT_EQ(px[0], 1);
    EXPECT_EQ(px[1], p.tag);
    EXPECT_EQ(px[2], p.pictureRow);
    EXPECT_EQ(px[3], 255);
  }
  fx.OnEndDemo();
}

TEST_P(VideoAtlasModeTest, StartFrameSkipsWriteTheFramesBeforeIt) {
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  fx.MultiThreaded = GetParam();
  SetVideos(fx, {FakeVideo(16, 16, 30, 1, 10, 7)});
  fx.Videos[0].startFrame = 10;
  fx.OnStartDemo();
  fx.WaitForWorkers();
  EXPECT_EQ(FakeCounts(7).starts, 10) << "frames 0 to 9";
  EXPECT_EQ(FrameAt(fx, 120, 100), 10);
  fx.AdvanceVideos(0.0f);  // due at once: one step
  EXPECT_EQ(FrameAt(fx, 120, 100), 11) << "the next step writes frame 10";
  fx.OnEndDemo();
}

TEST_P(VideoAtlasModeTest, AtMostEightVideosAdvancePerUpdateMostOverdueFirst) {
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  fx.MultiThreaded = GetParam();
  fx.MaxWidth = fx.MaxHeight = 16;
  std::vector<std::string> files;
  for (int i = 0; i < 10; ++i) files.push_back(FakeVideo(16, 16, 4, 1, 10, 20 + i));
  SetVideos(fx, files);
  fx.OnStartDemo();
  // Equal timers: the lowest indices win.
  fx.AdvanceVideos(0.0f);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(FrameAt(fx, i * 16 + 8, 8), i < 8 ? 1 : 0) << i;
  // Now the higher the index the more overdue: videos 2 to 9 take this update.
  for (int i = 0; i < 10; ++i) fx.slots[i].timer = -0.001f * float(i);
  const int before0 = FakeCounts(20).starts, before1 = FakeCounts(21).starts;
  fx.AdvanceVideos(0.0f);
  EXPECT_EQ(FakeCounts(20).starts, before0);
  EXPECT_EQ(FakeCounts(21).starts, before1);
  EXPECT_EQ(FrameAt(fx, 8 * 16 + 8, 8), 1) << "first picture of video 8";
  EXPECT_EQ(FrameAt(fx, 9 * 16 + 8, 8), 1);
  fx.OnEndDemo();
}

TEST_P(VideoAtlasModeTest, StillPictureIsDecodedOnceAndRedrawnOnlyWhenSwitchedOn) {
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  fx.MultiThreaded = GetParam();
  SetVideos(fx, {FakeVideo(32, 32, 1, 0, 1, 9)});
  fx.OnStartDemo();
  for (int i = 0; i < 30; ++i) fx.AdvanceVideos(1.0f);
  EXPECT_EQ(FakeCounts(9).starts, 1);
  EXPECT_EQ(FakeCounts(9).decodes, 1);
  EXPECT_TRUE(std::isinf(fx.Slot(0).timer));
  EXPECT_EQ(FrameAt(fx, 128, 100), 1);
  // Switched off it is cleared once, switched on it is drawn again.
  fx.Videos[0].enabled = false;
  fx.AdvanceVideos(1.0f);
  EXPECT_TRUE(IsBlack(fx, 128, 100));
  fx.AdvanceVideos(1.0f);
  fx.Videos[0].enabled = true;
  fx.AdvanceVideos(1.0f);
  EXPECT_EQ(FrameAt(fx, 128, 100), 1);
  EXPECT_EQ(FakeCounts(9).starts, 2);
  for (int i = 0; i < 10; ++i) fx.AdvanceVideos(1.0f);
  EXPECT_EQ(FakeCounts(9).starts, 2);
  fx.OnEndDemo();
}

TEST_P(VideoAtlasModeTest, AnimationPlaysToItsLastFrameAndStartsOver) {
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  fx.MultiThreaded = GetParam();
  fx.ScaleTime = 1.0f;
  SetVideos(fx, {FakeVideo(16, 16, 3, 1, 10, 11)});
  fx.OnStartDemo();
  // One step per update: start a frame, then find it done; the step after the last frame restarts.
  std::vector<int> shown;
  fx.AdvanceVideos(0.0f);
  shown.push_back(FrameAt(fx, 128, 100));
  for (int i = 0; i < 8; ++i) {
    fx.AdvanceVideos(0.1f);
    shown.push_back(FrameAt(fx, 128, 100));
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 2, 2, 3, 3, 3, 1, 1}));
  EXPECT_EQ(FakeCounts(11).decodes, 2);
  fx.OnEndDemo();
}

TEST_P(VideoAtlasModeTest, DisabledEntryShowsBlackAndResumesWhereItStood) {
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  fx.MultiThreaded = GetParam();
  fx.ScaleTime = 1.0f;
  SetVideos(fx, {FakeVideo(16, 16, 5, 1, 10, 12)});
  fx.OnStartDemo();
  fx.AdvanceVideos(0.0f);
  EXPECT_EQ(FrameAt(fx, 128, 100), 1);
  fx.Videos[0].enabled = false;
  fx.AdvanceVideos(0.1f);
  EXPECT_TRUE(IsBlack(fx, 128, 100));
  EXPECT_TRUE(IsBlack(fx, 120, 92)) << "the whole picture rectangle";
  fx.Videos[0].enabled = true;
  fx.AdvanceVideos(0.1f);  // the step finds frame 0 done
  fx.AdvanceVideos(0.1f);
  EXPECT_EQ(FrameAt(fx, 128, 100), 2) << "frame 1, not a restart";
  fx.OnEndDemo();
}

INSTANTIATE_TEST_SUITE_P(Modes, VideoAtlasModeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Pool" : "MainThread"; });

TEST_F(VideoAtlasTest, DefaultCellsDisableTooLargeAndUndecodableVideos) {
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  fx.Name = "Atlas";
  const std::string big = FakeVideo(320, 180, 1, 0, 1, 1);
  SetVideos(fx, {big, FakeVideo(256, 200, 1, 0, 1, 2), FakeVideo(100, 100, 1, 0, 1, 3), "missing", "not a video"});
  const size_t logStart = LogSize();
  fx.OnStartDemo();
  const std::string log = LogSince(logStart);
  EXPECT_NE(log.find("[Atlas] Video " + big + " disabled, size 320x180 too high (max 256x200)\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("[Atlas] Video missing disabled, decoding failed\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[Atlas] Video not a video disabled, decoding failed\n"), std::string::npos) << log;
  EXPECT_EQ(fx.AtlasWidth(), 5 * 256);
  fx.AdvanceVideos(0.0f);
  for (int y = 0; y < 200; y += 9) {
    EXPECT_TRUE(IsBlack(fx, 128, y));
    EXPECT_TRUE(IsBlack(fx, 3 * 256 + 128, y));
    EXPECT_TRUE(IsBlack(fx, 4 * 256 + 128, y));
  }
  // The 100x100 picture in the default third cell: left column 590, top row 149.
  EXPECT_EQ(Pixel(fx, 590, 149)[1], 3);
  EXPECT_TRUE(IsBlack(fx, 589, 149));
  fx.OnEndDemo();
}

TEST_F(VideoAtlasTest, TimersStepsScaleTimeAndBackwardSteps) {
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  fx.ScaleTime = 1.0f;
  SetVideos(fx, {FakeVideo(16, 16, 50, 1, 10, 13)});
  fx.OnStartDemo();
  fx.AdvanceVideos(0.0f);
  EXPECT_FLOAT_EQ(fx.Slot(0).timer, 0.1f);
  // 0.25 s overdue at 0.1 s a frame: 3 steps, and the remainder carries into the timer.
  fx.AdvanceVideos(0.35f);
  EXPECT_NEAR(fx.Slot(0).timer, 0.05f, 1e-5f);
  EXPECT_EQ(FrameAt(fx, 128, 100), 2);
  // Steps are capped at 5, however late the video is.
  fx.AdvanceVideos(10.0f);
  EXPECT_EQ(FakeCounts(13).starts, 2 + 3);
  // A backward step (a seek) does not move the timers; ScaleTime 0 freezes every video.
  const float timer = fx.Slot(0).timer;
  fx.AdvanceVideos(-3.0f);
  EXPECT_EQ(fx.Slot(0).timer, timer);
  fx.ScaleTime = 0.0f;
  const int starts = FakeCounts(13).starts;
  for (int i = 0; i < 20; ++i) fx.AdvanceVideos(1.0f);
  EXPECT_EQ(fx.Slot(0).timer, timer);
  EXPECT_EQ(FakeCounts(13).starts, starts);
  fx.OnEndDemo();
}

double FixedClock() { return 100.0; }

TEST_F(VideoAtlasTest, SystemTimeMeasuresTheFirstUpdateFromMinusOne) {
  fxBufferVideo::SetClock(&FixedClock);
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  fx.SystemTime = true;
  SetVideos(fx, {FakeVideo(16, 16, 50, 1, 10, 14)});
  fx.OnStartDemo();
  fx.AdvanceVideos(0.0f);  // 101 s late: the maximum of 5 steps, three frame starts
  EXPECT_EQ(FakeCounts(14).starts, 3);
  EXPECT_EQ(fx.lastSystemTime, 100.0f);
  fx.AdvanceVideos(0.0f);  // the clock stood still: nothing due
  EXPECT_EQ(FakeCounts(14).starts, 3);
  fx.OnEndDemo();
}

TEST_F(VideoAtlasTest, CountAboveSixteenIsLimitedAndAnEmptyListUploadsNothing) {
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  fx.MaxWidth = fx.MaxHeight = 16;
  std::vector<std::string> files;
  for (int i = 0; i < 16; ++i) files.push_back(FakeVideo(8, 8, 2, 1, 10, 40 + i));
  SetVideos(fx, files);
  fx.videoCount = 40;
  fx.OnStartDemo();
  EXPECT_EQ(fx.VideoCount(), 16);
  EXPECT_EQ(fx.AtlasWidth(), 256);
  fx.OnUpdate();
  fx.OnUpdate();
  EXPECT_EQ(FrameAt(fx, 15 * 16 + 8, 8), 1);
  fx.OnEndDemo();

  fxBufferVideo empty(fxBufferVideo::GetClassDesc());
  empty.OnStartDemo();
  EXPECT_EQ(empty.AtlasWidth(), 0);
  EXPECT_EQ(empty.Buffer(0).framebuffer, nullptr);
  empty.OnUpdate();
  empty.OnUpdate();
  EXPECT_NE(empty.GetRenderBuffer(), nullptr);
  empty.OnEndDemo();
}

TEST_F(VideoAtlasTest, SizeChangeDrainsAndReInitReopensTheDecoders) {
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  FxClassRegistry::Get();  // declares the properties once
  SetVideos(fx, {FakeVideo(16, 16, 4, 1, 10, 15)});
  fx.Videos[0].startFrame = 2;
  fx.OnStartDemo();
  ParamDesc* maxWidth = fxBufferVideo::GetClassDesc()->FindParam("MaxWidth");
  ASSERT_NE(maxWidth, nullptr);
  fx.OnPropertyChanged(maxWidth);
  EXPECT_FALSE(fx.ready);
  EXPECT_TRUE(fx.reInitRequest);
  EXPECT_FALSE(fx.Slot(0).inList.load()) << "drained";
  fx.OnUpdate();  // not ready: nothing
  EXPECT_EQ(fx.UpdateCount(), 0u);
  fx.OnEndDemo();
  fx.OnStartDemo();
  EXPECT_EQ(FakeCounts(15).decodes, 2);
  fx.OnEndDemo();
}

TEST_F(VideoAtlasTest, TwoEffectsShareThePoolUntilTheLastOneEnds) {
  fxBufferVideo a(fxBufferVideo::GetClassDesc()), b(fxBufferVideo::GetClassDesc());
  a.ScaleTime = b.ScaleTime = 1.0f;
  SetVideos(a, {FakeVideo(16, 16, 8, 1, 10, 60)});
  SetVideos(b, {FakeVideo(16, 16, 8, 1, 10, 61)});
  a.OnStartDemo();
  b.OnStartDemo();
  EXPECT_EQ(VideoPool::UserCount(), 2);
  a.OnEndDemo();
  EXPECT_TRUE(VideoPool::IsRunning()) << "the other effect still plays";
  b.AdvanceVideos(0.0f);
  b.AdvanceVideos(0.1f);
  b.AdvanceVideos(0.1f);
  EXPECT_EQ(FrameAt(b, 128, 100), 2) << "its posts were taken";
  b.OnEndDemo();
  EXPECT_FALSE(VideoPool::IsRunning());
  // A restarted pool takes the start's skips at once.
  a.Videos[0].startFrame = 3;
  a.OnStartDemo();
  a.WaitForWorkers();
  EXPECT_EQ(FrameAt(a, 128, 100), 3);
  a.OnEndDemo();
}

TEST_F(VideoAtlasTest, DumpWritesTheAtlasAsItIsStored) {
  fxBufferVideo fx(fxBufferVideo::GetClassDesc());
  fx.MaxWidth = 20;
  fx.MaxHeight = 10;
  SetVideos(fx, {FakeVideo(20, 10, 2, 1, 10, 70), FakeVideo(4, 2, 2, 1, 10, 71)});
  fx.OnStartDemo();
  fx.AdvanceVideos(0.0f);
  std::remove("fxBufferVideo.png");
  fx.DumpImg(&fx);
  int w = 0, h = 0, n = 0;
  stbi_uc* png = stbi_load("fxBufferVideo.png", &w, &h, &n, 4);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 10);
  // Rows in atlas order: the file's first row is the atlas's bottom row, the picture's last row.
  EXPECT_TRUE(std::equal(png, png + w * h * 4, fx.Atlas()));
  EXPECT_EQ(png[2], 9);
  stbi_image_free(png);
  std::remove("fxBufferVideo.png");
  fx.OnEndDemo();
}

}  // namespace
