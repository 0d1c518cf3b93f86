// The vector layer rendered for real into a small render buffer and read back: dots and lines at
// their projected pixels, trails with their weights, empty frames, import and export, resize,
// the state a render leaves behind, creation failures, and the shadow pass.
#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/LogConsole.h"
#include "display/VectorDisplay.h"
#include "gpu/Framebuffer.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "support/GlTestWindow.h"

namespace {

constexpr int kSize = 64;

class VectorRenderTest : public GlTest {
 protected:
  // Everything drawn is finished and released before the window goes; GLFW stays initialised (as in
  // the gpu tests): terminating it unloads the driver, whose last blocks would then look like leaks.
  static void TearDownTestSuite() {
    if (window) {
      glFinish();
      ReleaseGpuObjects();
      glfwDestroyWindow(window);
    }
    window = nullptr;
    SetGlContextAlive(false);
  }

  void SetUp() override {
    GlTest::SetUp();
    SetGlContextAlive(true);
    target = std::make_unique<RenderBuffer>();
    target->Create("Target", kSize, kSize, kRenderBufferHasFramebuffer, kFbColor | kFbDepth);
    // World x, y in -32..32 map one unit to one pixel: pixel = world + 32.
    target->viewProjection = glm::ortho(-32.0f, 32.0f, -32.0f, 32.0f, -100.0f, 100.0f);
    RenderBuffer::Current = target.get();
    VectorHistoryIndex = 0;
    display = std::make_unique<VectorDisplay>();
    ASSERT_TRUE(display->Create("Target", kSize, kSize, nullptr)) << display->errorText;
    // No glow unless a test asks for it: pixel values then follow the weights exactly.
    display->params.colorBrightness = 0.0f;
    BindTarget(0.0f, 0.0f, 0.0f, 0.0f);
  }

  void TearDown() override {
    display.reset();
    RenderBuffer::Current = nullptr;
    target.reset();
    VectorHistoryIndex = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glUseProgram(0);
  }

  void BindTarget(float r, float g, float b, float a) {
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer->GetFramebufferObject());
    glViewport(0, 0, kSize, kSize);
    glClearColor(r, g, b, a);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // RGBA of one pixel of the target.
  glm::ivec4 Pixel(int x, int y) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target->framebuffer->GetFramebufferObject());
    const std::vector<uint8_t> p = ReadPixels(x, y, 1, 1);
    return glm::ivec4(p[0], p[1], p[2], p[3]);
  }

  void NextFrame() { VectorHistoryIndex = (VectorHistoryIndex + 1) % kVectorHistorySlots; }

  std::unique_ptr<RenderBuffer> target;
  std::unique_ptr<VectorDisplay> display;
};

VectorVertex Dot(float x, float y, glm::vec3 color = glm::vec3(1.0f)) {
  VectorVertex v;
  v.position = glm::vec3(x, y, 0.0f);
  v.color = color;
  return v;
}

TEST_F(VectorRenderTest, DotIsBrightAtItsProjectedPixelOnly) {
  // Dots are 20 pixels in half size at most (thickness 20), lines 10 pixels in half width.
  display->AddDot(Dot(10.5f, -4.5f, glm::vec3(0.0f, 1.0f, 0.0f)));
  display->Render(nullptr, false);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const glm::ivec4 centre = Pixel(42, 27);
  EXPECT_GT(centre.g, 180);
  EXPECT_LT(centre.r, 10);
  EXPECT_LT(Pixel(10, 50).g, 5);
  EXPECT_LT(Pixel(60, 27).g, 5);
  EXPECT_EQ(display->dots.count, 0);  // a render empties the arrays
}

// At 16:9 a stroke is as wide across a horizontal as across a vertical run, T pixels for a screen
// thickness T, and a dot or a one-point stroke is a square of 2T pixels. Measured on a read-back
// with T fixed at 20: the lit run through each shape's middle (its soft edges fade to nothing in the
// last pixel or so).
TEST_F(VectorRenderTest, StrokeAndDotSizesAtSixteenByNine) {
  constexpr int kW = 320, kH = 180;
  RenderBuffer wide;
  wide.Create("Wide", kW, kH, kRenderBufferHasFramebuffer, kFbColor | kFbDepth);
  wide.viewProjection = glm::ortho(0.0f, static_cast<float>(kW), 0.0f, static_cast<float>(kH), -100.0f, 100.0f);
  RenderBuffer::Current = &wide;
  VectorDisplay layer;
  ASSERT_TRUE(layer.Create("Wide", kW, kH, nullptr)) << layer.errorText;
  layer.params.colorBrightness = 0.0f;
  layer.params.thicknessMinMax = glm::vec2(2.0f);  // 20 screen units, whatever the width

  layer.Line(glm::vec3(20.0f, 40.25f, 0.0f), glm::vec3(140.0f, 40.25f, 0.0f));
  layer.Line(glm::vec3(240.25f, 20.0f, 0.0f), glm::vec3(240.25f, 160.0f, 0.0f));
  layer.AddDot(Dot(80.25f, 130.25f));
  layer.MoveTo(glm::vec3(160.25f, 130.25f, 0.0f));  // a one-point stroke: the line program's dot
  layer.EndStroke();

  glBindFramebuffer(GL_FRAMEBUFFER, wide.framebuffer->GetFramebufferObject());
  glViewport(0, 0, kW, kH);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  layer.Render(nullptr, false);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, wide.framebuffer->GetFramebufferObject());
  const std::vector<uint8_t> pixels = ReadPixels(0, 0, kW, kH);
  RenderBuffer::Current = target.get();
  layer.Release();
  wide.Destroy();

  const auto lit = [&](int x, int y) { return pixels[4 * static_cast<size_t>(y * kW + x)] > 0; };
  // Lit pixels in a column (x fixed, y from y0 to y1) or a row (y fixed).
  const auto column = [&](int x, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) n += lit(x, y) ? 1 : 0;
    return n;
  };
  const auto row = [&](int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += lit(x, y) ? 1 : 0;
    return n;
  };
  EXPECT_NEAR(column(80, 0, 90), 20, 2) << "across the horizontal stroke";
  EXPECT_NEAR(row(90, 200, kW), 20, 2) << "across the vertical stroke";
  EXPECT_NEAR(row(130, 40, 120), 40, 2) << "the dot, across";
  EXPECT_NEAR(column(80, 90, kH), 40, 2) << "the dot, up";
  EXPECT_NEAR(row(130, 120, 200), 40, 2) << "the one-point stroke, across";
  EXPECT_NEAR(column(160, 90, kH), 40, 2) << "the one-point stroke, up";
}

TEST_F(VectorRenderTest, LinesAndGlow) {
  // A horizontal line from x -20 to 20 at y 0, with the glow on.
  display->params.colorBrightness = 1.0f;
  display->Line(glm::vec3(-20, 0.5f, 0), glm::vec3(20, 0.5f, 0));
  display->Render(nullptr, false);
  EXPECT_GT(Pixel(32, 32).r, 200);
  EXPECT_GT(Pixel(20, 32).r, 200);
  // The glow reaches beyond the line's 10-pixel half width, weaker than the line.
  EXPECT_GT(Pixel(32, 45).r, 0);
  EXPECT_LT(Pixel(32, 45).r, Pixel(32, 32).r / 2);
  // Without glow nothing shows there.
  BindTarget(0, 0, 0, 0);
  display->params.colorBrightness = 0.0f;
  display->Line(glm::vec3(-20, 0.5f, 0), glm::vec3(20, 0.5f, 0));
  display->Render(nullptr, false);
  EXPECT_EQ(Pixel(32, 45).r, 0);
  // A zero-length segment is drawn as a dot.
  BindTarget(0, 0, 0, 0);
  display->Line(glm::vec3(5.5f, 5.5f, 0), glm::vec3(5.5f, 5.5f, 0));
  display->Render(nullptr, false);
  EXPECT_GT(Pixel(37, 37).r, 150);
  EXPECT_EQ(Pixel(52, 12).r, 0);
}

TEST_F(VectorRenderTest, OlderFramesFadeWithTheirWeights) {
  struct Case {
    float steps, initial, final;
    float ratio;  // second frame's line brightness over the first's
  };
  const Case cases[] = {{10, 0.5f, 0.5f, 0.5f}, {10, 0.2f, 0.2f, 0.2f}, {1, 0.5f, 0.5f, 0.0f}, {2, 0.3f, 0.9f, 0.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    VectorDisplayParams block = display->params;
    block.decaySteps = c.steps;
    block.decayInitial = c.initial;
    block.decayFinal = c.final;
    ++display->historyId;  // each case starts with an empty ring
    BindTarget(0, 0, 0, 0);
    display->Line(glm::vec3(-20, 10.5f, 0), glm::vec3(20, 10.5f, 0));
    display->Render(&block, false);
    const int first = Pixel(32, 42).r;
    ASSERT_GT(first, 150);
    NextFrame();
    // The next frame draws only a dot elsewhere; the line comes from the history.
    BindTarget(0, 0, 0, 0);
    display->AddDot(Dot(-19.5f, -19.5f));
    display->Render(&block, false);
    EXPECT_NEAR(Pixel(32, 42).r, first * c.ratio, 4.0);
    EXPECT_GT(Pixel(12, 12).r, 150);
    NextFrame();
  }
}

// A render blurs and composites only where it drew (its primitives' screen boxes widened by a
// stroke's reach, then by the blur's): the result must equal the whole-pass glow and composite,
// which a caller's scissor over the whole target brings back. Pictures at 16:9, where the blur's
// horizontal step is not a whole texel, compared pixel for pixel.
TEST_F(VectorRenderTest, GlowLimitedToTheDrawnAreaEqualsTheWholePassGlow) {
  constexpr int kW = 256, kH = 144;
  RenderBuffer wide;
  wide.Create("Wide", kW, kH, kRenderBufferHasFramebuffer, kFbColor | kFbDepth);
  const glm::mat4 camera = glm::ortho(-128.0f, 128.0f, -72.0f, 72.0f, -100.0f, 100.0f);
  RenderBuffer::Current = &wide;
  VectorDisplay layer;
  ASSERT_TRUE(layer.Create("Wide", kW, kH, nullptr)) << layer.errorText;
  const glm::vec4 background(0.1f, 0.2f, 0.3f, 0.5f);

  struct Case {
    const char* name;
    float brightness;
    int32_t exportColor;
    float steps;  // > 1: three frames under a moving camera, drawn with their own cameras
    void (*draw)(VectorDisplay&, int frame);
    bool visible;  // false: everything off screen, the target keeps its background
  };
  const Case cases[] = {
      {"corner stroke, full glow", 1.0f, 1, 1.0f,
       [](VectorDisplay& d, int) { d.Line(glm::vec3(100, 50, 0), glm::vec3(140, 80, 0)); }, true},
      {"small stroke, copy", 0.35f, 0, 1.0f,
       [](VectorDisplay& d, int) { d.Line(glm::vec3(-10, 3, 0), glm::vec3(12, -4, 0)); }, true},
      {"dot, max", 0.8f, 2, 1.0f, [](VectorDisplay& d, int) { d.AddDot(Dot(-110.0f, -60.0f)); }, true},
      {"sharp join, alpha", 1.2f, 3, 1.0f,
       [](VectorDisplay& d, int) {
         d.MoveTo(-60, -20, 0);
         d.LineTo(-40, 30, 0);
         d.LineTo(-30, -25, 0);
         d.EndStroke();
       },
       true},
      {"triangle", 0.6f, 1, 1.0f,
       [](VectorDisplay& d, int) { d.AddTriangle(glm::vec3(20, 20, 0), glm::vec3(40, 25, 0), glm::vec3(30, 45, 0)); },
       true},
      {"trails under a moving camera", 1.0f, 1, 3.0f,
       [](VectorDisplay& d, int f) {
         d.Line(glm::vec3(-30.0f + 25.0f * static_cast<float>(f), 40, 0), glm::vec3(-20.0f + 25.0f * f, 60, 0));
       },
       true},
      {"off screen", 1.0f, 1, 1.0f,
       [](VectorDisplay& d, int) { d.Line(glm::vec3(200, 100, 0), glm::vec3(260, 120, 0)); }, false},
  };
  auto render = [&](const Case& c, bool wholePass) {
    ++layer.historyId;  // an empty ring
    VectorHistoryIndex = 0;
    VectorDisplayParams block = layer.params;
    block.colorBrightness = c.brightness;
    block.exportColor = c.exportColor;
    block.decaySteps = c.steps;
    block.decayInitial = block.decayFinal = 0.7f;
    block.decayCamera = c.steps > 1.0f;
    block.thicknessFactor = 3.0f;  // wide strokes: their reach counts
    const int frames = c.steps > 1.0f ? 3 : 1;
    glBindFramebuffer(GL_FRAMEBUFFER, wide.framebuffer->GetFramebufferObject());
    glViewport(0, 0, kW, kH);
    for (int f = 0; f < frames; ++f) {
      wide.viewProjection = glm::translate(camera, glm::vec3(-8.0f * static_cast<float>(f), 3.0f * f, 0.0f));
      glClearColor(background.r, background.g, background.b, background.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      c.draw(layer, f);
      if (wholePass) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, kW, kH);
      }
      layer.Render(&block, false);
      glDisable(GL_SCISSOR_TEST);
      VectorHistoryIndex = (VectorHistoryIndex + 1) % kVectorHistorySlots;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, wide.framebuffer->GetFramebufferObject());
    return ReadPixels(0, 0, kW, kH);
  };
  const glm::ivec4 back = glm::ivec4(glm::round(background * 255.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> limited = render(c, false);
    const std::vector<uint8_t> whole = render(c, true);
    ASSERT_EQ(limited.size(), whole.size());
    int differing = 0, changed = 0, maxDifference = 0;
    for (size_t i = 0; i < limited.size(); ++i) {
      const int d = std::abs(static_cast<int>(limited[i]) - static_cast<int>(whole[i]));
      differing += d != 0;
      maxDifference = std::max(maxDifference, d);
      changed += std::abs(static_cast<int>(whole[i]) - back[static_cast<int>(i % 4)]) > 1;
    }
    EXPECT_EQ(differing, 0) << "max difference " << maxDifference;
    if (c.visible) {
      // The glow lights far more than the strokes' own pixels: the comparison covers it.
      EXPECT_GT(changed, 400);
    } else {
      EXPECT_EQ(changed, 0);
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  layer.Release();
  RenderBuffer::Current = target.get();
}

// A render that keeps the layer's picture (no clear) blurs and composites all of it, not only where
// it drew itself: a line kept from the render before comes back with its glow around a dot drawn far
// from it (beyond the blur's reach), as when a caller's scissor over the whole target makes the pass
// cover everything.
TEST_F(VectorRenderTest, ARenderThatKeepsItsPictureGlowsAndCompositesAllOfIt) {
  constexpr int kW = 256, kH = 144;
  RenderBuffer wide;
  wide.Create("Wide", kW, kH, kRenderBufferHasFramebuffer, kFbColor | kFbDepth);
  wide.viewProjection = glm::ortho(-128.0f, 128.0f, -72.0f, 72.0f, -100.0f, 100.0f);
  RenderBuffer::Current = &wide;
  VectorDisplay layer;
  ASSERT_TRUE(layer.Create("Wide", kW, kH, nullptr)) << layer.errorText;
  auto pixel = [&](int x, int y) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, wide.framebuffer->GetFramebufferObject());
    return static_cast<int>(ReadPixels(x, y, 1, 1)[0]);
  };
  auto clearTarget = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, wide.framebuffer->GetFramebufferObject());
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  };
  for (const int32_t exportColor : {1, 0}) {
    SCOPED_TRACE(exportColor);
    VectorDisplayParams block = layer.params;
    block.colorBrightness = 1.0f;
    block.exportColor = exportColor;
    int lineFirst = 0, glowFirst = 0;
    auto render = [&](bool wholePass) {
      ++layer.historyId;  // an empty ring
      // The first render draws a line in the top-right corner (pixel row 127, columns 218 to 248).
      clearTarget();
      layer.Line(glm::vec3(90, 55.5f, 0), glm::vec3(120, 55.5f, 0));
      layer.Render(&block, false);
      lineFirst = pixel(233, 127);
      glowFirst = pixel(233, 114);
      // The second one draws a dot in the bottom-left corner over a cleared target and keeps the line.
      clearTarget();
      layer.AddDot(Dot(-119.5f, -64.5f));
      if (wholePass) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, kW, kH);
      }
      layer.Render(&block, true);
      glDisable(GL_SCISSOR_TEST);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, wide.framebuffer->GetFramebufferObject());
      return ReadPixels(0, 0, kW, kH);
    };
    const std::vector<uint8_t> whole = render(true);
    const std::vector<uint8_t> kept = render(false);
    ASSERT_GT(lineFirst, 150);
    ASSERT_GT(glowFirst, 0);
    ASSERT_LT(glowFirst, lineFirst / 2) << "a glow pixel, off the line";
    EXPECT_GT(pixel(8, 7), 150) << "the new dot";
    EXPECT_NEAR(pixel(233, 127), lineFirst, 2) << "the kept line";
    EXPECT_NEAR(pixel(233, 114), glowFirst, 2) << "the kept line's glow";
    ASSERT_EQ(kept.size(), whole.size());
    int differing = 0;
    for (size_t i = 0; i < kept.size(); ++i) differing += kept[i] != whole[i];
    EXPECT_EQ(differing, 0) << "against the whole-pass render";
  }
  layer.Release();
  RenderBuffer::Current = target.get();
}

// A render of strokes alone skips its depth clear; a later render that keeps the picture must not
// test against the depth an older triangle left there, which is no longer in the picture.
TEST_F(VectorRenderTest, ARenderThatKeepsItsPictureIsNotHiddenByAnOlderDepth) {
  display->params.decaySteps = 1.0f;
  display->params.triangleCulling = false;
  // A near triangle over the centre writes its depth.
  display->AddTriangle(glm::vec3(-30, -30, 50), glm::vec3(30, -30, 50), glm::vec3(0, 30, 50));
  display->Render(nullptr, false);
  // Strokes alone in the same history slot, cleared: a line in the top-left corner; the triangle is
  // gone from the picture and from the ring.
  BindTarget(0, 0, 0, 0);
  display->Line(glm::vec3(-30, 28.5f, 0), glm::vec3(-20, 28.5f, 0));
  display->Render(nullptr, false);
  ASSERT_GT(Pixel(7, 60).r, 150);
  // A dot behind where the triangle was, in a render that keeps the picture (copied out).
  BindTarget(0, 0, 0, 0);
  display->AddDot(Dot(0.5f, 0.5f));
  display->params.exportColor = 0;
  display->Render(nullptr, true);
  EXPECT_GT(Pixel(32, 32).r, 150) << "the dot";
  EXPECT_GT(Pixel(7, 60).r, 150) << "the kept line";
}

// Strokes beyond the fog's start take the fog colour; a render whose strokes all lie before it
// uses the program without fog, whose pixels must be those the fogged program gives there.
TEST_F(VectorRenderTest, StrokesTakeTheFogBeyondItsStartOnly) {
  // Orthographic, w = 1: the fog depth (z + w) / 2 of clip space is (1 - world z / 100) / 2.
  display->params.fogZMinMax = glm::vec2(0.3f, 0.6f);
  display->params.fogPower = 1.0f;
  display->params.fogColor = glm::vec3(1.0f, 0.0f, 0.0f);
  display->params.decaySteps = 1.0f;  // no trail: the second frame draws its own line only
  auto near = [&] { display->Line(glm::vec3(-20, 10.5f, 60), glm::vec3(20, 10.5f, 60)); };  // depth 0.2
  auto far = [&] { display->Line(glm::vec3(-20, -9.5f, 0), glm::vec3(20, -9.5f, 0)); };    // depth 0.5
  near();
  far();
  display->Render(nullptr, false);
  const glm::ivec4 nearFogged = Pixel(32, 42);
  const glm::ivec4 farFogged = Pixel(32, 22);
  EXPECT_GT(nearFogged.g, 200);
  EXPECT_EQ(nearFogged.r, nearFogged.g);
  // Two thirds of the way to red: green and blue at a third of red.
  EXPECT_GT(farFogged.r, 200);
  EXPECT_NEAR(farFogged.g, farFogged.r / 3.0, 2.0);
  EXPECT_EQ(farFogged.g, farFogged.b);
  NextFrame();
  BindTarget(0, 0, 0, 0);
  near();
  display->Render(nullptr, false);
  EXPECT_EQ(Pixel(32, 42), nearFogged);
  EXPECT_EQ(Pixel(32, 22), glm::ivec4(0));
}

TEST_F(VectorRenderTest, TargetsAreMadeByTheFirstPassThatDraws) {
  display.reset();
  const int32_t before = LiveFramebufferGLObjectCount();
  display = std::make_unique<VectorDisplay>();
  ASSERT_TRUE(display->Create("Target", kSize, kSize, nullptr)) << display->errorText;
  display->params.colorBrightness = 0.0f;
  EXPECT_EQ(LiveFramebufferGLObjectCount(), before) << "a layer nothing draws into holds no target";
  EXPECT_FALSE(display->history.created) << "nor its ring's buffers";
  display->Render(nullptr, false);
  EXPECT_EQ(LiveFramebufferGLObjectCount(), before) << "nor after an empty frame";

  // The first pass makes the pass target and, with glow, the two glow targets; the texture the
  // caller had bound stays bound.
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  {
    const VectorGlowScope scope(display.get(), 1.0f);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
  }
  EXPECT_EQ(LiveFramebufferGLObjectCount(), before + 3);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &texture);

  BindTarget(0.0f, 0.0f, 0.0f, 0.0f);
  display->AddDot(Dot(10.5f, -4.5f, glm::vec3(0.0f, 1.0f, 0.0f)));
  display->Render(nullptr, false);
  EXPECT_GT(Pixel(42, 27).g, 180);
  EXPECT_LT(Pixel(10, 50).g, 5);
  EXPECT_TRUE(display->history.created);
}

TEST_F(VectorRenderTest, AnEmptyFrameEmptiesItsSlotAndDrawsNothing) {
  display->Line(glm::vec3(-20, 10.5f, 0), glm::vec3(20, 10.5f, 0));
  display->Render(nullptr, false);
  ASSERT_GT(Pixel(32, 42).r, 150);
  // Same history index (a paused frame), nothing drawn: the slot is emptied and nothing is shown.
  BindTarget(0, 0, 0, 0);
  display->Render(nullptr, false);
  EXPECT_EQ(Pixel(32, 42).r, 0);
  EXPECT_EQ(display->history.counts[VectorHistory::kLines][0], 0);
  EXPECT_EQ(display->history.totals[VectorHistory::kLines], 0);
  // The next frame's dot shows no trail of the line.
  NextFrame();
  display->AddDot(Dot(-19.5f, -19.5f));
  display->Render(nullptr, false);
  EXPECT_EQ(Pixel(32, 42).r, 0);
  EXPECT_GT(Pixel(12, 12).r, 150);
}

TEST_F(VectorRenderTest, ExportAndImportOfColour) {
  struct Case {
    int32_t importColor, importDepth, exportColor;
    glm::ivec4 away;  // a pixel the dot does not touch, over a red target
  };
  const Case cases[] = {
      {0, 0, 1, {255, 0, 0, 255}},  // Add: the target shows through
      {0, 0, 0, {0, 0, 0, 0}},      // Copy: transparent pass pixels replace the target
      {1, 1, 0, {255, 0, 0, 255}},  // both imports: the pass is not cleared, the colour comes back
      {0, 1, 0, {0, 0, 0, 0}},      // depth only: colour is cleared
      {1, 0, 0, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.importColor << c.importDepth << c.exportColor);
    BindTarget(1, 0, 0, 1);
    VectorDisplayParams block = display->params;
    block.importColor = c.importColor;
    block.importDepth = c.importDepth;
    block.exportColor = c.exportColor;
    display->AddDot(Dot(0.5f, 0.5f, glm::vec3(0, 0, 1)));
    display->Render(&block, false);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(Pixel(5, 5), c.away);
    EXPECT_GT(Pixel(32, 32).b, 150);
    NextFrame();
  }
  // No-clear keeps what an earlier pass left in the layer.
  BindTarget(0, 0, 0, 0);
  display->AddDot(Dot(-9.5f, -9.5f));
  display->Render(nullptr, false);
  display->AddDot(Dot(10.5f, 10.5f));
  display->params.exportColor = 0;
  display->Render(nullptr, true);
  EXPECT_GT(Pixel(22, 22).r, 150);
  EXPECT_GT(Pixel(42, 42).r, 150);
}

TEST_F(VectorRenderTest, ImportAndExportOfDepth) {
  auto depthAt = [&](int x, int y) {
    float d = -1.0f;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target->framebuffer->GetFramebufferObject());
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
  };
  struct Case {
    int32_t importDepth, exportDepth;
    bool dotShows;
    float depthAfter;  // at the triangle's pixels
  };
  // The target's depth is cleared to 0.25, nearer than the layer's primitives at z 0 (depth 0.5).
  const Case cases[] = {{0, 0, true, 0.25f}, {1, 0, false, 0.25f}, {0, 1, true, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.importDepth << c.exportDepth);
    BindTarget(0, 0, 0, 0);
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    VectorDisplayParams block = display->params;
    block.importDepth = c.importDepth;
    block.exportDepth = c.exportDepth;
    block.triangleCulling = false;
    display->AddDot(Dot(-15.5f, 10.5f));
    display->AddTriangle(glm::vec3(0, -20, 0), glm::vec3(20, -20, 0), glm::vec3(20, 0, 0));
    display->Render(&block, false);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(Pixel(16, 42).r > 150, c.dotShows);
    EXPECT_NEAR(depthAt(48, 20), c.depthAfter, 0.001f);
    ++display->historyId;
  }
}

TEST_F(VectorRenderTest, TriangleEdgesGlowUnlessHidden) {
  // A white-edged black triangle: its bottom edge (from vertex 0 to 1) glows, its inside does not;
  // flagged hidden on vertex 0, the bottom edge stays black too.
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    BindTarget(0, 0, 0, 0);
    display->params.triangleCulling = false;
    display->AddTriangle(glm::vec3(-20, -20, 0), glm::vec3(20, -20, 0), glm::vec3(0, 20, 0));
    if (hidden) display->triangles.data[0].v[0].flags |= PTF_TRIANGLE_DISCARDLINE;
    display->Render(nullptr, false);
    EXPECT_EQ(Pixel(32, 28).r, 0);              // inside
    EXPECT_EQ(Pixel(32, 12).r > 150, !hidden);  // on the bottom edge
    EXPECT_GT(Pixel(22, 22).r, 150);            // on the left edge
    ++display->historyId;
  }
}

// A triangle in front hides a line behind it; the next frame, strokes alone (no trail), the line
// shows again: that frame neither keeps the triangle's depth nor tests against it.
TEST_F(VectorRenderTest, StrokesAloneAreNotHiddenByAnEarlierFramesDepth) {
  display->params.decaySteps = 1.0f;
  display->params.triangleCulling = false;
  auto line = [&] { display->Line(glm::vec3(-20, 0.5f, -50), glm::vec3(20, 0.5f, -50)); };
  display->AddTriangle(glm::vec3(-30, -30, 50), glm::vec3(30, -30, 50), glm::vec3(0, 30, 50));
  line();
  display->Render(nullptr, false);
  EXPECT_EQ(Pixel(32, 32).r, 0);  // inside the black triangle, in front of the line
  NextFrame();
  BindTarget(0, 0, 0, 0);
  line();
  display->Render(nullptr, false);
  EXPECT_GT(Pixel(32, 32).r, 200);
  NextFrame();
}

TEST_F(VectorRenderTest, TexturedTrianglesDrawTheirMaterialsRunByRun) {
  GLuint green = 0;
  const uint8_t texels[4 * 4] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  glGenTextures(1, &green);
  glBindTexture(GL_TEXTURE_2D, green);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);

  // Two triangles: the left one with the green texture, the right one without (black colour).
  display->params.thicknessFactor = 0.0f;  // faces only
  display->params.thicknessMinMax = glm::vec2(0.0f, 0.0001f);
  display->params.blackColor = glm::vec3(0.5f, 0.0f, 0.0f);
  display->params.lightColor = glm::vec3(0.0f);  // ambient only: colours as they are
  display->ReserveTexturedTriangles(2);
  const float xs[2] = {-25.0f, 5.0f};
  for (int t = 0; t < 2; ++t) {
    VectorTriangle& tri = display->texturedTriangles.data[t];
    const glm::vec3 corners[3] = {{xs[t], -10, 0}, {xs[t] + 20, -10, 0}, {xs[t] + 10, 10, 0}};
    for (int k = 0; k < 3; ++k) {
      tri.v[k].position = corners[k];
      tri.v[k].flags = PTF_TEXTURE_MAPPING | static_cast<int32_t>(0x80800000u);  // uv (0.5, 0.5)
    }
    VectorMaterial::Init(display->materials[t], nullptr, nullptr);
    display->materials[t].texture = t == 0 ? green : 0;
    display->materials[t].setupUV = glm::vec4(0, 0, 1, 1);
  }
  display->texturedTriangles.count = 2;
  display->Render(nullptr, false);
  const glm::ivec4 left = Pixel(17, 30);
  const glm::ivec4 right = Pixel(47, 30);
  EXPECT_GT(left.g, 200);
  EXPECT_LT(left.r, 30);
  EXPECT_NEAR(right.r, 128, 3);
  EXPECT_LT(right.g, 30);
  EXPECT_EQ(display->texturedTriangles.count, 0);
  glDeleteTextures(1, &green);
}

TEST_F(VectorRenderTest, ResizeRestartsTheRing) {
  display->Line(glm::vec3(-20, 10.5f, 0), glm::vec3(20, 10.5f, 0));
  display->Render(nullptr, false);
  NextFrame();
  ASSERT_TRUE(display->Resize(48, 48));
  EXPECT_TRUE(display->Resize(48, 48));  // unchanged: nothing to do
  display->Line(glm::vec3(0, 0, 0), glm::vec3(1, 0, 0));
  ASSERT_TRUE(display->Resize(kSize, kSize));  // empties the arrays too
  EXPECT_EQ(display->lines.count, 0);
  BindTarget(0, 0, 0, 0);
  display->AddDot(Dot(-19.5f, -19.5f));
  display->Render(nullptr, false);
  EXPECT_EQ(Pixel(32, 42).r, 0);
  EXPECT_GT(Pixel(12, 12).r, 150);
  EXPECT_FALSE(display->Resize(0, 4));
  EXPECT_EQ(display->errorText, "[Target.Vector] Invalid size creation 0x4\n");
}

TEST_F(VectorRenderTest, ARenderRestoresBindingViewportAndStencilAndDropsLentPointers) {
  const GLuint fbo = target->framebuffer->GetFramebufferObject();
  glViewport(3, 4, 40, 30);
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_FALSE);
  VectorHistory ring;
  ring.Create();
  VectorDisplayParams block = display->params;
  block.history = &ring;
  display->AddDot(Dot(0.5f, 0.5f));
  display->Render(&block, false);
  GLint bound = 0, viewport[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(static_cast<GLuint>(bound), fbo);
  EXPECT_EQ(viewport[0], 3);
  EXPECT_EQ(viewport[1], 4);
  EXPECT_EQ(viewport[2], 40);
  EXPECT_EQ(viewport[3], 30);
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLboolean depthMask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_EQ(depthMask, GL_FALSE);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  EXPECT_EQ(ring.counts[VectorHistory::kDots][0], 1);  // the lent ring received the frame
  EXPECT_EQ(display->history.counts[VectorHistory::kDots][0], 0);
  EXPECT_EQ(display->params.history, nullptr);  // not kept past the render
  ring.Release();

  // BeginPass / EndPass alone restore the same way.
  glViewport(1, 2, 30, 20);
  const uint32_t previous = display->BeginPass(true);
  EXPECT_EQ(previous, fbo);
  display->EndPass(previous);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(static_cast<GLuint>(bound), fbo);
  EXPECT_EQ(viewport[2], 30);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VectorRenderTest, SkippedRendersStillEmptyTheArrays) {
  // No camera (field of view 0): nothing drawn, nothing kept.
  target->fieldOfView = 0.0f;
  display->Line(glm::vec3(-20, 10.5f, 0), glm::vec3(20, 10.5f, 0));
  display->Render(nullptr, false);
  EXPECT_EQ(display->lines.count, 0);
  EXPECT_EQ(Pixel(32, 42).r, 0);
  target->fieldOfView = 1.0f;
  // A lent ring without GL objects draws nothing.
  VectorHistory ring;
  VectorDisplayParams block = display->params;
  block.history = &ring;
  display->AddDot(Dot(0.5f, 0.5f));
  display->Render(&block, false);
  EXPECT_EQ(display->dots.count, 0);
  EXPECT_EQ(Pixel(32, 32).r, 0);
  // A layer that was never created draws nothing and keeps nothing.
  VectorDisplay unmade;
  unmade.AddDot(Dot(0, 0));
  unmade.Render(nullptr, false);
  EXPECT_EQ(unmade.dots.count, 0);
  EXPECT_EQ(Pixel(32, 32).r, 0);
}

TEST_F(VectorRenderTest, CreateReportsBadInputAndKeepsItsRealState) {
  VectorDisplay d;
  ClearLog();
  EXPECT_FALSE(d.Create("", 8, 8, nullptr));  // not hidden by the ".Vector" suffix
  EXPECT_EQ(d.errorText, "[] Invalid empty name\n");
  EXPECT_FALSE(d.Create("X", 0, 8, nullptr));
  EXPECT_EQ(d.errorText, "[] Invalid size creation 0x8\n");
  EXPECT_FALSE(d.IsCreated());
  VectorDisplaySetup setup;
  setup.Enabled = 0x1201;
  ASSERT_TRUE(d.Create("X", 8, 8, &setup));
  EXPECT_EQ(d.name, "X.Vector");
  EXPECT_EQ(d.setup.Enabled, 1);  // the low byte
  EXPECT_EQ(d.lines.capacity, 60);
  EXPECT_EQ(d.texturedTriangles.capacity, 60);
  EXPECT_TRUE(d.Create("X", 8, 8, nullptr));
  d.Release();
  EXPECT_FALSE(d.IsCreated());
  EXPECT_EQ(d.width, 0);
  EXPECT_TRUE(d.name.empty());
  ASSERT_TRUE(d.Create("Y", 8, 8, nullptr));  // created again after a release
  EXPECT_TRUE(d.IsCreated());
}

TEST_F(VectorRenderTest, ShadowPassDarkensTheReceivingPixels) {
  // A floor at z 0 facing the camera, and a small caster between it and a light that comes straight
  // down the view axis; with shadows on, the floor under the caster is darker than elsewhere.
  display->params.triangleCulling = false;
  display->params.colorBrightness = 0.0f;
  display->params.blackColor = glm::vec3(0.0f);
  display->params.thicknessFactor = 0.0f;  // no edge lines: faces only
  display->params.thicknessMinMax = glm::vec2(0.0f, 0.0001f);
  VectorDisplayParams block = display->params;
  block.blackColor = glm::vec3(1.0f);  // white faces
  block.ambientColor = glm::vec3(0.0f);
  block.lightColor = glm::vec3(1.0f);
  block.lightDirection = glm::vec3(0.0f, 0.0f, -1.0f);
  block.lightShadow = 1.0f;
  block.shadowPosDist = glm::vec4(0, 0, 0, 40);
  block.shadowBias = glm::vec2(0.001f, 0.001f);
  auto addScene = [&] {
    display->AddTriangle(glm::vec3(-30, -30, 0), glm::vec3(30, -30, 0), glm::vec3(30, 30, 0));
    display->AddTriangle(glm::vec3(-30, -30, 0), glm::vec3(30, 30, 0), glm::vec3(-30, 30, 0));
    display->AddTriangle(glm::vec3(-8, -8, 10), glm::vec3(8, -8, 10), glm::vec3(8, 8, 10));
  };
  Framebuffer shadow;
  shadow.Create("Shadow", 64, 64, kFbDepth | kFbDepthOnly);
  ASSERT_TRUE(shadow.IsComplete());
  addScene();
  display->RenderShadow(&shadow, &block, true);
  EXPECT_EQ(block.shadowFramebuffer, &shadow);
  EXPECT_NE(display->lightMatrix, glm::mat4(1.0f));
  // The caster is not drawn this time: only the floor, which receives its shadow.
  display->triangles.count = 2;
  display->Render(&block, false);
  const glm::ivec4 lit = Pixel(8, 32);      // floor, outside the caster's shadow
  const glm::ivec4 shaded = Pixel(34, 30);  // floor under the caster
  EXPECT_GT(lit.r, 200);
  EXPECT_LT(shaded.r, 60);
  EXPECT_EQ(display->params.shadowFramebuffer, nullptr);  // not kept past the render

  // Shadows off: the same floor is lit everywhere.
  BindTarget(0, 0, 0, 0);
  addScene();
  display->triangles.count = 2;
  block.lightShadow = 0.0f;
  display->Render(&block, false);
  EXPECT_GT(Pixel(34, 30).r, 200);
  shadow.Destroy();
}

// The layers of one context share its programs: a layer draws on after another one is released. A
// layer made in a second context, where the first context's program and texture names stand for
// other objects, builds its own and draws the same pixels.
TEST_F(VectorRenderTest, LayersShareTheirOwnContextsProgramsOnly) {
  auto second = std::make_unique<VectorDisplay>();
  ASSERT_TRUE(second->Create("Second", kSize, kSize, nullptr)) << second->errorText;
  second->params.colorBrightness = 0.0f;
  display.reset();
  second->AddDot(Dot(10.5f, -4.5f, glm::vec3(0.0f, 1.0f, 0.0f)));
  second->Render(nullptr, false);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_GT(Pixel(42, 27).g, 180);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target->framebuffer->GetFramebufferObject());
  const std::vector<uint8_t> row = ReadPixels(0, 27, kSize, 1);
  second.reset();

  GLFWwindow* other = OpenHiddenGlWindow(kSize, kSize);  // current from here on
  ASSERT_NE(other, nullptr);
  std::vector<uint8_t> otherRow;
  {
    std::vector<GLuint> programs, textures(64);
    for (int i = 0; i < 64; ++i) programs.push_back(glCreateProgram());
    glGenTextures(64, textures.data());
    for (const GLuint t : textures) glBindTexture(GL_TEXTURE_2D, t);  // a texture from its first bind
    glBindTexture(GL_TEXTURE_2D, 0);
    RenderBuffer otherTarget;
    otherTarget.Create("OtherTarget", kSize, kSize, kRenderBufferHasFramebuffer, kFbColor | kFbDepth);
    otherTarget.viewProjection = target->viewProjection;
    RenderBuffer::Current = &otherTarget;
    VectorDisplay third;
    ASSERT_TRUE(third.Create("Third", kSize, kSize, nullptr)) << third.errorText;
    third.params.colorBrightness = 0.0f;
    glBindFramebuffer(GL_FRAMEBUFFER, otherTarget.framebuffer->GetFramebufferObject());
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    third.AddDot(Dot(10.5f, -4.5f, glm::vec3(0.0f, 1.0f, 0.0f)));
    third.Render(nullptr, false);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, otherTarget.framebuffer->GetFramebufferObject());
    otherRow = ReadPixels(0, 27, kSize, 1);
    glFinish();
    third.Release();
    otherTarget.Destroy();
    for (const GLuint p : programs) glDeleteProgram(p);
    glDeleteTextures(64, textures.data());
    RenderBuffer::Current = target.get();
  }
  glfwDestroyWindow(other);
  ASSERT_TRUE(MakeGlContextCurrent(window));
  EXPECT_EQ(otherRow, row);

  // Back in the first context, its set serves a new layer again.
  display = std::make_unique<VectorDisplay>();
  ASSERT_TRUE(display->Create("Target", kSize, kSize, nullptr)) << display->errorText;
  display->params.colorBrightness = 0.0f;
  BindTarget(0.0f, 0.0f, 0.0f, 0.0f);
  display->AddDot(Dot(10.5f, -4.5f, glm::vec3(0.0f, 1.0f, 0.0f)));
  display->Render(nullptr, false);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target->framebuffer->GetFramebufferObject());
  EXPECT_EQ(ReadPixels(0, 27, kSize, 1), row);
}

}  // namespace
