// The real program under the test X server.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "application/Application.h"
#include "core/LogConsole.h"
#include "gpu/RenderBuffer.h"
#include "platform/Platform.h"
#include "support/TestPaths.h"

TEST(Process, WindowedRunLogsStartupAndExitsCleanly) {
  std::string output;
  const int code = RunCommand("cd '" + BinaryDir() + "' && ./nocturn -win -640x480", output);
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("GLFW Version 3."), std::string::npos) << output;
  EXPECT_NE(output.find("OpenGL Version 4.5"), std::string::npos) << output;
  EXPECT_NE(output.find("Compute:\n"), std::string::npos) << output;
  EXPECT_NE(output.find("- Max local work group invocations "), std::string::npos) << output;
  EXPECT_NE(output.find("- Max local work group sizes x:"), std::string::npos) << output;
  EXPECT_NE(output.find("- Max global work group counts x:"), std::string::npos) << output;
}

TEST(Process, FullScreenRunExitsCleanly) {
  std::string output;
  EXPECT_EQ(RunCommand("cd '" + BinaryDir() + "' && ./nocturn -640x480", output), 0) << output;
  EXPECT_NE(output.find("OpenGL Version 4.5"), std::string::npos) << output;
}

namespace {
std::string EscapeSingleQuotes(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out;
}

int framesSeen = 0;
void CountFrame() { ++framesSeen; }
}  // namespace

// In-process start-up: window placement, "Default" at the render size, one frame and teardown.
TEST(Startup, WindowedInitRunsOneFrameOfTheEmptyTimeline) {
  platform::SetCommandLineText("tests -win -640x480 -ratio16/9");
  AppDescriptor descriptor;
  descriptor.title = "startup test";
  descriptor.frameHook = CountFrame;

  Application& app = Application::Get();
  app.Init(descriptor);
  ASSERT_NE(MainWindow, nullptr);
  EXPECT_FALSE(FullscreenEnabled);
  EXPECT_EQ(DataFolder, ".");

  int x = 0, y = 0, w = 0, h = 0;
  glfwGetWindowPos(MainWindow, &x, &y);
  glfwGetWindowSize(MainWindow, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(MainRenderBuffer.name, "Default");
  EXPECT_EQ(MainRenderBuffer.width, 640);
  EXPECT_EQ(MainRenderBuffer.height, 360);
  EXPECT_EQ(RenderBuffer::Current, &MainRenderBuffer);
  EXPECT_GE(epoxy_gl_version(), 45);

  app.Run(descriptor);
  EXPECT_EQ(framesSeen, 1);
  EXPECT_TRUE(glfwWindowShouldClose(MainWindow));

  RenderBuffer::Current = nullptr;
  MainRenderBuffer.Destroy();
  glfwDestroyWindow(MainWindow);
  glfwTerminate();
}

// A real Escape key press (an X key event through xdotool) ends a looping show, which never ends by
// itself: the player saying that it saw the key and ending with status 0 proves the key arrived. A
// window that never appears, or a key that never arrives, fails the test (the player is then
// stopped by the watchdog).
TEST(Process, EscapeKeyEndsTheRun) {
  const std::string script =
      "cd '" + BinaryDir() +
      "'; ./nocturn -win -640x480 -loop & pid=$!; "
      "{ sleep 120; kill -9 $pid; } >/dev/null 2>&1 & dog=$!; wid=; "
      "for i in $(seq 600); do wid=$(xdotool search --all --pid $pid --name NOCTURN | head -1); "
      "[ -n \"$wid\" ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
      "if [ -z \"$wid\" ]; then echo 'no player window'; kill $pid; pkill -P $dog; kill $dog; exit 90; fi; "
      "until ! kill -0 $pid 2>/dev/null; do xdotool key --window \"$wid\" Escape 2>/dev/null; sleep 0.2; done; "
      "wait $pid; code=$?; pkill -P $dog; kill $dog; exit $code";
  std::string output;
  const int code = RunCommand("bash -c '" + EscapeSingleQuotes(script) + "'", output);
  ASSERT_EQ(output.find("no player window"), std::string::npos) << output;
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("[App] Escape pressed: the run ends\n"), std::string::npos) << output;
}
