// The loader bar: loading-list totals, byte counting against a fixture archive, and the exit when
// the window is closed during the load (in a child process of its own).
#include "loader/LoaderBar.h"

#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/DataArchive.h"
#include "core/StaticObjects.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "shaders/BuiltinShaders.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"

// What a window manager sends when the user closes the window (WindowClose.cpp).
void RequestCloseLikeAWindowManager(GLFWwindow* window);

namespace {

TEST(LoadingList, Totals) {
  const std::string longField(3000, 'x');
  struct Case {
    std::string text;
    int32_t total;
  };
  const Case cases[] = {
      {"a;100;x\nb;300;\n", 400},
      {"a;100", 0},  // no second ';'
      {";7;", 7},
      {"a;1;\r\nb;2;\rc;4;\n\r\n\n\r\rd;8;", 15},  // CR, LF and any run of them
      {"\r\n\r\na;5;\r\n", 5},
      {"a;5;", 5},  // no line break at the end
      {"a;100\nb;;\nc;x;\n;", 0},
      {"a; \t 12;\nb;+3;\nc;-5;", 10},  // atol: blanks and a sign
      {"a;12abc;\nb;0x10;", 12},        // digits up to the first other character
      {"a;1;2;3;\n", 1},                // only the second field counts
      {"a\n;\n;5\n", 0},
      {"", 0},
      // Lines far longer than 1024 characters count like short ones.
      {longField + ";50;" + longField + "\nb;25;", 75},
      {"a;" + longField + ";\nb;25;", 25},
      {"a;2147483647;\nb;1;", 2147483647},  // saturates instead of wrapping
      {"a;99999999999999999999;", 2147483647},
      {"a;-10;\nb;3;", 0},  // a negative sum makes no bar
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoaderBar::SumLoadingList(c.text), c.total) << "'" << c.text.substr(0, 60) << "'";
  }
}

// A hidden window for the suite, the loading list and data files in a fixture archive mounted as
// the program does. Every read of an armed bar draws a frame of the bar into "Default".
class LoaderBarTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window = OpenHiddenGlWindow(kSize, kSize);
    if (window) SetGlContextAlive(true);
  }
  static void TearDownTestSuite() {
    ReleaseGpuObjects();
    SetGlContextAlive(false);
    if (window) glfwDestroyWindow(window);
    window = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(window, nullptr) << "no GL 4.5 core context: run the tests under xvfb-run";
    archiveScope.Enter("DataFarvoyage", "./fixture.sts", scratch.path());
    scratch.Write("pack/DataFarvoyage/csv/demo.csv", "a;100;x\nb;300;\n");
    scratch.Write("pack/DataFarvoyage/csv/zero.csv", "a;0;\n");
    scratch.Write("pack/DataFarvoyage/csv/empty.csv", "");
    scratch.Write("pack/DataFarvoyage/big.bin", std::string(500, 'b'));
    scratch.Write("pack/DataFarvoyage/small.bin", std::string(100, 's'));
    ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/fixture.sts", kDataArchivePassword));
  }
  void TearDown() override {
    LoaderBar::SwitchOff();
    SetDataReadObserver(nullptr);
    archiveScope.Leave();
    glfwSetWindowShouldClose(window, GLFW_FALSE);
  }
  static int32_t Read(const std::string& path) {
    int32_t size = 0;
    std::free(GetDataArchive().ReadFile(path, size));
    return size;
  }
  // Red channel of one pixel of "Default", x from the left and y from the top.
  static int RedAt(int x, int y) {
    const int w = MainRenderBuffer.width, h = MainRenderBuffer.height;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    glBindTexture(GL_TEXTURE_2D, MainRenderBuffer.GetColorTexture());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
  }

  static constexpr int kSize = 256;
  static GLFWwindow* window;
  ScratchDir scratch;
  DataArchiveScope archiveScope;
};
GLFWwindow* LoaderBarTest::window = nullptr;

TEST_F(LoaderBarTest, CountsReadsAgainstTheListAndClamps) {
  ASSERT_TRUE(LoaderBar::Init("csv/demo.csv", {window}));
  EXPECT_TRUE(LoaderBar::IsArmed());
  EXPECT_EQ(LoaderBar::TotalBytes(), 400);
  EXPECT_EQ(LoaderBar::LoadedBytes(), 0);  // the list's own read is not counted

  EXPECT_EQ(Read("small.bin"), 100);
  EXPECT_EQ(LoaderBar::LoadedBytes(), 100);
  EXPECT_FLOAT_EQ(LoaderBar::Fraction(), 0.25f);
  EXPECT_EQ(Read("missing.bin"), 0);
  EXPECT_FALSE(DataFileExists("missing.bin"));
  LoaderBar::Update(-50);
  EXPECT_EQ(LoaderBar::LoadedBytes(), 100);
  EXPECT_EQ(Read("big.bin"), 500);  // more than is left: the bar stays full
  EXPECT_EQ(LoaderBar::LoadedBytes(), 400);
  EXPECT_FLOAT_EQ(LoaderBar::Fraction(), 1.0f);

  LoaderBar::SwitchOff();
  EXPECT_FALSE(LoaderBar::IsArmed());
  LoaderBar::Update(10);
  EXPECT_EQ(LoaderBar::TotalBytes(), 400);  // totals stay when the bar goes off
  EXPECT_EQ(LoaderBar::LoadedBytes(), 400);

  // Armed again, it starts from zero.
  ASSERT_TRUE(LoaderBar::Init("csv/demo.csv", {window}));
  EXPECT_EQ(LoaderBar::LoadedBytes(), 0);
}

TEST_F(LoaderBarTest, ZeroTotalKeepsTheBarEmpty) {
  ASSERT_TRUE(LoaderBar::Init("csv/zero.csv", {window}));
  EXPECT_EQ(LoaderBar::TotalBytes(), 0);
  EXPECT_EQ(Read("big.bin"), 500);
  EXPECT_EQ(LoaderBar::LoadedBytes(), 0);
  EXPECT_FLOAT_EQ(LoaderBar::Fraction(), 0.0f);
}

TEST_F(LoaderBarTest, MissingOrEmptyListLeavesTheBarOff) {
  EXPECT_FALSE(LoaderBar::Init("csv/missing.csv", {window}));
  EXPECT_FALSE(LoaderBar::IsArmed());
  EXPECT_FALSE(LoaderBar::Init("csv/empty.csv", {window}));
  EXPECT_FALSE(LoaderBar::IsArmed());
  EXPECT_FALSE(LoaderBar::Init("csv/demo.csv", {}));
  EXPECT_FALSE(LoaderBar::IsArmed());
  EXPECT_EQ(Read("big.bin"), 500);  // reads still work, with no progress to count
}

// The bar in the middle of "Default": a white frame around a black inside filling with white from
// the left. The frame is a thousandth of the size thick, too thin to land on a pixel at this size.
TEST_F(LoaderBarTest, DrawsProgressIntoDefaultAtTheClientSize) {
  MainRenderBuffer.Create("Default", 128, 72, kRenderBufferHasFramebuffer, 0x400u | 0x40000007u);
  RenderBuffer::Bind(&MainRenderBuffer);
  ASSERT_TRUE(LoaderBar::Init("csv/demo.csv", {window, 0, 0x400}));
  EXPECT_EQ(Read("missing.bin"), 0);  // a read of 0 bytes still draws
  EXPECT_EQ(MainRenderBuffer.width, kSize);
  EXPECT_EQ(MainRenderBuffer.height, kSize);
  const int barRow = 128, left = 80, right = 170;
  EXPECT_EQ(RedAt(left, barRow), 0);
  EXPECT_EQ(RedAt(right, barRow), 0);

  EXPECT_EQ(Read("small.bin"), 100);
  LoaderBar::Update(100);  // half of 400
  EXPECT_EQ(RedAt(left, barRow), 255);
  EXPECT_EQ(RedAt(right, barRow), 0);
  EXPECT_EQ(RedAt(30, barRow), 0);  // outside the bar
  EXPECT_EQ(RedAt(left, 100), 0);

  EXPECT_EQ(Read("big.bin"), 500);
  EXPECT_EQ(RedAt(right, barRow), 255);
  EXPECT_EQ(RedAt(190, barRow), 255);
  EXPECT_EQ(RedAt(200, barRow), 0);  // past the bar's right end
}

// The exit entry of the bar's rectangle shader releases the bar's own program, not the shared
// rectangle shader that effects draw with.
TEST_F(LoaderBarTest, ExitReleaseTakesTheBarsOwnShader) {
  ASSERT_TRUE(DrawRectShader.Compile());
  ASSERT_TRUE(LoaderBar::Init("csv/demo.csv", {window, 0, 0x400}));
  EXPECT_EQ(Read("small.bin"), 100);  // draws the bar: its shader is compiled on that first bind
  ASSERT_TRUE(LoaderBar::Shader().HasProgram());
  StaticObjectRegistry registry;
  LoaderBar::RegisterStaticObjects(registry);
  registry.ReleaseAll();
  EXPECT_EQ(registry.ReleasedOrder(), std::vector<StaticObject>{StaticObject::LoaderRectShader});
  EXPECT_FALSE(LoaderBar::Shader().HasProgram());
  EXPECT_TRUE(DrawRectShader.HasProgram());
  DrawRectShader.Release();
}

TEST_F(LoaderBarTest, ZeroTotalDrawsAnEmptyBar) {
  ASSERT_TRUE(LoaderBar::Init("csv/zero.csv", {window, 0, 0x400}));
  EXPECT_EQ(Read("big.bin"), 500);
  for (int x : {70, 128, 190}) EXPECT_EQ(RedAt(x, 128), 0) << x;
}

// The close request is seen by the event poll of one read and ends the process at the next read,
// with exit code -1 (255 to the parent). The death test re-runs this test binary as a child
// process, so the exit is that of a real process on the X server.
TEST_F(LoaderBarTest, ClosingTheWindowEndsTheProcessAtTheNextRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!LoaderBar::Init("csv/demo.csv", {window})) std::exit(3);
        RequestCloseLikeAWindowManager(window);
        Read("missing.bin");  // a read of 0 bytes still polls events
        if (!glfwWindowShouldClose(window)) std::exit(4);
        std::fputs("first read survived\n", stderr);
        Read("small.bin");
        std::exit(5);
      },
      ::testing::ExitedWithCode(255), "first read survived\n(.|\n)*Loading stopped: the window was closed");
}

TEST_F(LoaderBarTest, ClosedWindowIsHarmlessOnceTheBarIsOff) {
  ASSERT_TRUE(LoaderBar::Init("csv/demo.csv", {window}));
  LoaderBar::SwitchOff();
  glfwSetWindowShouldClose(window, GLFW_TRUE);
  EXPECT_EQ(Read("small.bin"), 100);  // still running
}

}  // namespace
