// The launcher: the switch text it assembles, and the real window under the test X server driven
// through the UI's input state (hover, press, release on the widgets it drew in the last frame).
#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <string>
#include <vector>

#include "application/Application.h"
#include "application/Launcher.h"
#include "AppTestSupport.h"
#include "core/LogConsole.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "platform/Platform.h"
#include "production/DemoHooks.h"

namespace {
void ResetStartupGlobals() {
  LauncherState = LauncherChoices();
  ResetSwitchGlobals();
}
}  // namespace

TEST(LauncherSwitches, AssembledFromTheChoices) {
  struct Case {
    LauncherChoices choices;
    const char* production;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "", " -1920x1080"},  // the defaults
      {{true, false, 1, 1600, 900}, "", " -640x480 -nosync"},
      {{false, true, 4, 1600, 900}, "", " -win -1280x720"},
      {{true, true, 0, 5000, 100}, "", " -3840x480"},  // custom size clamped
      {{true, true, 0, 1366, 768}, "", " -1366x768"},
      {{true, true, 0, -20, 99999}, "", " -640x2160"},
      {{false, false, 7, 1600, 900}, " -seed1A2B -loop", " -win -3840x2160 -nosync -seed1A2B -loop"},
      {{true, true, 2, 1600, 900}, " -loop", " -800x600 -loop"},
      {{true, true, 42, 1600, 900}, "", " -3840x2160"},  // a stray index stays in the list
  };
  for (const Case& c : cases) EXPECT_EQ(AssembleLauncherCommandLine(c.choices, c.production), c.expected);
}

TEST(LauncherSwitches, StartUpReadsWhatTheLauncherAssembles) {
  struct Case {
    LauncherChoices choices;
    int32_t preset;
  };
  const Case cases[] = {
      {{false, false, 1, 0, 0}, 5},
      {{true, true, 2, 0, 0}, 6},
      {{false, true, 3, 0, 0}, 7},
      {{true, false, 4, 0, 0}, 8},
      {{true, true, 5, 0, 0}, 9},
      {{true, true, 6, 0, 0}, 10},
      {{true, true, 7, 0, 0}, 11},
      // A custom size equal to a preset is that preset; any other falls back to 1920x1080.
      {{true, true, 0, 1600, 900}, 9},
      {{true, true, 0, 1366, 768}, 10},
  };
  for (const Case& c : cases) {
    ResetStartupGlobals();
    Application app;
    const std::string text = AssembleLauncherCommandLine(c.choices, "");
    ApplyEngineSwitches(app, text);
    EXPECT_EQ(RenderSizePresetIndex, c.preset) << text;
    EXPECT_EQ(FullscreenEnabled, c.choices.fullscreen) << text;
    EXPECT_EQ(VSyncEnabled, c.choices.vsync) << text;
  }
}

namespace {
// The hook's script: labels to click in turn, then nothing. A click takes three frames.
std::vector<std::string> clickScript;
size_t clickIndex = 0;
int clickPhase = 0;
int32_t closeAtFrame = -1;
int32_t framesSeen = 0;
unsigned char backgroundPixel[4] = {};
// Whether the launcher's built font atlas held an editor icon (U+E5CD, the editors' close icon).
bool atlasBuilt = false;
bool iconGlyphInAtlas = false;

void DriveLauncher(int32_t frame, GLFWwindow* window) {
  framesSeen = frame + 1;
  ImGuiIO& io = ImGui::GetIO();
  if (frame == 1) {
    atlasBuilt = io.Fonts->IsBuilt() && io.Fonts->Fonts.Size > 0;
    iconGlyphInAtlas = atlasBuilt && io.Fonts->Fonts[0]->FindGlyphNoFallback(0xE5CD) != nullptr;
  }
  if (frame == 3) {
    // The previous frame is on screen: the theme's window colour in the bottom-left corner.
    glReadBuffer(GL_BACK);
    glReadPixels(6, 6, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, backgroundPixel);
  }
  if (frame == closeAtFrame || frame > 400) glfwSetWindowShouldClose(window, GLFW_TRUE);
  if (frame < 4 || clickIndex >= clickScript.size()) return;
  LauncherItemRect rect;
  if (!FindLauncherItem(clickScript[clickIndex], rect)) return;  // not drawn yet (a popup opens)
  io.MousePos = ImVec2((rect.minX + rect.maxX) * 0.5f, (rect.minY + rect.maxY) * 0.5f);
  io.MouseDown[0] = clickPhase == 1;
  if (++clickPhase == 3) {
    clickPhase = 0;
    ++clickIndex;
  }
}

void StartScript(std::vector<std::string> labels, int32_t closeFrame = -1) {
  clickScript = std::move(labels);
  clickIndex = 0;
  clickPhase = 0;
  closeAtFrame = closeFrame;
  framesSeen = 0;
  SetLauncherFrameHook(DriveLauncher);
}

// The window hints that start-up sets before it runs the launcher.
bool InitGlfwForLauncher() {
  if (!glfwInit()) return false;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  return true;
}

constexpr const char* k640Entry = "Render Size 640x480  (-640x480)";
}  // namespace

TEST(LauncherWindow, StartDemoHandsOverTheChosenSwitches) {
  ResetStartupGlobals();
  ASSERT_TRUE(InitGlfwForLauncher());
  AppDescriptor descriptor;
  descriptor.title = "launcher test";
  std::string commandLine = "/opt/nocturn -launcher -fps";
  StartScript({"Render Fullscreen", "Render VSync", "##Render Size", k640Entry, "START DEMO"});

  EXPECT_TRUE(RunLauncher(descriptor, commandLine, 500, 400));
  SetLauncherFrameHook(nullptr);
  EXPECT_EQ(commandLine, " -win -640x480 -nosync");
  EXPECT_FALSE(LauncherState.fullscreen);
  EXPECT_FALSE(LauncherState.vsync);
  EXPECT_EQ(LauncherState.sizeIndex, 1);
  EXPECT_EQ(clickIndex, 5u);
  EXPECT_LT(framesSeen, 400);
  // WindowBg 0.11, 0.15, 0.17 of the theme.
  EXPECT_NEAR(backgroundPixel[0], 28, 1);
  EXPECT_NEAR(backgroundPixel[1], 38, 1);
  EXPECT_NEAR(backgroundPixel[2], 43, 1);
  // The launcher's window and context are gone.
  EXPECT_EQ(glfwGetCurrentContext(), nullptr);
  glfwTerminate();
}

TEST(LauncherWindow, ClosingReturnsFalseWithTheAssembledText) {
  ResetStartupGlobals();
  ASSERT_TRUE(InitGlfwForLauncher());
  AppDescriptor descriptor;
  descriptor.title = "launcher test";
  std::string commandLine = "/opt/nocturn -launcher -win";
  StartScript({}, 5);
  atlasBuilt = iconGlyphInAtlas = true;
  const size_t logBefore = CopyLogText(GetLog()).size();
  EXPECT_FALSE(RunLauncher(descriptor, commandLine, 500, 400));
  SetLauncherFrameHook(nullptr);
  EXPECT_EQ(framesSeen, 6);
  EXPECT_EQ(commandLine, " -1920x1080");
  const std::string log = CopyLogText(GetLog()).substr(logBefore);
  EXPECT_NE(log.find("[Launcher] Window closed without starting the demo\n"), std::string::npos);
  // The launcher draws no icon: it reads no icon font (and so never reports one missing).
  EXPECT_TRUE(atlasBuilt);
  EXPECT_FALSE(iconGlyphInAtlas);
  EXPECT_EQ(log.find("icon font"), std::string::npos) << log;
  EXPECT_EQ(glfwGetCurrentContext(), nullptr);
  glfwTerminate();
}

TEST(LauncherWindow, UnopenableWindowReturnsFalse) {
  ResetStartupGlobals();
  ASSERT_TRUE(InitGlfwForLauncher());
  AppDescriptor descriptor;
  std::string commandLine = "/opt/nocturn -launcher";
  EXPECT_FALSE(RunLauncher(descriptor, commandLine, 0, 0));  // GLFW refuses a zero size
  EXPECT_EQ(commandLine, "/opt/nocturn -launcher");
  glfwTerminate();  // already terminated by the launcher: a second call is harmless
}

// Start-up with "-launcher": the switches chosen in the launcher (and the production's seed from
// the real command line) are what start-up reads; "-fps" given next to it is lost. The show then
// plays (an empty timeline here: one frame) and tears down as the program does. The archive is
// named by its full path: from the build folder "./" would find it and play the whole show.
TEST(LauncherStartup, StartDemoReplacesTheCommandLine) {
  ResetStartupGlobals();
  PrepareInProcessStartUp();
  platform::SetCommandLineText("/opt/nocturn -launcher -fps -seed 1A2B");
  AppDescriptor descriptor;
  FillDemoDescriptor(descriptor);
  descriptor.archivePath = BinaryDir() + "/Lumicraft-Nocturn.sts";
  descriptor.sequencePath.clear();
  static int frames = 0;
  frames = 0;
  descriptor.frameHook = [] {
    ++frames;
    PollSeedKeys();
  };
  BaseSeed = DemoSeed = kDemoBaseSeed;
  StartScript({"Render Fullscreen", "##Render Size", k640Entry, "START DEMO"});

  Application& app = Application::Get();
  app.Init(descriptor);
  SetLauncherFrameHook(nullptr);
  ASSERT_NE(MainWindow, nullptr);
  EXPECT_FALSE(FullscreenEnabled);
  EXPECT_FALSE(ShowFpsOverlay);
  EXPECT_EQ(WindowWidth, 640);
  EXPECT_EQ(WindowHeight, 480);
  EXPECT_EQ(DemoSeed, 0x1A2B);
  EXPECT_FALSE(descriptor.loopEnabled);
  int w = 0, h = 0;
  glfwGetWindowSize(MainWindow, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(glfwGetCurrentContext(), MainWindow);

  EXPECT_TRUE(app.Run(descriptor));
  EXPECT_EQ(frames, 1);
  RenderBuffer::Current = nullptr;
  MainRenderBuffer.Destroy();
  glfwDestroyWindow(MainWindow);
  glfwTerminate();
  DemoDescriptor = nullptr;
}

TEST(LauncherStartupDeathTest, ClosingWithoutStartEndsTheProcessWithCode1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ResetStartupGlobals();
        platform::SetCommandLineText("/opt/nocturn -launcher");
        AppDescriptor descriptor;
        FillDemoDescriptor(descriptor);
        StartScript({"Render Fullscreen"}, 10);
        Application::Get().Init(descriptor);
        std::exit(0);  // not reached when the launcher ends the process
      },
      ::testing::ExitedWithCode(1), "");
}
