// The fluid-display effect on a render buffer's fluid layer, drawn for real: the layer made on first
// use, the pending bit, the wandering splat feeding it, the clears on entry as switched; and the
// splat's path and colour cycling.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "display/DisplayBase.h"
#include "display/FluidDisplay.h"
#include "effects/EffectDrawFixture.h"
#include "effects/fxFluidDisplay.h"

namespace {

double DyeTotal(FluidDisplay& layer) {
  std::vector<float> pixels(static_cast<size_t>(layer.dye.width) * layer.dye.height * 4);
  glBindTexture(GL_TEXTURE_2D, layer.dye.GetColorTexture());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  double total = 0.0;
  for (size_t i = 0; i < pixels.size(); i += 4) total += pixels[i] + pixels[i + 1] + pixels[i + 2];
  return total;
}

class FluidDisplayEffectTest : public EffectDrawTest {
 protected:
  void SetUp() override {
    EffectDrawTest::SetUp();
    InstallDisplayFactory();
    FrameStep = FrameDelta = 1.0f / 60.0f;
  }
  void TearDown() override {
    FrameStep = FrameDelta = 0.0f;
    camera.displays[kDisplayFluid].reset();
    // The factory is process-wide: the suites after this one expect render buffers without layers.
    SetDisplayFactory(nullptr);
    EffectDrawTest::TearDown();
  }
  static void Update(fxBase& fx, float time) {
    fx.localTime = time;
    fxBase::Current = &fx;
    fx.OnUpdate();
    fxBase::Current = nullptr;
  }
};

TEST_F(FluidDisplayEffectTest, SplatFeedsTheLayerAndEntryClearsAsSwitched) {
  std::unique_ptr<fxBase> made(
      Make("fxFluidDisplay", R"js({"DebugSplat/Enabled": true, "DebugSplat/Color.r": 1.0, "DebugSplat/Color.g": 0.0,
                                 "DebugSplat/Color.b": 0.0, "Clear color (at start)": true, "Bloom/Intensity": 0.0,
                                 "Sunrays/Weight": 0.0})js"));
  auto* fx = dynamic_cast<fxFluidDisplay*>(made.get());
  ASSERT_TRUE(fx);
  EXPECT_TRUE(fx->DebugSplatEnabled);
  camera.pendingMask = 0x3;
  for (int i = 0; i < 10; ++i) Update(*fx, static_cast<float>(i) / 60.0f);
  auto* layer = dynamic_cast<FluidDisplay*>(camera.displays[kDisplayFluid].get());
  ASSERT_TRUE(layer) << "made on first use";
  EXPECT_EQ(camera.pendingMask, 0x1u) << "the fluid bit cleared, the vector bit kept";
  const double fed = DyeTotal(*layer);
  EXPECT_GT(fed, 1.0);
  // The composite reached the bound target: red smoke somewhere, no green.
  const std::vector<uint8_t> picture = ReadPixels(0, 0, kSize, kSize);
  int red = 0;
  for (size_t i = 0; i < picture.size(); i += 4) {
    if (picture[i] > 20) ++red;
    EXPECT_LT(picture[i + 1], 5);
  }
  EXPECT_GT(red, 5);

  // Entering again with the splat off: the dye starts from black.
  fx->DebugSplatEnabled = false;
  fx->OnItemEnter();
  Update(*fx, 0.0f);
  EXPECT_NEAR(DyeTotal(*layer), 0.0, 1e-6);

  // Without the clear switch, entering keeps what the layer holds.
  fx->DebugSplatEnabled = true;
  for (int i = 0; i < 5; ++i) Update(*fx, static_cast<float>(i) / 60.0f);
  fx->params.clearColorAtStart = false;
  fx->DebugSplatEnabled = false;
  fx->OnItemEnter();
  const double before = DyeTotal(*layer);
  Update(*fx, 0.0f);
  EXPECT_GT(DyeTotal(*layer), before * 0.9);
}

TEST(FluidSplatPath, WandersSmoothlyInsideTheLayerAndCyclesItsColour) {
  glm::vec2 last = fxFluidDisplay::SplatPoint(0.0f, 1u);
  float travelled = 0.0f;
  for (int i = 1; i <= 600; ++i) {
    const glm::vec2 p = fxFluidDisplay::SplatPoint(static_cast<float>(i) / 60.0f, 1u);
    ASSERT_GE(std::fmin(p.x, p.y), 0.09f);
    ASSERT_LE(std::fmax(p.x, p.y), 0.91f);
    ASSERT_LT(glm::length(p - last), 0.03f) << "smooth at 60 frames per second";
    travelled += glm::length(p - last);
    last = p;
  }
  EXPECT_GT(travelled, 0.5f) << "it wanders";
  EXPECT_NE(fxFluidDisplay::SplatPoint(3.0f, 1u), fxFluidDisplay::SplatPoint(3.0f, 2u)) << "seeded";

  const glm::vec3 base(1.0f, 0.5f, 1.0f);
  EXPECT_EQ(fxFluidDisplay::SplatColor(base, 0.0f, 5.0f, 1u), base) << "no cycling";
  // Twice per second: constant within a half second, different across.
  const glm::vec3 a = fxFluidDisplay::SplatColor(base, 2.0f, 0.05f, 1u);
  EXPECT_EQ(fxFluidDisplay::SplatColor(base, 2.0f, 0.45f, 1u), a);
  int changes = 0;
  for (int k = 1; k < 8; ++k) {
    if (fxFluidDisplay::SplatColor(base, 2.0f, 0.05f + 0.5f * k, 1u) != a) ++changes;
  }
  EXPECT_GE(changes, 5);
  for (int c = 0; c < 3; ++c) EXPECT_LE(a[c], base[c]);
}

}  // namespace
