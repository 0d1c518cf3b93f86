// Shared GL test fixture: a hidden OpenGL 4.5 core window (run the tests under Xvfb) whose context
// stays current for the whole test suite, and a pixel read-back helper.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct GLFWwindow;

class GlTest : public ::testing::Test {
 public:
  // Run with the window's context still current before the window goes: what the program keeps of
  // that context process-wide (compiled shader caches) is dropped there, so that the next suite's
  // window does not use names that died with this one. Set by the fixtures of the layers above.
  static void (*releaseContextObjects)();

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

// The main render buffer's camera (matrices, orbit, eye, angles, field of view, planes) as a fresh
// process has it: a timeline's camera publishes into the main buffer, which outlives every test.
void ResetMainBufferCamera();
