// The real program under the test X server.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "application/Application.h"
#include "core/LogConsole.h"
#include "gpu/RenderBuffer.h"
#include "platform/Platform.h"
#include "shaders/BuiltinShaders.h"
#include "AppTestSupport.h"
#include "core/DataArchive.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

// The show runs far longer than a test should wait: Escape, pressed from the moment the window is
// up, ends these runs at the first frame after the load (start-up, load and a frame have happened).
TEST(Process, WindowedRunLogsStartupAndExitsCleanly) {
  std::string output;
  const int code = RunPlayerPressingEscape("-win -640x480", output);
  ASSERT_EQ(output.find("no player window"), std::string::npos) << output;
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
  const int code = RunPlayerPressingEscape("-640x480", output);
  ASSERT_EQ(output.find("no player window"), std::string::npos) << output;
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("OpenGL Version 4.5"), std::string::npos) << output;
}

namespace {
int framesSeen = 0;
void CountFrame() { ++framesSeen; }
}  // namespace

// In-process start-up: window placement, "Default" at the render size, one frame and teardown.
TEST(Startup, WindowedInitRunsOneFrameOfTheEmptyTimeline) {
  PrepareInProcessStartUp();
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

// Start-up after a finished run in the same process, as the in-process tests do one after the
// other: the second context compiles the built-in shaders afresh (they link, and one fills a
// target) instead of linking the stage objects that died with the first.
TEST(Startup, ASecondStartUpInTheProcessCompilesItsOwnShaders) {
  for (int run = 1; run <= 2; ++run) {
    PrepareInProcessStartUp();
    platform::SetCommandLineText("tests -win -640x480");
    AppDescriptor descriptor;
    descriptor.title = "startup test";
    Application& app = Application::Get();
    app.Init(descriptor);
    ASSERT_NE(MainWindow, nullptr);
    const shShader* builtins[] = {&CopyColorShader,      &DisplayAlphaShader, &DisplayDepthShader,
                                  &DisplaySpeedShader,   &DisplayStencilShader, &DrawCircleShader,
                                  &DrawRectShader,       &BufferStencilShader};
    for (const shShader* shader : builtins) EXPECT_TRUE(shader->HasProgram()) << "run " << run;

    GLuint target = 0, framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, 8, 8);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    shDrawRect2D::BindWithColor(DrawRectShader, 0.0f, 1.0f, 0.0f, 1.0f);
    DrawRectShader.DrawQuad(0);
    DrawRectShader.Unbind();
    unsigned char pixel[4] = {};
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0) << "run " << run;
    EXPECT_EQ(pixel[1], 255) << "run " << run;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);

    app.Run(descriptor);
    for (const auto& cache : GetShaderRegistry().caches) EXPECT_TRUE(cache.empty()) << "run " << run;
    RenderBuffer::Current = nullptr;
    MainRenderBuffer.Destroy();
    glfwDestroyWindow(MainWindow);
    glfwTerminate();
  }
}

// A real Escape key press (an X key event through xdotool) ends a looping show, which never ends by
// itself: the player saying that it saw the key and ending with status 0 proves the key arrived. A
// window that never appears, or a key that never arrives, fails the test.
TEST(Process, EscapeKeyEndsTheRun) {
  std::string output;
  const int code = RunPlayerPressingEscape("-win -640x480 -loop", output);
  ASSERT_EQ(output.find("no player window"), std::string::npos) << output;
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("[App] Escape pressed: the run ends\n"), std::string::npos) << output;
}

// Archive and timeline failures end the run with status 1 and say why, naming the archive, the
// folder it was looked for in and the timeline.
TEST(Process, BadArchiveOrTimelineEndsTheRunWithItsCause) {
  struct Case {
    const char* what;
    const char* cause;  // expected in the log
  };
  const Case cases[] = {
      {"missing", "(looked for in %s): not found\n"},
      {"folder", "(looked for in %s): it is a folder, not an archive\n"},
      {"empty", "(looked for in %s): the file is empty, not a zip archive\n"},
      {"text", "(looked for in %s): not a zip archive (or a damaged one)\n"},
      {"password", ": wrong password\n"},
      {"plain", "(looked for in %s): it is not encrypted with the show's key\n"},
      {"empty timeline", "[Sequence] The timeline seq/_DemoFull_.seq is empty\n"},
      {"not JSON", "[Sequence] Can't load the timeline seq/_DemoFull_.seq: it is not valid JSON\n"},
      {"array root", "[Sequence] Can't load the timeline seq/_DemoFull_.seq: it is not a JSON object\n"},
      {"string root", "[Sequence] Can't load the timeline seq/_DemoFull_.seq: it is not a JSON object\n"},
      {"deep nesting", "[Sequence] Can't load the timeline seq/_DemoFull_.seq: it is not valid JSON\n"},
      {"flipped byte",
       "[Archive] Can't read DataFarvoyage/seq/_DemoFull_.seq from the data archive ./Lumicraft-Nocturn.sts: "
       "damaged entry (its CRC-32 does not match)\n"},
  };
  const std::map<std::string, std::string> timelines = {
      {"password", "{\"Tracks\": []}"},
      {"plain", "{\"Tracks\": []}"},
      {"empty timeline", " \n"},
      {"not JSON", "{\"Tracks\": [}"},
      {"array root", "[{\"Tracks\": []}]"},
      {"string root", "\"seq/_DemoFull_.seq\""},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
      {"flipped byte", "{\"Tracks\": []}"},
  };
  for (const Case& c : cases) {
    ScratchDir scratch;
    const std::string archive = scratch.path() + "/Lumicraft-Nocturn.sts";
    const std::string what = c.what;
    if (what == "folder") scratch.Write("Lumicraft-Nocturn.sts/DataFarvoyage/seq/_DemoFull_.seq", "{}");
    if (what == "empty") scratch.Write("Lumicraft-Nocturn.sts", "");
    if (what == "text") scratch.Write("Lumicraft-Nocturn.sts", "not an archive at all\n");
    if (timelines.count(what)) {
      scratch.Write("pack/DataFarvoyage/seq/_DemoFull_.seq", timelines.at(what));
      const bool packed = what == "plain" ? PackPlainArchive(scratch.path() + "/pack", archive)
                                          : PackEncryptedArchive(scratch.path() + "/pack", archive,
                                                                 what == "password" ? "Some other sentence."
                                                                                    : kDataArchivePassword);
      ASSERT_TRUE(packed) << what;
      if (what == "flipped byte") {
        ASSERT_TRUE(DamageEntryData(archive, "DataFarvoyage/seq/_DemoFull_.seq"));
      }
    }
    std::string output;
    const int code = RunCommand(
        "cd '" + scratch.path() + "'; ASAN_OPTIONS=detect_leaks=0 '" + NocturnExecutable() + "' -win -640x480", output);
    EXPECT_EQ(code, 1) << what << "\n" << output;
    std::string cause = c.cause;
    const size_t at = cause.find("%s");
    if (at != std::string::npos) {
      cause.replace(at, 2, scratch.path());
      cause = "[Archive] Can't open the data archive ./Lumicraft-Nocturn.sts " + cause;
    }
    EXPECT_NE(output.find(cause), std::string::npos) << what << ": " << cause << "\n" << output;
    if (what == "password") {
      EXPECT_NE(output.find("[Sequence] Can't read the timeline seq/_DemoFull_.seq: wrong password\n"),
                std::string::npos)
          << output;
    }
    EXPECT_NE(output.find("[App] No timeline to play (seq/_DemoFull_.seq): the run ends\n"), std::string::npos)
        << what << "\n"
        << output;
  }
}
