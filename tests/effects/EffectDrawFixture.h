// Drawing effects for real: a 64 × 64 colour target with depth and stencil, the built-in shaders,
// a render buffer standing in for the current one with an orthographic camera, and helpers that
// make effects from JSON and read pixels back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "effects/fxBase.h"
#include "gpu/RenderBuffer.h"
#include "support/GlTestWindow.h"

struct Pixel {
  int r = 0, g = 0, b = 0, a = 0;
};

// Drops what the process keeps of the current context's shaders (the built-in ones, the shared
// quad, the compiled stages cached by their text), so that the next suite's window compiles its
// own instead of linking names that die with this one. Call it before the window goes.
void ReleaseThisContextsShaders();

class EffectDrawTest : public GlTest {
 protected:
  static constexpr int kSize = 64;
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Clears the target to a grey level (0..255) with depth 1 and stencil 0.
  void Clear(int grey);
  // Camera looking down -z from z = 5 with x and y from -extent to extent across the target.
  void SetOrthoCamera(float extent);
  // The effect of a class with its properties (a JSON object text); null on failure.
  static fxBase* Make(const std::string& className, const std::string& properties = "{}");
  // Target pixel at (x, y), origin at the bottom left.
  static Pixel At(int x, int y);
  // A w × h RGBA8 texture with nearest filtering, rows bottom first.
  static uint32_t MakeTexture(int w, int h, const std::vector<uint8_t>& rgba);

  RenderBuffer camera;
  std::vector<uint32_t> textures;

 private:
  uint32_t framebuffer_ = 0;
  uint32_t color_ = 0;
  uint32_t depthStencil_ = 0;
};
