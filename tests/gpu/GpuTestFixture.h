// Fixture of the gpu tests: the shared hidden GL window with the "context alive" flag raised, plus a
// tiny shader program that draws the shared quad in one constant colour at one depth.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/GlTestWindow.h"

class GpuTest : public GlTest {
 public:
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Draws the shared quad with `color` at depth z (clip space); the program is built once per suite.
  static void DrawSolidQuad(float r, float g, float b, float a, float z = 0.0f);
  // Texels of level 0 of a 2D texture as RGBA floats, bottom row first.
  static std::vector<float> ReadTexture(uint32_t texture, int width, int height);
  static std::string LogText();

  static uint32_t solidProgram;
};

// DrawSolidQuad for helpers outside the fixture.
void GpuTestDraw(float r, float g, float b, float a, float z = 0.0f);

// Compiles and links a vertex + fragment program (0 on failure, with the reason printed).
uint32_t BuildTestProgram(const char* vertexSource, const char* fragmentSource);
