// The loader bar: loading-list totals, byte counting against a fixture archive, and the exit when
// the window is closed during the load (in a child process of its own).
#include "loader/LoaderBar.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/DataArchive.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"

namespace fs = std::filesystem;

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

// A hidden window, the loading list and data files in a fixture archive mounted as the program does.
class LoaderBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = OpenHiddenGlWindow(64, 64);
    ASSERT_NE(window, nullptr);
    savedWorkingDir = fs::current_path();
    fs::current_path(scratch.path());
    DataFolder = "DataFarvoyage";
    ArchivePath = "./fixture.sts";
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
    delete SharedDataArchive;
    SharedDataArchive = nullptr;
    if (PHYSFS_isInit()) PHYSFS_deinit();
    fs::current_path(savedWorkingDir);
    if (window) glfwDestroyWindow(window);
  }
  int32_t Read(const std::string& path) {
    int32_t size = 0;
    std::free(GetDataArchive().ReadFile(path, size));
    return size;
  }

  GLFWwindow* window = nullptr;
  ScratchDir scratch;
  fs::path savedWorkingDir;
};

TEST_F(LoaderBarTest, CountsReadsAgainstTheListAndClamps) {
  ASSERT_TRUE(LoaderBar::Init("csv/demo.csv", window));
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
  ASSERT_TRUE(LoaderBar::Init("csv/demo.csv", window));
  EXPECT_EQ(LoaderBar::LoadedBytes(), 0);
}

TEST_F(LoaderBarTest, ZeroTotalKeepsTheBarEmpty) {
  ASSERT_TRUE(LoaderBar::Init("csv/zero.csv", window));
  EXPECT_EQ(LoaderBar::TotalBytes(), 0);
  EXPECT_EQ(Read("big.bin"), 500);
  EXPECT_EQ(LoaderBar::LoadedBytes(), 0);
  EXPECT_FLOAT_EQ(LoaderBar::Fraction(), 0.0f);
}

TEST_F(LoaderBarTest, MissingOrEmptyListLeavesTheBarOff) {
  EXPECT_FALSE(LoaderBar::Init("csv/missing.csv", window));
  EXPECT_FALSE(LoaderBar::IsArmed());
  EXPECT_FALSE(LoaderBar::Init("csv/empty.csv", window));
  EXPECT_FALSE(LoaderBar::IsArmed());
  EXPECT_FALSE(LoaderBar::Init("csv/demo.csv", nullptr));
  EXPECT_FALSE(LoaderBar::IsArmed());
  EXPECT_EQ(Read("big.bin"), 500);  // reads still work, with no progress to count
}

// The close request is seen by the event poll of one read and ends the process at the next read,
// with exit code -1 (255 to the parent). The death test re-runs this test binary as a child
// process, so the exit is that of a real process on the X server.
TEST_F(LoaderBarTest, ClosingTheWindowEndsTheProcessAtTheNextRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!LoaderBar::Init("csv/demo.csv", window)) std::exit(3);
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
  ASSERT_TRUE(LoaderBar::Init("csv/demo.csv", window));
  LoaderBar::SwitchOff();
  glfwSetWindowShouldClose(window, GLFW_TRUE);
  EXPECT_EQ(Read("small.bin"), 100);  // still running
}

}  // namespace
