// The fluid layer run for real on small targets and read back: target sizes, a splat carried and
// faded by the step, the pressure solve on a uniform flow, programs shared by two layers, bloom
// around a bright splat, and a paused frame that only composites.
#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/FluidDisplay.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "support/GlTestWindow.h"

namespace {

constexpr int kSize = 64;

// RGBA floats of a target's current side, bottom row first.
std::vector<float> ReadTarget(Framebuffer& target) {
  std::vector<float> pixels(static_cast<size_t>(target.width) * static_cast<size_t>(target.height) * 4u);
  glBindTexture(GL_TEXTURE_2D, target.GetColorTexture());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

float At(const std::vector<float>& pixels, const Framebuffer& target, int x, int y, int channel) {
  return pixels[(static_cast<size_t>(y) * static_cast<size_t>(target.width) + static_cast<size_t>(x)) * 4u +
                static_cast<size_t>(channel)];
}

class FluidDisplayTest : public GlTest {
 protected:
  static void TearDownTestSuite() {
    if (window) glFinish();
    SetGlContextAlive(false);
    if (window) glfwDestroyWindow(window);
    window = nullptr;
  }

  void SetUp() override {
    GlTest::SetUp();
    SetGlContextAlive(true);
    target = std::make_unique<RenderBuffer>();
    target->Create("Target", kSize, kSize, kRenderBufferHasFramebuffer, kFbColor);
    RenderBuffer::Current = target.get();
    FrameStep = 1.0f / 60.0f;
    FrameDelta = 1.0f / 60.0f;
  }

  void TearDown() override {
    RenderBuffer::Current = nullptr;
    target.reset();
    FrameStep = 0.0f;
    FrameDelta = 0.0f;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
    glUseProgram(0);
  }

  // A layer whose simulation runs at half size, with no bloom or sun rays unless asked.
  static std::unique_ptr<FluidDisplay> MakeLayer(const std::string& name, bool bloom = false) {
    auto layer = std::make_unique<FluidDisplay>();
    FluidDisplaySetup setup;
    setup.SimResolution = 0.5f;
    setup.SunrayResolution = 0.0f;
    setup.BloomIterations = bloom ? 8 : 0;
    EXPECT_TRUE(layer->Create(name, kSize, kSize, &setup)) << layer->errorText;
    layer->params.bloomIntensity = bloom ? 1.0f : 0.0f;
    layer->params.sunraysWeight = 0.0f;
    layer->ClearColor();
    layer->ClearVelocity();
    return layer;
  }

  std::unique_ptr<RenderBuffer> target;
};

TEST_F(FluidDisplayTest, TargetsTakeTheirFractionsAndNeverFallBelowOneTexel) {
  struct Case {
    int w, h;
    float sim, color, sunray;
    int simW, simH, dyeW, dyeH, sunW, sunH;
    std::vector<std::pair<int, int>> bloom;
  };
  const std::vector<Case> cases = {
      {320,
       180,
       0.125f,
       1.0f,
       0.25f,
       40,
       22,
       320,
       180,
       80,
       45,
       {{160, 90}, {80, 45}, {40, 22}, {20, 11}, {10, 5}, {5, 2}}},
      {8, 8, 0.125f, 1.0f, 0.25f, 1, 1, 8, 8, 2, 2, {{4, 4}, {2, 2}}},
      // Tiny fractions of a small layer still give 1 x 1 targets (clamped to 0.01 first).
      {3, 3, 0.0f, 0.001f, 0.01f, 1, 1, 1, 1, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    FluidDisplay layer;
    FluidDisplaySetup setup;
    setup.SimResolution = c.sim;
    setup.ColorResolution = c.color;
    setup.SunrayResolution = c.sunray;
    ASSERT_TRUE(layer.Create("Buf", c.w, c.h, &setup));
    EXPECT_EQ(layer.name, "Buf.Fluid");
    EXPECT_EQ(layer.velocity.width, c.simW);
    EXPECT_EQ(layer.velocity.height, c.simH);
    EXPECT_EQ(layer.pressure.width, c.simW);
    EXPECT_EQ(layer.curl.height, c.simH);
    EXPECT_EQ(layer.dye.width, c.dyeW);
    EXPECT_EQ(layer.dye.height, c.dyeH);
    EXPECT_EQ(layer.sunray.width, c.sunW);
    EXPECT_EQ(layer.sunray.height, c.sunH);
    ASSERT_EQ(layer.bloom.size(), c.bloom.size());
    for (size_t i = 0; i < c.bloom.size(); ++i) {
      EXPECT_EQ(layer.bloom[i]->width, c.bloom[i].first);
      EXPECT_EQ(layer.bloom[i]->height, c.bloom[i].second);
      const std::string suffix = (i < 10 ? ".Bloom0" : ".Bloom") + std::to_string(i);
      EXPECT_EQ(layer.bloom[i]->name, "Buf.Fluid" + suffix);
    }
    // A step and a render on the smallest targets run without GL errors.
    layer.Render(nullptr, false);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Total red and its centre along x.
void MeasureDye(FluidDisplay& layer, float& total, float& centreX) {
  const std::vector<float> dye = ReadTarget(layer.dye);
  total = 0.0f;
  float weighted = 0.0f;
  for (int y = 0; y < layer.dye.height; ++y) {
    for (int x = 0; x < layer.dye.width; ++x) {
      const float r = At(dye, layer.dye, x, y, 0);
      total += r;
      weighted += r * static_cast<float>(x);
    }
  }
  centreX = total > 0.0f ? weighted / total : 0.0f;
}

TEST_F(FluidDisplayTest, SplatFadesAtTheDensityDiffusionRateAndIsCarriedByItsPush) {
  // Still fluid: each step divides the dye by 1 + diffusion x dt, nothing moves.
  auto still = MakeLayer("A");
  still->Splat(glm::vec2(0.3f, 0.5f), glm::vec3(1.0f, 0.5f, 0.25f), glm::vec2(0.0f), 0.1f);
  float total0 = 0.0f, x0 = 0.0f;
  MeasureDye(*still, total0, x0);
  ASSERT_GT(total0, 10.0f);
  EXPECT_NEAR(x0, 0.3f * kSize, 1.0f);
  const std::vector<float> first = ReadTarget(still->dye);
  EXPECT_NEAR(At(first, still->dye, 19, 32, 1), 0.5f * At(first, still->dye, 19, 32, 0), 1e-4f);
  for (int i = 0; i < 20; ++i) still->Step(1.0f / 60.0f);
  float total1 = 0.0f, x1 = 0.0f;
  MeasureDye(*still, total1, x1);
  EXPECT_NEAR(total1, total0 / std::pow(1.0f + 1.0f / 60.0f, 20.0f), total0 * 0.01f);
  EXPECT_NEAR(x1, x0, 0.1f);

  // Pushed to the right: the smoke's centre follows.
  auto pushed = MakeLayer("B");
  pushed->params.vorticity = 0.0f;
  pushed->Splat(glm::vec2(0.3f, 0.5f), glm::vec3(1.0f), glm::vec2(60.0f, 0.0f), 0.1f);
  MeasureDye(*pushed, total0, x0);
  for (int i = 0; i < 20; ++i) pushed->Step(1.0f / 60.0f);
  MeasureDye(*pushed, total1, x1);
  EXPECT_GT(x1, x0 + 2.0f);
  EXPECT_LT(x1, x0 + 30.0f);
}

TEST_F(FluidDisplayTest, UniformFlowStaysOneDirectionalThroughThePressureSolve) {
  auto layer = MakeLayer("A");
  layer->params.vorticity = 0.0f;
  layer->params.velocityDiffusion = 0.0f;
  layer->params.pressureIterations = 40;
  // A splat wider than the layer gives every texel the same velocity.
  layer->Splat(glm::vec2(0.5f, 0.5f), glm::vec3(0.0f), glm::vec2(10.0f, 0.0f), 10.0f);
  const std::vector<float> before = ReadTarget(layer->velocity);
  const Framebuffer& v = layer->velocity;
  for (int y = 0; y < v.height; y += 7) {
    for (int x = 0; x < v.width; x += 7) ASSERT_NEAR(At(before, v, x, y, 0), 10.0f, 1e-4f);
  }
  for (int i = 0; i < 3; ++i) layer->Step(1.0f / 60.0f);
  const std::vector<float> after = ReadTarget(layer->velocity);
  for (int y = 0; y < v.height; ++y) {
    for (int x = 0; x < v.width; ++x) {
      // No sideways flow appears, and every row equals the first (the field only varies along x).
      ASSERT_NEAR(At(after, v, x, y, 1), 0.0f, 1e-3f) << x << "," << y;
      ASSERT_NEAR(At(after, v, x, y, 0), At(after, v, x, 0, 0), 1e-3f) << x << "," << y;
    }
  }
  // Away from the walls the flow keeps its direction.
  EXPECT_GT(At(after, v, v.width / 2, v.height / 2, 0), 1.0f);
}

TEST_F(FluidDisplayTest, SecondLayerKeepsRenderingAfterTheFirstIsReleased) {
  auto a = MakeLayer("A");
  auto b = MakeLayer("B");
  EXPECT_EQ(FluidDisplay::ProgramUsers(), 2);
  a->Release();
  EXPECT_EQ(FluidDisplay::ProgramUsers(), 1);
  // Creating a third and destroying it leaves the second's share alone too.
  { auto c = MakeLayer("C"); }
  EXPECT_EQ(FluidDisplay::ProgramUsers(), 1);

  b->Splat(glm::vec2(0.5f, 0.5f), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec2(0.0f), 0.2f);
  b->params.shading = false;
  glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer->GetFramebufferObject());
  glViewport(0, 0, kSize, kSize);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  b->Render(nullptr, false);
  glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer->GetFramebufferObject());
  const std::vector<uint8_t> centre = ReadPixels(kSize / 2, kSize / 2, 1, 1);
  const std::vector<uint8_t> corner = ReadPixels(1, 1, 1, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_LT(centre[0], 10);  // the layer's picture replaced the red
  EXPECT_GT(centre[1], 150);
  EXPECT_LT(corner[0], 10);
  EXPECT_LT(corner[1], 10);
  b.reset();
  EXPECT_EQ(FluidDisplay::ProgramUsers(), 0);

  // With the last user gone the programs went too; the next layer builds them again and draws.
  auto d = MakeLayer("D");
  d->Splat(glm::vec2(0.5f, 0.5f), glm::vec3(0.0f, 0.0f, 1.0f), glm::vec2(0.0f), 0.2f);
  d->params.shading = false;
  FluidDisplayParams p = d->params;
  d->Render(&p, false);
  glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer->GetFramebufferObject());
  const std::vector<uint8_t> again = ReadPixels(kSize / 2, kSize / 2, 1, 1);
  EXPECT_GT(again[2], 150);
  EXPECT_LT(again[1], 10);
}

TEST_F(FluidDisplayTest, BloomBrightensAroundABrightSplat) {
  auto plain = MakeLayer("Plain", false);
  auto glowing = MakeLayer("Glow", true);
  float ring[2] = {0.0f, 0.0f};
  float inside[2] = {0.0f, 0.0f};
  int i = 0;
  for (FluidDisplay* layer : {plain.get(), glowing.get()}) {
    layer->Splat(glm::vec2(0.5f, 0.5f), glm::vec3(4.0f), glm::vec2(0.0f), 0.08f);
    FluidDisplayParams p = layer->params;
    p.shading = false;
    layer->Render(&p, false);
    const std::vector<float> picture = ReadTarget(layer->finalTarget);
    ring[i] = At(picture, layer->finalTarget, 32 + 12, 32, 0);
    inside[i] = At(picture, layer->finalTarget, 32, 32, 0);
    ++i;
  }
  EXPECT_LT(ring[0], 0.01f);  // outside the disc without bloom: dark
  EXPECT_GT(ring[1], ring[0] + 0.05f);
  EXPECT_GT(inside[1], inside[0]);
}

TEST_F(FluidDisplayTest, PausedFrameOnlyCompositesTheLastPicture) {
  auto layer = MakeLayer("A");
  layer->params.shading = false;
  layer->Splat(glm::vec2(0.5f, 0.5f), glm::vec3(0.0f, 0.0f, 1.0f), glm::vec2(0.0f), 0.2f);
  FrameStep = 0.0f;  // paused, system time off
  FluidDisplayParams p = layer->params;
  layer->Render(&p, false);
  glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer->GetFramebufferObject());
  std::vector<uint8_t> centre = ReadPixels(kSize / 2, kSize / 2, 1, 1);
  EXPECT_LT(centre[2], 10);  // the splat is in the dye, the picture is still the cleared one
  // The same with system time: the wall-clock step runs the simulation.
  p.systemTime = true;
  layer->Render(&p, false);
  glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer->GetFramebufferObject());
  centre = ReadPixels(kSize / 2, kSize / 2, 1, 1);
  EXPECT_GT(centre[2], 150);
}

}  // namespace
