// The GL driver pin of sanitizer builds: a process that made a GL context ends with no leak report
// from the driver, while a block of its own that it leaks is still reported.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "support/GlTestWindow.h"
#include "support/TestPaths.h"

namespace {
// Keeps the leaked block out of the optimiser's reach.
void* volatile leakedBlock = nullptr;
}  // namespace

// Run only as the child of the test below: a context, a draw, one deliberate leak, then the same
// teardown as every GL test process.
TEST(GlContextChild, DISABLED_DrawsThenLeaksOneBlock) {
  GLFWwindow* window = OpenHiddenGlWindow(32, 32);
  ASSERT_NE(window, nullptr);
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  unsigned char pixel[4] = {};
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[2], 191);
  leakedBlock = new char[77];
  leakedBlock = nullptr;
  glfwDestroyWindow(window);
  glfwTerminate();
}

TEST(GlContext, LeakCheckSeesOurLeakAndNothingOfTheDriver) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "leak checking needs the sanitizer build";
#else
  std::string output;
  const int code = RunCommand(
      "ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS= /proc/" + std::to_string(getpid()) +
          "/exe --gtest_also_run_disabled_tests --gtest_filter=GlContextChild.DISABLED_DrawsThenLeaksOneBlock",
      output);
  EXPECT_NE(code, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  EXPECT_NE(output.find("Direct leak of 77 byte(s) in 1 object(s)"), std::string::npos) << output;
  // The only leak reported is ours: 77 bytes in one allocation.
  EXPECT_NE(output.find("SUMMARY: AddressSanitizer: 77 byte(s) leaked in 1 allocation(s)."), std::string::npos)
      << output;
  EXPECT_EQ(output.find("unknown module"), std::string::npos) << output;
#endif
}
