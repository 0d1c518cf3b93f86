// The launcher's "Demo Options" block driven through a UI context without a window: widgets are
// found by hovering, clicked and typed into through the UI's input state, as a viewer would.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "model/Seed.h"
#include "production/DemoHooks.h"

namespace {
constexpr const char* kWindow = "Lumicraft Launcher";
constexpr int kKeyA = 'A';

class DemoOptionsUi : public ::testing::Test {
 protected:
  void SetUp() override {
    BaseSeed = DemoSeed = kDemoBaseSeed;
    LoopMode = false;
    RandomSeedTaken = false;
    FillDemoDescriptor(descriptor);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(500.0f, 400.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.KeyMap[ImGuiKey_A] = kKeyA;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // no renderer: build the atlas ourselves
  }
  void TearDown() override {
    ImGui::DestroyContext();
    DemoDescriptor = nullptr;
    LoopMode = false;
    RandomSeedTaken = false;
  }

  // One UI frame with the block inside the launcher's window; returns the hook's text.
  std::string Frame() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin(kWindow);
    std::string out = "stale";
    const std::string result = DrawDemoLauncherOptions(out, commandLine);
    EXPECT_EQ(out, result);
    ImGui::End();
    ImGui::Render();
    return result;
  }

  // Moves the pointer down the left edge of the block until the widget reports hover.
  ImVec2 Locate(const char* label) {
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[0] = false;
    Frame();  // the window must exist before its item ids can be computed
    const ImGuiID id = ImHashStr(label, 0, ImGui::FindWindowByName(kWindow)->ID);
    for (float y = 0.0f; y < io.DisplaySize.y; y += 2.0f) {
      io.MousePos = ImVec2(16.0f, y);
      Frame();
      if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(16.0f, y + 3.0f);
    }
    ADD_FAILURE() << "no widget " << label;
    return ImVec2(-1.0f, -1.0f);
  }

  // Hover, press, release: returns the hook's text of the release frame.
  std::string Click(const char* label) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = Locate(label);
    io.MouseDown[0] = false;
    Frame();
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    const std::string text = Frame();
    io.MousePos = ImVec2(490.0f, 390.0f);  // away from every widget
    Frame();
    return text;
  }

  // Selects the field's whole text and types over it; returns the text of the typing frame.
  std::string TypeIntoSeedField(const char* typed) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = Locate("Seed (hexa)");
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
    io.KeyCtrl = true;
    io.KeysDown[kKeyA] = true;
    Frame();
    io.KeyCtrl = false;
    io.KeysDown[kKeyA] = false;
    Frame();
    io.AddInputCharactersUTF8(typed);
    return Frame();
  }

  AppDescriptor descriptor;
  std::string commandLine = "/opt/nocturn -launcher";
};
}  // namespace

TEST_F(DemoOptionsUi, ReturnedSwitchesFollowSeedAndLoop) {
  struct Case {
    int32_t seed;
    bool loop;
    const char* switches;
    const char* field;
  };
  const Case cases[] = {
      {0x2023, false, "", "2023"},      {0x1A2B, false, " -seed1A2B", "1A2B"},
      {0x2023, true, " -loop", "2023"}, {0x1A2B, true, " -seed1A2B -loop", "1A2B"},
      {0, false, " -seed0", "0"},       {-5, false, " -seedFFFFFFFB", "FFFFFFFB"},
  };
  for (const Case& c : cases) {
    DemoSeed = c.seed;
    LoopMode = c.loop;
    EXPECT_EQ(Frame(), c.switches) << c.seed;
    EXPECT_STREQ(SeedHexText, c.field) << c.seed;
    EXPECT_EQ(descriptor.loopEnabled, c.loop);
  }
  // What the block returns reads back to the same seed.
  DemoSeed = -5;
  LoopMode = false;
  const std::string switches = Frame();
  DemoSeed = 0;
  ParseDemoCommandLine(switches);
  EXPECT_EQ(DemoSeed, -5);
}

TEST_F(DemoOptionsUi, RealCommandLineFixesTheSeedEveryFrame) {
  commandLine = "/opt/nocturn -launcher -seed 1A2B -loop";
  EXPECT_EQ(Frame(), " -seed1A2B -loop");
  DemoSeed = 7;  // as if edited: the next frame reads the command line again
  EXPECT_EQ(Frame(), " -seed1A2B -loop");
  EXPECT_STREQ(SeedHexText, "1A2B");
}

TEST_F(DemoOptionsUi, KalmeriaButtonDropsTheSeedSwitch) {
  DemoSeed = 0x1234;
  EXPECT_EQ(Click("Seed Kalmeria"), "");
  EXPECT_EQ(DemoSeed, kDemoBaseSeed);
}

TEST_F(DemoOptionsUi, LoopCheckBox) {
  EXPECT_EQ(Click("Loop (infinite travels)"), " -loop");
  EXPECT_TRUE(LoopMode);
  EXPECT_TRUE(descriptor.loopEnabled);  // the block's own parse sees the box
  EXPECT_EQ(descriptor.loopEndFrame, 15966);
  EXPECT_EQ(Click("Loop (infinite travels)"), "");
  EXPECT_FALSE(LoopMode);
}

TEST_F(DemoOptionsUi, RandomButtonDrawsEveryPress) {
  RandomSeedTaken = true;  // the button ignores the once-per-process rule of "-random"
  Click("Seed Random");
  EXPECT_GT(DemoSeed, -1000000);
  EXPECT_LT(DemoSeed, 1000000);
  const int32_t now = RandomDemoSeed(static_cast<uint32_t>(std::time(nullptr)));
  const int32_t before = RandomDemoSeed(static_cast<uint32_t>(std::time(nullptr)) - 1);
  EXPECT_TRUE(DemoSeed == now || DemoSeed == before) << DemoSeed;
  char expected[16];
  std::snprintf(expected, sizeof(expected), "%X", static_cast<unsigned>(DemoSeed));
  Frame();
  EXPECT_STREQ(SeedHexText, expected);
}

TEST_F(DemoOptionsUi, TypedSeedIsParsedAtOnce) {
  LoopMode = true;
  const std::string typingFrame = TypeIntoSeedField("ff");
  EXPECT_EQ(DemoSeed, 255);
  EXPECT_EQ(typingFrame, " -seedFF -loop");
  EXPECT_EQ(Frame(), " -seedFF -loop");
}

TEST_F(DemoOptionsUi, TypedJunkNeverReachesTheCommandLine) {
  struct Case {
    const char* typed;
    int32_t seed;
    const char* switches;
  };
  const Case cases[] = {
      {"1 -win", 1, " -seed1"},                                     // spaces dropped, reading stops at '-'
      {"xyz", 0, " -seed0"},                                        // no digit gives 0
      {"0x2023", kDemoBaseSeed, ""},                                // the base seed needs no switch
      {"123456789abcdef0123456789", 0x12345678, " -seed12345678"},  // longer than the field
  };
  for (const Case& c : cases) {
    const std::string typingFrame = TypeIntoSeedField(c.typed);
    EXPECT_EQ(DemoSeed, c.seed) << c.typed;
    EXPECT_EQ(typingFrame, c.switches) << c.typed;
    EXPECT_LT(std::strlen(SeedHexText), sizeof(SeedHexText)) << c.typed;
  }
}
