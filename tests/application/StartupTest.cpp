#include <gtest/gtest.h>

#include <cstring>

#include "application/Application.h"
#include "AppTestSupport.h"
#include "model/Sequence.h"

namespace {
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}
}  // namespace

TEST(RenderSizePresets, RatiosHaveTheirExactBitPatterns) {
  EXPECT_EQ(Bits(RenderSizePresets[1].aspectRatio), 0x3FCCCCCDu);
  EXPECT_EQ(Bits(RenderSizePresets[2].aspectRatio), 0x3FE38E39u);
  EXPECT_EQ(Bits(RenderSizePresets[3].aspectRatio), 0x40155555u);
  EXPECT_EQ(Bits(RenderSizePresets[4].aspectRatio), 0x3FAAAAABu);
  EXPECT_EQ(Bits(RenderSizePresets[5].aspectRatio), 0x3FAAAAABu);
  EXPECT_EQ(Bits(RenderSizePresets[11].aspectRatio), 0x3FE38E39u);
}

TEST(RenderSizePresets, FindByExactName) {
  struct Case {
    const char* name;
    int32_t index, width, height;
  };
  const Case cases[] = {
      {"Ratio 16/9", 2, 0, 0},       {"640x480", 5, 640, 480},      {"800x600", 6, 800, 600},
      {"1024x768", 7, 1024, 768},    {"1280x720", 8, 1280, 720},    {"1600x900", 9, 1600, 900},
      {"1920x1080", 10, 1920, 1080}, {"3840x2160", 11, 3840, 2160}, {"Free", 0, 0, 0},
  };
  for (const Case& c : cases) {
    WindowWidth = WindowHeight = -7;
    EXPECT_EQ(FindRenderSizePreset(c.name), c.index) << c.name;
    EXPECT_EQ(WindowWidth, c.width) << c.name;
    EXPECT_EQ(WindowHeight, c.height) << c.name;
  }
  WindowWidth = WindowHeight = -7;
  EXPECT_EQ(FindRenderSizePreset("1280X720"), -1);
  EXPECT_EQ(FindRenderSizePreset(nullptr), -1);
  EXPECT_EQ(FindRenderSizePreset("640x48"), -1);
  EXPECT_EQ(WindowWidth, -7);  // no match leaves the window size alone
}

TEST(UpdateViewport, LetterboxAndRenderSize) {
  struct Case {
    float ratio, presetWidth;
    int32_t w, h;
    int32_t vx, vy, vw, vh, rw, rh;
  };
  const float r16x9 = RenderSizePresets[2].aspectRatio, r4x3 = RenderSizePresets[4].aspectRatio;
  const float r21x9 = RenderSizePresets[3].aspectRatio;
  const Case cases[] = {
      // -1920x1080 -ratio4/3 in a full-HD client: bars left and right.
      {r4x3, 1920, 1920, 1080, 240, 0, 1440, 1080, 1920, 1440},
      // -ratio21/9 alone: bars above and below.
      {r21x9, 1920, 1920, 1080, 0, 129, 1920, 822, 1920, 822},
      // The client has exactly the target ratio: the whole area.
      {r16x9, 1920, 1280, 720, 0, 0, 1280, 720, 1920, 1080},
      // No fixed ratio: whole area, render size follows it.
      {0.0f, 0, 1000, 500, 0, 0, 1000, 500, 1000, 500},
      // Ratio without a preset width: render size follows the letterbox.
      {r4x3, 0, 800, 800, 0, 100, 800, 600, 800, 600},
      // A minimised window has no area and yields an empty rectangle, not a division by zero.
      {r16x9, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Application app;
    app.aspectRatio = c.ratio;
    app.presetWidth = c.presetWidth;
    app.width = c.w;
    app.height = c.h;
    app.UpdateViewport();
    EXPECT_EQ(app.viewportX, c.vx) << c.w << "x" << c.h;
    EXPECT_EQ(app.viewportY, c.vy) << c.w << "x" << c.h;
    EXPECT_EQ(app.viewportWidth, c.vw) << c.w << "x" << c.h;
    EXPECT_EQ(app.viewportHeight, c.vh) << c.w << "x" << c.h;
    EXPECT_EQ(app.renderWidth, c.rw) << c.w << "x" << c.h;
    EXPECT_EQ(app.renderHeight, c.rh) << c.w << "x" << c.h;
  }
}

TEST(EngineSwitches, SizeRatioAndFlags) {
  struct Case {
    const char* commandLine;
    bool fullscreen, fps, reso, vsync;
    int32_t preset, windowWidth, windowHeight;
    uint32_t ratioBits;
  };
  const Case cases[] = {
      {"/opt/nocturn", true, false, false, true, 10, 1920, 1080, 0x3FE38E39u},
      {"/opt/nocturn -win -800x600", false, false, false, true, 6, 800, 600, 0x3FAAAAABu},
      {"/opt/nocturn -1024x768", true, false, false, true, 7, 1024, 768, 0x3FAAAAABu},
      // The later switch in test order wins, whatever the order on the line.
      {"/opt/nocturn -3840x2160 -640x480", true, false, false, true, 11, 3840, 2160, 0x3FE38E39u},
      // Ratio switches change the ratio, not the window size; the last in test order wins.
      {"/opt/nocturn -ratio4/3 -ratio16/10", true, false, false, true, 10, 1920, 1080, 0x3FAAAAABu},
      {"/opt/nocturn -ratio21/9", true, false, false, true, 10, 1920, 1080, 0x40155555u},
      // Substring matches: -window selects windowed mode, -fpsx turns the frame-rate line on.
      {"/opt/nocturn -window -fpsx -reso -nosync", false, true, true, false, 10, 1920, 1080, 0x3FE38E39u},
      // A folder name holding a switch's text switches it on.
      {"/home/demo-win/nocturn", false, false, false, true, 10, 1920, 1080, 0x3FE38E39u},
  };
  for (const Case& c : cases) {
    ResetSwitchGlobals();
    Application app;
    ApplyEngineSwitches(app, c.commandLine);
    EXPECT_EQ(FullscreenEnabled, c.fullscreen) << c.commandLine;
    EXPECT_EQ(ShowFpsOverlay, c.fps) << c.commandLine;
    EXPECT_EQ(ShowResolutionOverlay, c.reso) << c.commandLine;
    EXPECT_EQ(VSyncEnabled, c.vsync) << c.commandLine;
    EXPECT_EQ(RenderSizePresetIndex, c.preset) << c.commandLine;
    EXPECT_EQ(app.width, c.windowWidth) << c.commandLine;
    EXPECT_EQ(app.height, c.windowHeight) << c.commandLine;
    EXPECT_EQ(Bits(app.aspectRatio), c.ratioBits) << c.commandLine;
  }
}

TEST(EngineSwitches, RatioChangesTheRenderSizeNotTheWindow) {
  ResetSwitchGlobals();
  Application app;
  ApplyEngineSwitches(app, "nocturn -1920x1080 -ratio4/3");
  app.UpdateViewport();
  EXPECT_EQ(app.width, 1920);
  EXPECT_EQ(app.height, 1080);
  EXPECT_EQ(app.renderWidth, 1920);
  EXPECT_EQ(app.renderHeight, 1440);
  EXPECT_EQ(app.viewportX, 240);
}

TEST(LoopRange, AppliedToTheTimeline) {
  struct Case {
    int32_t loopStart, loopEnd, endFrame;  // the timeline before
    int32_t start, end;                    // the descriptor's range
    int32_t newStart, newEnd;
  };
  const Case cases[] = {
      {0, 20000, 20000, 0, 15966, 0, 15966},  // the production's -loop
      {0, 20000, 20000, 0, -1, 0, 20000},     // end -1: the timeline's end frame
      {100, 20000, 20000, 100, 500, 0, 500},  // S equal to the loop start resets it to 0
      {0, 300, 20000, 400, 200, 0, 200},      // S beyond the loop end is ignored
      {0, 300, 20000, 50, 300, 50, 20000},    // E equal to the loop end takes the end frame
      {0, 300, 20000, 50, 40, 50, 300},       // E not after the new start is ignored
      {0, 300, 300, 0, 15966, 0, 300},        // a loop end past a short timeline loops at its end
  };
  for (const Case& c : cases) {
    Sequence sequence(1);
    sequence.loopStart = c.loopStart;
    sequence.loopEnd = c.loopEnd;
    sequence.endFrame = c.endFrame;
    ApplyLoopRange(sequence, c.start, c.end);
    EXPECT_EQ(sequence.loopStart, c.newStart) << c.start << ".." << c.end;
    EXPECT_EQ(sequence.loopEnd, c.newEnd) << c.start << ".." << c.end;
    EXPECT_TRUE(sequence.loop);
  }
}

TEST(FrameLoop, EndTest) {
  EXPECT_TRUE(ShouldEndRun(true, 0.0f, 600, 60.0f));    // Escape
  EXPECT_TRUE(ShouldEndRun(false, 10.0f, 600, 60.0f));  // reached the end frame
  EXPECT_FALSE(ShouldEndRun(false, 9.99f, 600, 60.0f));
  EXPECT_TRUE(ShouldEndRun(false, 0.0f, 0, 60.0f));            // an empty timeline ends after its first frame
  EXPECT_FALSE(ShouldEndRun(false, 10.0f, 600, 60.0f, true));  // a looping timeline plays on
  EXPECT_TRUE(ShouldEndRun(true, 10.0f, 600, 60.0f, true));
}

TEST(FrameLoop, SequenceStopsAtItsEndOrLoopsBack) {
  FramesPerSecond = 60.0f;
  Sequence sequence(1);
  sequence.endFrame = 600;
  sequence.Start();
  sequence.time = 10.0f;
  sequence.Update(0.01f);
  EXPECT_FALSE(sequence.playing);
  EXPECT_FLOAT_EQ(sequence.time, 10.0f);

  Sequence looping(1);
  looping.endFrame = 600;
  looping.loopStart = 120;
  looping.loopEnd = 600;
  looping.loop = true;
  looping.Start();
  EXPECT_FLOAT_EQ(looping.time, 2.0f);
  looping.time = 10.0f;
  looping.Update(0.01f);
  EXPECT_TRUE(looping.playing);
  EXPECT_FLOAT_EQ(looping.time, 2.0f);
}
