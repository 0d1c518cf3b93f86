// The grading pass's extras (FXAA, dither, the table strip), the bump distortion, the tape look and the
// lens flare, read back from small targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "PostFixture.h"
#include "effects/fxDemoGlobalParams.h"
#include "effects/fxLensflare.h"
#include "effects/fxPostColorGradingAA.h"
#include "effects/fxPostDistortion.h"
#include "effects/fxPostVHS.h"
#include "gpu/Framebuffer.h"
#include "gpu/Texture.h"

namespace {

constexpr int N = PostTest::kSize;
size_t At(int x, int y) { return static_cast<size_t>(y) * N + x; }

// Vertical stripes two pixels wide over a grey ramp: any displacement shows.
glm::vec4 Stripes(int x, int y) {
  const float s = (x / 2) % 2 ? 0.8f : 0.2f;
  return glm::vec4(s, 0.3f + 0.4f * y / N, 1.0f - s, 0.6f);
}

size_t CountOf(const std::string& text, const std::string& line) {
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

}  // namespace

TEST_F(PostTest, GradingAntiAliasesEdgesDithersAndShowsItsTable) {
  auto fx = Make<fxPostColorGradingAA>();
  fx->OnStartDemo();
  fx->shader.APPLY_GAMMA.value = false;

  // A diagonal edge: FXAA blends the pixels along it and leaves flat areas alone.
  const auto diagonal = [](int x, int y) { return x > y ? glm::vec4(1.0f) : glm::vec4(0.0f, 0.0f, 0.0f, 1.0f); };
  Fill(diagonal);
  fx->shader.APPLY_AA.value = true;
  Update(*fx);
  std::vector<glm::vec4> out = Read();
  int blended = 0;
  for (int y = 1; y < N - 1; ++y) {
    for (int x = 1; x < N - 1; ++x) {
      const glm::vec4 c = out[At(x, y)];
      if (std::abs(x - y) > 2) {
        EXPECT_TRUE(Near(c, diagonal(x, y), 1e-6f)) << "flat area at " << x << "," << y;
      }
      if (c.r > 0.05f && c.r < 0.95f) ++blended;
    }
  }
  EXPECT_GT(blended, N / 2) << "pixels along the edge take in-between values";
  fx->shader.FXAA_SHOW_EDGES.value = true;
  Fill(diagonal);
  Update(*fx);
  out = Read();
  EXPECT_EQ(out[At(10, 10)].g, 1.0f) << "edge shown in green";
  EXPECT_EQ(out[At(20, 5)].g, 1.0f) << "flat white";
  EXPECT_EQ(out[At(5, 20)].g, 0.0f) << "flat black is not an edge";
  fx->shader.APPLY_AA.value = false;
  fx->shader.FXAA_SHOW_EDGES.value = false;

  // Dither: a flat grey becomes a mix of neighbouring steps of 2^3 / 255 around it.
  ASSERT_EQ(BlueNoiseTexture().GetWidth(), 1024) << "the blue-noise image comes from the packed data";
  fx->shader.APPLY_DITHER.value = true;
  Fill([](int, int) { return glm::vec4(0.5f, 0.5f, 0.5f, 1.0f); });
  Update(*fx, 0.25f);
  out = Read();
  std::set<int> steps;
  double sum = 0.0;
  for (const glm::vec4& c : out) {
    const float step = c.r * 255.0f / 8.0f;
    EXPECT_NEAR(step, std::round(step), 1e-3f) << "quantised to steps of 8/255";
    steps.insert(static_cast<int>(std::lround(step)));
    sum += c.r;
  }
  EXPECT_GE(steps.size(), 2u) << "the noise spreads the grey over more than one step";
  EXPECT_NEAR(sum / out.size(), 0.5, 0.05);
  fx->shader.APPLY_DITHER.value = false;

  // The table strip: 32 slices side by side from the bottom-left corner, 32 pixels high; on a
  // 64-pixel target the upper half keeps the picture.
  RenderBuffer large;
  large.Create("PostLarge", 64, 64, kRenderBufferHasFramebuffer, kFbColor | kFbFloat32);
  RenderBuffer::Current = &large;
  glBindFramebuffer(GL_FRAMEBUFFER, large.framebuffer->GetFramebufferObject(0));
  glViewport(0, 0, 64, 64);
  Fill(large, [](int, int) { return glm::vec4(0.25f, 0.5f, 0.75f, 1.0f); });
  fx->ShowLUT = true;
  Update(*fx);
  out = Read(64, 64);
  // The identity table sampled at (i / 31) of its 32 texels: between texel centres it is linear.
  const auto identity = [](int i) { return std::clamp((32.0f * i / 31.0f - 0.5f) / 31.0f, 0.0f, 1.0f); };
  for (const auto& [x, y] : {std::pair{0, 0}, {5, 17}, {31, 31}, {40, 3}, {63, 31}}) {
    const glm::vec4 expected(identity(x % 32), identity(y % 32), identity(x / 32), 1.0f);
    EXPECT_TRUE(Near(out[static_cast<size_t>(y) * 64 + x], expected, 2e-3f)) << "strip at " << x << "," << y;
  }
  EXPECT_TRUE(Near(out[static_cast<size_t>(32) * 64 + 10], glm::vec4(0.25f, 0.5f, 0.75f, 1.0f), 1e-6f));
  EXPECT_TRUE(Near(out[static_cast<size_t>(63) * 64 + 63], glm::vec4(0.25f, 0.5f, 0.75f, 1.0f), 1e-6f));
  RenderBuffer::Current = &target;
  large.Destroy();
  fx->OnEndDemo();
}

TEST_F(PostTest, DistortionDisplacesOnlyWhereTheFrontHasPassed) {
  auto fx = Make<fxPostDistortion>();
  fx->OnStartDemo();
  ASSERT_TRUE(fx->shader.HasProgram());
  // Distance in -1..1 units of a pixel from the centre (y down).
  const auto distance = [](int x, int y) {
    const float u = (x + 0.5f) / N * 2.0f - 1.0f, v = 1.0f - (y + 0.5f) / N * 2.0f;
    return std::hypot(u, v);
  };
  struct Case {
    const char* label;
    float time, start, speed;
    glm::vec2 heights;
    bool moves;
  };
  const Case cases[] = {
      {"before BumpStart", 0.5f, 1.0f, 20.0f, {0.0f, 0.4f}, false},
      {"BumpSpeed 0", 2.0f, 0.0f, 0.0f, {0.0f, 0.4f}, false},
      {"BumpHeights (0, 0)", 0.1f, 0.0f, 20.0f, {0.0f, 0.0f}, false},
      // Front at 0.1 * 20 / 3 = 0.67 from the centre.
      {"front passing", 0.1f, 0.0f, 20.0f, {0.0f, 0.4f}, true},
  };
  for (const Case& c : cases) {
    fx->shader.BUMP_START.value = c.start;
    fx->shader.BUMP_SPEED.value = c.speed;
    fx->shader.BUMP_HEIGHTS.value[0] = c.heights.x;
    fx->shader.BUMP_HEIGHTS.value[1] = c.heights.y;
    Fill(Stripes);
    Update(*fx, c.time);
    const std::vector<glm::vec4> out = Read();
    int changed = 0;
    for (int y = 0; y < N; ++y) {
      for (int x = 0; x < N; ++x) {
        const bool moved = !Near(out[At(x, y)], Stripes(x, y), 1e-4f);
        changed += moved;
        if (moved) {
          EXPECT_LT(distance(x, y), 0.7f) << c.label << ": beyond the front at " << x << "," << y;
        }
      }
    }
    if (c.moves)
      EXPECT_GT(changed, 50) << c.label;
    else
      EXPECT_EQ(changed, 0) << c.label;
  }

  // BumpDebug paints red inside BumpRangeRadius where the front has passed.
  fx->shader.BUMP_DEBUG.value = true;
  fx->shader.BUMP_RANGE_RADIUS.value = 0.5f;
  Fill([](int, int) { return glm::vec4(0.25f, 0.25f, 0.25f, 1.0f); });
  Update(*fx, 1.0f);
  const std::vector<glm::vec4> out = Read();
  EXPECT_EQ(out[At(N / 2, N / 2)].r, 1.0f) << "inside the radius";
  EXPECT_NEAR(out[At(1, 1)].r, 0.25f, 1e-4f) << "outside it, in the corner";

  // Position is in the picture's -1..1 space with y pointing down: (0.5, 0.5) is in the lower right.
  fx->shader.POSITION.value[0] = 0.5f;
  fx->shader.POSITION.value[1] = 0.5f;
  fx->shader.BUMP_RANGE_RADIUS.value = 0.3f;
  Fill([](int, int) { return glm::vec4(0.25f, 0.25f, 0.25f, 1.0f); });
  Update(*fx, 1.0f);
  const std::vector<glm::vec4> moved = Read();
  EXPECT_EQ(moved[At(3 * N / 4, N / 4)].r, 1.0f) << "lower right (rows count up from the bottom)";
  EXPECT_NEAR(moved[At(3 * N / 4, 3 * N / 4)].r, 0.25f, 1e-4f) << "upper right";
  EXPECT_NEAR(moved[At(N / 4, N / 4)].r, 0.25f, 1e-4f) << "lower left";
}

// A pass under a stencil test copies the whole picture: the test is the pass's own quad's, against
// the stencil of the current side; the copy's side holds other values (here 0, and the copy of an
// earlier pass, which a stencilled copy would leave in place). A distortion whose front never moves
// draws its copy unchanged.
TEST_F(PostTest, AStencilledPassCopiesTheWholePicture) {
  auto fx = Make<fxPostDistortion>();
  fx->OnStartDemo();
  ASSERT_TRUE(fx->shader.HasProgram());
  fx->shader.BUMP_SPEED.value = 0.0f;
  Fill(Stripes);
  Update(*fx, 1.0f);  // the copy's side now holds the stripes
  Framebuffer& fb = *target.framebuffer;
  fb.AddStencilBuffer();
  for (const auto& [side, value] : {std::pair{1, 0}, std::pair{0, 2}}) {
    FramebufferBinding binding;
    fb.Bind(binding, side);
    glStencilMask(0xFF);
    glClearStencil(value);
    glClear(GL_STENCIL_BUFFER_BIT);
    Framebuffer::RestoreBinding(binding);
  }
  const auto flat = [](int, int) { return glm::vec4(0.1f, 0.2f, 0.3f, 0.4f); };
  Fill(flat);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_EQUAL, 2, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  Update(*fx, 1.0f);
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST)) << "left on for the caller";
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  const std::vector<glm::vec4> out = Read();
  int changed = 0;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) changed += !Near(out[At(x, y)], flat(x, y), 1e-4f);
  EXPECT_EQ(changed, 0);
  fx->OnEndDemo();
}

TEST_F(PostTest, TapeLookStagesFollowTheirAmountsAndTintHalfway) {
  auto fx = Make<fxPostVHS>();
  shPostVHS& s = fx->shader;
  for (UniformFloat* amount : {&s.SCREEN_DISTORTION, &s.VIGNETTE, &s.MONOCHROME, &s.NOISE, &s.HBL_LINES,
                               &s.JUMP_VERTICAL, &s.JUMP_HORIZONTAL, &s.WHITE_LINES, &s.NOISE_LINES, &s.WOBBLE})
    amount->value = 0.0f;

  // Every amount 0: every stage compiled out, the copy passes unchanged; the target's alpha stays.
  Fill(Stripes);
  Update(*fx, 1.7f);
  for (int stage = 0; stage < kVhsStageCount; ++stage) EXPECT_EQ(s.stageSwitches[stage], 0) << stage;
  std::vector<glm::vec4> out = Read();
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) ASSERT_TRUE(Near(out[At(x, y)], Stripes(x, y), 1e-5f)) << x << "," << y;

  // Monochrome 0 -> 0.5 (white tint): one rebuild, then each pixel halfway to its grey level.
  size_t logStart = LogText().size();
  s.MONOCHROME.value = 0.5f;
  Fill(Stripes);
  Update(*fx, 1.7f);
  Fill(Stripes);
  Update(*fx, 1.7f);
  EXPECT_EQ(CountOf(LogText().substr(logStart), "[Shader] compile shPostVHS_frag_glsl"), 1u);
  EXPECT_EQ(s.stageSwitches[kVhsMonochrome], 1);
  out = Read();
  for (const auto& [x, y] : {std::pair{0, 0}, {3, 9}, {17, 30}}) {
    const glm::vec4 in = Stripes(x, y);
    const float grey = 0.2126f * in.r + 0.7152f * in.g + 0.0722f * in.b;
    const glm::vec4 expected(in.r + 0.5f * (grey - in.r), in.g + 0.5f * (grey - in.g), in.b + 0.5f * (grey - in.b),
                             in.a);
    EXPECT_TRUE(Near(out[At(x, y)], expected, 1e-5f)) << x << "," << y;
  }

  // A black tint (luma 0): black pixels take the tint, brighter ones their grey; nothing undefined.
  SetVhsMonochromeColorSource([] { return glm::vec4(0.0f, 0.0f, 0.0f, 1.0f); });
  s.MONOCHROME.value = 1.0f;
  Fill([](int x, int) { return x < N / 2 ? glm::vec4(0.0f, 0.0f, 0.0f, 1.0f) : glm::vec4(0.5f, 0.5f, 0.5f, 1.0f); });
  Update(*fx, 1.7f);
  out = Read();
  SetVhsMonochromeColorSource(nullptr);
  EXPECT_TRUE(Near(out[At(2, 2)], glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), 1e-6f));
  EXPECT_TRUE(Near(out[At(N - 2, 2)], glm::vec4(0.5f, 0.5f, 0.5f, 1.0f), 1e-5f));

  // Jumps are one stage for both directions.
  s.MONOCHROME.value = 0.0f;
  s.JUMP_HORIZONTAL.value = 0.1f;
  Fill(Stripes);
  Update(*fx, 1.7f);
  EXPECT_EQ(s.stageSwitches[kVhsJumps], 1);
}

TEST_F(PostTest, TapeLookDefaultsAddNoiseFromThePackedImage) {
  auto fx = Make<fxPostVHS>();
  Fill(Stripes);
  Update(*fx, 3.3f);
  ASSERT_EQ(RgbaNoiseTexture().GetWidth(), 256) << "the noise image comes from the packed data";
  for (int stage = 0; stage < kVhsStageCount; ++stage)
    EXPECT_EQ(fx->shader.stageSwitches[stage], stage != kVhsMonochrome);
  const std::vector<glm::vec4> out = Read();
  int changed = 0;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) changed += !Near(out[At(x, y)], Stripes(x, y), 0.02f);
  EXPECT_GT(changed, N * N / 2);
  for (const glm::vec4& c : out) ASSERT_EQ(c.a, 0.6f) << "alpha is never written";
}

// ---- lens flare ----

// The flare works on "Default": a 64x64 float one made current for the test's length.
class MainBufferScope {
 public:
  MainBufferScope() {
    MainRenderBuffer.Create("Default", 64, 64, kRenderBufferHasFramebuffer, kFbColor | kFbFloat32);
    RenderBuffer::Current = &MainRenderBuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, MainRenderBuffer.framebuffer->GetFramebufferObject(0));
    glViewport(0, 0, 64, 64);
  }
  ~MainBufferScope() {
    RenderBuffer::Current = nullptr;
    MainRenderBuffer.Destroy();
  }
};

// Black with a bright 8x8 spot near the centre, which the halo ring spreads furthest.
glm::vec4 SpotOf(int x, int y, float level) {
  return x >= 26 && x < 34 && y >= 26 && y < 34 ? glm::vec4(level, level, level, 1.0f)
                                                : glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
}
// Four times white, which the float target keeps.
glm::vec4 Spot(int x, int y) { return SpotOf(x, y, 4.0f); }
glm::vec4 WhiteSpot(int x, int y) { return SpotOf(x, y, 1.0f); }

// Sum of the colour added away from the spot.
float AddedAway(const std::vector<glm::vec4>& out) {
  float sum = 0.0f;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (std::max(std::abs(x - 30), std::abs(y - 30)) > 12) sum += out[static_cast<size_t>(y) * 64 + x].r;
  return sum;
}

TEST_F(PostTest, LensflareBrightSpotMakesGhostsAwayFromItAtEveryDownscale) {
  MainBufferScope main;
  auto fx = Make<fxLensflare>();
  fx->OnStartDemo();
  EXPECT_EQ(fx->flareTarget.width, 16);
  struct Case {
    int downscale, flareSize;
  };
  // Values outside 0..4 (possible from a timeline file) are limited to the chain.
  for (const Case c : {Case{0, 64}, Case{2, 16}, Case{4, 4}, Case{9, 4}, Case{-3, 64}}) {
    fx->Downscale = c.downscale;
    Fill(MainRenderBuffer, Spot);
    Update(*fx);
    EXPECT_EQ(fx->flareTarget.width, c.flareSize) << "Downscale " << c.downscale;
    const std::vector<glm::vec4> out = Read(64, 64);
    EXPECT_GT(AddedAway(out), 0.05f) << "Downscale " << c.downscale;
    for (const glm::vec4& p : out) ASSERT_TRUE(std::isfinite(p.r) && p.a == 1.0f);
  }
  fx->OnEndDemo();
  EXPECT_EQ(fx->flareTarget.width, 0);
}

TEST_F(PostTest, LensflareThresholdTapsAndDebugDecideWhatIsAdded) {
  MainBufferScope main;
  auto fx = Make<fxLensflare>();
  fx->OnStartDemo();
  // No pixel of a 0..1 picture exceeds a threshold of 1.
  fx->flare.fTreshold.value = 1.0f;
  Fill(MainRenderBuffer, WhiteSpot);
  Update(*fx);
  std::vector<glm::vec4> out = Read(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_TRUE(Near(out[static_cast<size_t>(y) * 64 + x], WhiteSpot(x, y), 1e-6f)) << "threshold 1";

  fx->flare.fTreshold.value = 0.1f;
  fx->flare.iTaps.value = 0;
  Fill(MainRenderBuffer, Spot);
  Update(*fx);
  out = Read(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_TRUE(Near(out[static_cast<size_t>(y) * 64 + x], Spot(x, y), 1e-6f)) << "no taps";

  fx->flare.iTaps.value = 6;
  fx->Debug = true;
  Fill(MainRenderBuffer, Spot);
  Update(*fx);
  out = Read(64, 64);
  EXPECT_LT(out[static_cast<size_t>(30) * 64 + 30].r, 2.0f) << "the flare replaces the picture";
  EXPECT_GT(AddedAway(out), 0.05f);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  fx->OnEndDemo();
}

TEST_F(PostTest, LensflareChainFollowsTheRenderSizeAndTheFlareTargetFollowsDownscale) {
  MainBufferScope main;
  auto fx = Make<fxLensflare>();
  const size_t logStart = LogText().size();
  fx->OnStartDemo();
  EXPECT_EQ(CountOf(LogText().substr(logStart), "fxLensflare::OnStartDemo() --> 64 64\n"), 1u);
  Update(*fx);
  MainRenderBuffer.Create("Default", 128, 64, kRenderBufferHasFramebuffer, kFbColor | kFbFloat32);
  Update(*fx);
  Update(*fx);
  EXPECT_EQ(CountOf(LogText().substr(logStart), "fxLensflare::OnUpdate() --> 128 64\n"), 1u);
  EXPECT_EQ(fx->chain[0].width, 64);
  EXPECT_EQ(fx->chain[3].width, 8);
  EXPECT_EQ(fx->flareTarget.width, 16) << "a size change alone keeps the flare target";
  fx->Downscale = 1;
  Update(*fx);
  EXPECT_EQ(fx->flareTarget.width, 64);
  EXPECT_EQ(fx->flareTarget.height, 32);
  fx->OnEndDemo();
}

// The tape look's tint is the global parameters' colour in force: a timeline item's while it
// runs, the default instance's before and after.
TEST(PostTint, TapeLookTintFollowsTheGlobalParametersInForce) {
  fxDemoGlobalParams item(fxDemoGlobalParams::GetClassDesc());
  item.MonochromeColor = glm::vec4(0.2f, 0.4f, 0.6f, 1.0f);
  EXPECT_EQ(VhsMonochromeColor(), DemoGlobalParams::Default()->MonochromeColor);
  item.OnStartDemo();
  EXPECT_EQ(VhsMonochromeColor(), glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
  item.OnEndDemo();
  EXPECT_EQ(VhsMonochromeColor(), DemoGlobalParams::Default()->MonochromeColor);
}
