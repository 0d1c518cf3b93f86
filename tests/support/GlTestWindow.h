// Shared GL test fixture: a hidden OpenGL 4.5 core window (run the tests under Xvfb) whose context
// stays current for the whole test suite, and a pixel read-back helper.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct GLFWwindow;

class GlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // RGBA8 pixels of the bound read framebuffer, bottom row first.
  static std::vector<uint8_t> ReadPixels(int x, int y, int width, int height);

  static GLFWwindow* window;
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 64;
};

// Opens the hidden window and makes its context current; false (with a reason) when it cannot.
GLFWwindow* OpenHiddenGlWindow(int width, int height);
