// The post pass with the basic colour correction and the colour grading: each read back from a small
// float target and compared with the formulas computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "PostFixture.h"
#include "effects/fxPostColorBasic.h"
#include "effects/fxPostColorGradingAA.h"
#include "gpu/Texture.h"
#include "model/SafeJson.h"

namespace {

// A picture with every channel and alpha varying: x, y and their mix.
glm::vec4 Gradient(int x, int y) {
  // Sampling at pixel centres keeps u and v strictly between 0 and 1, so the vignette base in the
  // reference never starts at 0 for these pictures.
  const float u = (x + 0.5f) / PostTest::kSize, v = (y + 0.5f) / PostTest::kSize;
  // Alpha stays between 0.25 and 0.75, so the gradient alone has no pixel with alpha exactly 0 or
  // 1; the test adds such columns itself.
  return glm::vec4(u, v, 0.5f * (1.0f - u) + 0.25f * v, 0.25f + 0.5f * u * v);
}

// One case's values, written both to the shader by Apply and to the reference. process chooses
// which pixels are corrected by their alpha, and clear chooses how alpha is rewritten.
struct BasicSettings {
  glm::vec3 mul{1.0f}, add{0.0f};
  float gamma = 0.4545f, vignette = 0.25f;
  int process = 0, clear = 0;
};

// The basic colour correction of one pixel at uv.
glm::vec4 BasicReference(const BasicSettings& s, glm::vec4 c, float u, float v) {
  // Alpha is rewritten first and kept even for skipped pixels: clear 1 gives 0, 2 gives 1, 3
  // inverts it, and any other value keeps it.
  float a = c.a;
  if (s.clear == 1) a = 0.0f;
  if (s.clear == 2) a = 1.0f;
  if (s.clear == 3) a = 1.0f - c.a;
  // process 1 leaves fully opaque pixels untouched and process 2 leaves fully transparent ones;
  // either way, only the alpha rewrite applies to them.
  if ((s.process == 1 && c.a >= 1.0f) || (s.process == 2 && c.a <= 0.0f)) return glm::vec4(glm::vec3(c), a);
  // Clamping at 0 before pow keeps the base non-negative. For example, red 0.6 with add -1 becomes
  // 0 rather than a NaN after gamma.
  glm::vec3 col = glm::max(glm::vec3(c) * s.mul + s.add, glm::vec3(0.0f));
  for (int i = 0; i < 3; ++i) col[i] = std::pow(col[i], s.gamma);
  // The base is 1 at the centre (u = v = 0.5 gives 16 × 0.0625) and 0 at the corners. The 1e-20
  // floor makes pow(base, 0) equal 1 there, while with vignette 0.25 it gives about 1e-5, a factor
  // of about 0.5.
  const float base = std::max(16.0f * u * v * (1.0f - u) * (1.0f - v), 1e-20f);
  col *= 0.5f + 0.5f * std::pow(base, s.vignette);
  // The corrected colour is blended by alpha: with process 1 the original wins as alpha rises, and
  // with process 2 the corrected colour does.
  if (s.process == 1) col = glm::mix(col, glm::vec3(c), c.a);
  if (s.process == 2) col = glm::mix(glm::vec3(c), col, c.a);
  return glm::vec4(col, a);
}

// Every field is written, so no case inherits values from the one before; they take effect on the
// next Update.
void Apply(fxPostColorBasic& fx, const BasicSettings& s) {
  for (int i = 0; i < 3; ++i) {
    fx.shader.COLOR_MUL.value[i] = s.mul[i];
    fx.shader.COLOR_ADD.value[i] = s.add[i];
  }
  fx.shader.GAMMA.value = s.gamma;
  fx.shader.VIGNETTE.value = s.vignette;
  fx.shader.alphaProcess = s.process;
  fx.shader.alphaClear = s.clear;
}

// Every pixel of the target against the reference.
void ExpectBasic(const BasicSettings& s, const std::function<glm::vec4(int, int)>& picture, const std::string& label) {
  // The pixels come back row by row, so pixel x,y sits at y·kSize + x.
  const std::vector<glm::vec4> out = PostTest::Read();
  for (int y = 0; y < PostTest::kSize; ++y) {
    for (int x = 0; x < PostTest::kSize; ++x) {
      const float u = (x + 0.5f) / PostTest::kSize, v = (y + 0.5f) / PostTest::kSize;
      const glm::vec4 expected = BasicReference(s, picture(x, y), u, v);
      // ASSERT stops the case at its first pixel that is off by more than 2e-4 in any channel.
      ASSERT_TRUE(Near(out[static_cast<size_t>(y) * PostTest::kSize + x], expected, 2e-4f))
          << label << " at " << x << "," << y;
    }
  }
}

}  // namespace

TEST_F(PostTest, BasicColourFollowsItsFormulaPerChannelAndAlphaMode) {
  auto fx = Make<fxPostColorBasic>();
  fx->OnStartDemo();
  ASSERT_TRUE(fx->shader.HasProgram());
  // Pixels of alpha exactly 0 and 1 on two columns, so that both alpha switches meet every kind.
  const auto picture = [](int x, int y) {
    glm::vec4 c = Gradient(x, y);
    if (x == 3) c.a = 0.0f;
    if (x == 7) c.a = 1.0f;
    return c;
  };
  struct Case {
    const char* label;
    BasicSettings s;
  };
  // The values follow BasicSettings: mul, add, gamma, vignette, process, clear. In the first case
  // gamma 1 and vignette 0 give a factor of 1 everywhere, so the output equals the input.
  const Case cases[] = {
      {"amounts that change nothing", {glm::vec3(1.0f), glm::vec3(0.0f), 1.0f, 0.0f, 0, 0}},
      {"defaults", {}},
      {"multiply, add and gamma per channel",
       {glm::vec3(0.5f, 1.0f, 2.0f), glm::vec3(0.1f, -0.2f, 0.05f), 0.7f, 0.6f, 0, 0}},
      {"an add below black stays black", {glm::vec3(1.0f), glm::vec3(-1.0f, -0.3f, 0.0f), 0.4545f, 0.25f, 0, 0}},
      {"only transparent pixels, alpha set 1", {glm::vec3(0.2f), glm::vec3(0.3f), 1.5f, 0.5f, 1, 2}},
      {"only opaque pixels, alpha inverted", {glm::vec3(1.5f), glm::vec3(0.0f), 0.8f, 0.3f, 2, 3}},
      {"every pixel, alpha set 0", {glm::vec3(1.0f), glm::vec3(0.1f), 1.0f, 1.0f, 0, 1}},
  };
  for (const Case& c : cases) {
    // The pass overwrites the target, so each case refills it to start from the same picture.
    Fill(picture);
    Apply(*fx, c.s);
    Update(*fx);
    ExpectBasic(c.s, picture, c.label);
  }
}

TEST_F(PostTest, BasicColourParametersReachTheShaderAndVignetteZeroIsFlatAtTheEdge) {
  auto fx = Make<fxPostColorBasic>();
  Json::Value properties;
  // A ".y" or ".z" suffix sets one component of the vector, here index 1 of the multiply and index
  // 2 of the add.
  ASSERT_TRUE(JsonParse(R"({"Gamma": 1.0, "Vignette": 0.0, "Color_Mul.y": 0.5, "Color_Add.z": 0.25,
                            "Alpha_Clear": 2})",
                        properties));
  fx->LoadProperties(properties);
  EXPECT_EQ(fx->shader.GAMMA.value, 1.0f);
  EXPECT_EQ(fx->shader.COLOR_MUL.value[1], 0.5f);
  EXPECT_EQ(fx->shader.COLOR_ADD.value[2], 0.25f);
  EXPECT_EQ(fx->shader.alphaClear, 2);
  fx->OnStartDemo();

  // A texture-coordinate scale of 0 puts every pixel on the picture's corner (uv 0), where the
  // vignette's base is 0: with Vignette 0 the factor there is 1, not an undefined 0 to the power 0.
  Fill([](int, int) { return glm::vec4(0.4f, 0.6f, 0.2f, 0.5f); });
  fx->shader.vTexLod[0] = fx->shader.vTexLod[1] = 0.0f;
  Update(*fx);
  // Traced: multiply (1, 0.5, 1) and add (0, 0, 0.25) turn (0.4, 0.6, 0.2) into (0.4, 0.3, 0.45);
  // gamma 1 and vignette factor 1 keep it, and Alpha_Clear 2 sets alpha to 1.
  EXPECT_TRUE(Near(Read()[100], glm::vec4(0.4f, 0.3f, 0.45f, 1.0f), 1e-5f));

  // At the edge a Vignette above 0 halves the colour.
  fx->shader.VIGNETTE.value = 0.25f;
  Fill([](int, int) { return glm::vec4(0.4f, 0.6f, 0.2f, 0.5f); });
  fx->shader.vTexLod[0] = fx->shader.vTexLod[1] = 0.0f;
  Update(*fx);
  // At the corner the factor is 0.5 + 0.5 × 0^0.25 = 0.5, so (0.4, 0.3, 0.45) halves to (0.2,
  // 0.15, 0.225), and alpha is still set to 1.
  EXPECT_TRUE(Near(Read()[100], glm::vec4(0.2f, 0.15f, 0.225f, 1.0f), 1e-3f));
}

TEST_F(PostTest, PassesChainOverThePictureSoFarAndLeaveEveryChannelWritable) {
  auto first = Make<fxPostColorBasic>();
  auto second = Make<fxPostColorBasic>();
  BasicSettings add;
  // Gamma 1 and vignette 0 make each pass a pure add, so chaining is visible in red alone.
  add.gamma = 1.0f;
  add.vignette = 0.0f;
  add.add = glm::vec3(0.25f, 0.0f, 0.0f);
  Apply(*first, add);
  Apply(*second, add);
  Fill([](int, int) { return glm::vec4(0.1f, 0.2f, 0.3f, 0.4f); });
  Update(*first);
  Update(*second);
  // Two adds of 0.25 on red 0.1 give 0.6 only if the second pass reads the first's output.
  EXPECT_TRUE(Near(Read()[0], glm::vec4(0.6f, 0.2f, 0.3f, 0.4f), 1e-5f)) << "the second pass sees the first's result";

  // A grading pass keeps alpha with its colour mask; the frame's next clear must still reach alpha.
  auto grading = Make<fxPostColorGradingAA>();
  grading->OnStartDemo();
  Update(*grading);
  // The clear writes alpha 0.75, which only shows up if the grading pass left the alpha channel
  // writable after it ran.
  glClearColor(0.0f, 0.0f, 0.0f, 0.75f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(Near(Read()[0], glm::vec4(0.0f, 0.0f, 0.0f, 0.75f), 1e-6f));
  grading->OnEndDemo();
}

// ---- colour grading ----

namespace {

// All zeros is the identity: lift becomes 0, gamma 1, gain 1, the contrast factor 1 and saturation
// 1.
struct Grading {
  float lift = 0, gamma = 0, gain = 0, brightness = 0, contrast = 0, saturation = 0;
  bool inverse = false;
  int profile = 0;
};

// Returns 0 for both zero and NaN, since NaN fails both comparisons.
float Sgn(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// One texel of the colour table.
glm::vec3 TableReference(const Grading& g, glm::vec3 in) {
  const double pi = 3.14159265358979;
  // Without the clamp, lift -1 or gain 1 gives acos(±1): lift -1 makes the argument 1, acos 0 and
  // pi/0. With the clamp, acos(0.9999) ≈ 0.01414, so lift ≈ 2 − 222.1 ≈ −220.1 and stays finite.
  const auto safeAcos = [](double x) { return std::acos(std::clamp(x, -0.9999, 0.9999)); };
  const double lift = 2.0 - pi / safeAcos(-g.lift * g.lift * Sgn(g.lift));
  // Squaring with the sign keeps the direction of the control; gamma 0 gives exp(0) = 1, and ±0.5
  // gives e^±0.5.
  const double gamma = std::exp(2.0 * g.gamma * g.gamma * Sgn(g.gamma));
  const double gain = pi / safeAcos(g.gain * g.gain * Sgn(g.gain)) - 1.0;
  const double brightness = g.brightness * g.brightness * Sgn(g.brightness);
  const double k = g.contrast * g.contrast * Sgn(g.contrast);
  double s = (g.saturation + 1.0) * (g.saturation + 1.0);
  if (g.inverse) s = -s;
  // With k = 1 the factor is 259 × 510 / (255 × 4) = 129.5, so almost every value clamps to 0 or
  // 1.
  const double f = 259.0 * (255.0 * k + 255.0) / (255.0 * (259.0 - 255.0 * k));
  double c[3];
  for (int i = 0; i < 3; ++i) {
    // The max with 0 keeps a negative lift from reaching a fractional power, where it would give
    // NaN.
    double v = std::pow(std::max(in[i] * (gain - lift) + lift, 0.0), 1.0 / gamma);
    // Brightness is added after the contrast clamp, so c may leave [0, 1] until the final clamp.
    c[i] = std::clamp(f * (v - 0.5) + 0.5, 0.0, 1.0) + brightness;
  }
  // Profile 0 weighs by Rec.709; any other value uses Rec.601.
  const double luma =
      g.profile == 0 ? 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2] : 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
  glm::vec3 out;
  // With s = 1 the colour is unchanged; inverting makes s negative and pushes the colour away from
  // luma.
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(std::clamp(s * c[i] + (1.0 - s) * luma, 0.0, 1.0));
  return out;
}

void SetGrading(fxPostColorGradingAA& fx, const Grading& g) {
  fx.lutGen.LIFT.value = g.lift;
  fx.lutGen.GAMMA.value = g.gamma;
  fx.lutGen.GAIN.value = g.gain;
  fx.lutGen.BRIGHTNESS.value = g.brightness;
  fx.lutGen.CONTRAST.value = g.contrast;
  fx.lutGen.SATURATION.value = g.saturation;
  fx.lutGen.INV_SATURATION.value = g.inverse;
  fx.LumaColorProfile = g.profile;
}

std::vector<glm::vec4> ReadTable(uint32_t texture) {
  std::vector<glm::vec4> texels(kGradingLutSize * kGradingLutSize * kGradingLutSize);
  glBindTexture(GL_TEXTURE_3D, texture);
  // Tight packing keeps the texels contiguous, matching the index used to read them.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_3D, 0);
  return texels;
}

size_t CountOf(const std::string& text, const std::string& line) {
  size_t count = 0;
  // The search resumes one past each match, so overlapping matches also count.
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

}  // namespace

TEST_F(PostTest, GradingTableMatchesItsFormulaAndStaysFiniteAtTheExtremes) {
  auto fx = Make<fxPostColorGradingAA>();
  fx->OnStartDemo();
  const Grading cases[] = {
      {},                                                  // identity
      {0.1f, 0.2f, 0.2f, 0.1f, 0.5f, -0.3f, false, 0},     // every control at once
      {-0.3f, -0.4f, -0.2f, -0.1f, -0.5f, 0.4f, true, 1},  // the other signs, inverted saturation, Rec.601
      {-1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, 0},     // lift at its lowest: acos(1)
      {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, false, 0},      // gain at its highest: acos(1)
      {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, false, 0},      // contrast at its highest
  };
  for (const Grading& g : cases) {
    SetGrading(*fx, g);
    ASSERT_TRUE(fx->UpdateTable());
    const std::vector<glm::vec4> table = ReadTable(fx->lutTexture);
    for (int z = 0; z < kGradingLutSize; ++z) {
      for (int y = 0; y < kGradingLutSize; ++y) {
        for (int x = 0; x < kGradingLutSize; ++x) {
          // x is the fastest index and z the slowest; x, y and z stand for red, green and blue.
          const glm::vec4 t = table[(static_cast<size_t>(z) * kGradingLutSize + y) * kGradingLutSize + x];
          // Dividing by 31 maps the last index to 1.
          const glm::vec3 expected = TableReference(g, glm::vec3(x, y, z) / 31.0f);
          ASSERT_TRUE(std::isfinite(t.r) && std::isfinite(t.g) && std::isfinite(t.b))
              << "lift " << g.lift << " gain " << g.gain << " at " << x << "," << y << "," << z;
          // Alpha is set to 0 on both sides, so only the three colour channels are compared.
          ASSERT_TRUE(Near(glm::vec4(glm::vec3(t), 0.0f), glm::vec4(expected, 0.0f), 2e-3f))
              << "lift " << g.lift << " gain " << g.gain << " contrast " << g.contrast << " at " << x << "," << y << ","
              << z;
        }
      }
    }
  }
  fx->OnEndDemo();
}

TEST_F(PostTest, GradingTableIsRecomputedOncePerChangeAndAfterARestart) {
  auto fx = Make<fxPostColorGradingAA>();
  fx->OnStartDemo();
  // Only log lines written after this point are counted.
  size_t logStart = LogText().size();
  const auto linesSince = [&](const std::string& line) { return CountOf(LogText().substr(logStart), line); };
  const std::string recalculating = "[shColorGradingLUTGen] recalculating LUT\n";

  // The first update builds the table; the second finds nothing changed and reuses it.
  Update(*fx);
  Update(*fx);
  EXPECT_EQ(fx->lutComputeCount, 1);
  EXPECT_EQ(linesSince(recalculating), 1u);

  fx->lutGen.CONTRAST.value = 0.25f;
  Update(*fx);
  Update(*fx);
  EXPECT_EQ(fx->lutComputeCount, 2) << "a grading value changed";
  fx->lutGen.INV_SATURATION.value = true;
  Update(*fx);
  EXPECT_EQ(fx->lutComputeCount, 3) << "Inverse Sat changed";
  fx->LumaColorProfile = 1;
  Update(*fx);
  Update(*fx);
  EXPECT_EQ(fx->lutComputeCount, 4) << "the profile changed";
  fx->LumaColorProfile = 9;  // outside the list: the nearest entry, the same table
  Update(*fx);
  EXPECT_EQ(fx->lutComputeCount, 4);
  // NaN never compares equal to itself, so each of the two updates rebuilds the table: 4 becomes
  // 6.
  fx->lutGen.SATURATION.value = std::nanf("");
  Update(*fx);
  Update(*fx);
  EXPECT_EQ(fx->lutComputeCount, 6) << "a value that is not a number never counts as unchanged";
  // Reset without an update, so the counts above stay as they are.
  fx->lutGen.SATURATION.value = 0.0f;
  EXPECT_EQ(linesSince(recalculating), 6u);

  // The offset moves forward, so the unload lines are counted on their own.
  logStart = LogText().size();
  fx->OnEndDemo();
  EXPECT_EQ(fx->lutTexture, 0u);
  EXPECT_EQ(linesSince("[fxPostColorGradingAA] unload LUT\n"), 1u);
  // The first end set the texture to 0, so this call logs nothing.
  fx->OnEndDemo();
  EXPECT_EQ(linesSince("[fxPostColorGradingAA] unload LUT\n"), 1u) << "nothing left to unload";
  fx->OnStartDemo();
  Update(*fx);
  EXPECT_NE(fx->lutTexture, 0u);
  // The count carries over the restart, so the rebuild takes it from 6 to 7.
  EXPECT_EQ(fx->lutComputeCount, 7) << "a new start rebuilds the table on its first update";
  fx->OnEndDemo();
}

TEST_F(PostTest, GradingPassLooksUpTonemapsAndGammasWhileKeepingAlpha) {
  auto fx = Make<fxPostColorGradingAA>();
  fx->OnStartDemo();
  const float levels[] = {0.0f, 0.25f, 0.5f, 1.0f};
  const auto picture = [&](int x, int) {
    // Each column shifts the levels across the channels, so the first four columns give each
    // channel every level; alpha 0.3 must survive every case.
    return glm::vec4(levels[x % 4], levels[(x + 1) % 4], levels[(x + 2) % 4], 0.3f);
  };
  struct Case {
    const char* label;
    bool grading, gamma;
    int tonemap, profile;
    std::function<float(float)> expected;
    float tolerance;
  };
  const Case cases[] = {
      {"identity table", true, false, 0, 0, [](float c) { return c; }, 1.0f / 255.0f},
      {"defaults: gamma of Rec.709", false, true, 0, 0, [](float c) { return std::pow(c, 0.416666f); }, 1e-4f},
      {"gamma of Rec.601", false, true, 0, 1, [](float c) { return std::pow(c, 0.454545f); }, 1e-4f},
      {"a profile past the list is Rec.601", false, true, 0, 5, [](float c) { return std::pow(c, 0.454545f); }, 1e-4f},
      // Reference values of the two curves at 0, 0.25, 0.5 and 1.
      {"Reinhard", false, false, 1, 0,
       [](float c) { return c == 0.0f    ? 0.0f
                            : c == 0.25f ? 0.27f
                            : c == 0.5f  ? 0.45f
                                         : 0.675f; }, 1e-5f},
      {"ACES", false, false, 2, 0,
       [](float c) { return c == 0.0f    ? 0.0f
                            : c == 0.25f ? 0.374111f
                            : c == 0.5f  ? 0.616307f
                                         : 0.803797f; }, 1e-5f},
  };
  for (const Case& c : cases) {
    // All four controls are set in every case, so no case inherits state from the one before.
    fx->shader.APPLY_GRADING.value = c.grading;
    fx->shader.APPLY_GAMMA.value = c.gamma;
    fx->shader.TONEMAP_PROFILE.value = c.tonemap;
    fx->LumaColorProfile = c.profile;
    Fill(picture);
    Update(*fx);
    const std::vector<glm::vec4> out = Read();
    for (int x = 0; x < 4; ++x) {
      const glm::vec4 in = picture(x, 0);
      const glm::vec4 expected(c.expected(in.r), c.expected(in.g), c.expected(in.b), 0.3f);
      EXPECT_TRUE(Near(out[static_cast<size_t>(x)], expected, c.tolerance)) << c.label << " at x " << x;
    }
  }
  fx->OnEndDemo();
}

// The texel reads of a pass that covers its target one to one give the pixels of the filtered
// samples they replace, on an 8-bit picture with hard edges (so that the anti-aliasing takes its
// long path) and at the borders, where the reads clamp as the sampler does.
TEST_F(PostTest, TexelReadsOfAPixelAlignedPassMatchTheFilteredSamples) {
  constexpr int kWidth = 40, kHeight = 24;
  RenderBuffer picture;
  // An 8-bit target quantises the output, and the comparison below allows one step.
  picture.Create("Aligned", kWidth, kHeight, kRenderBufferHasFramebuffer, kFbColor | kFbUint8);
  RenderBuffer::Current = &picture;
  const auto edges = [](int x, int y) {
    // Diagonal stripes give hard edges, while column 0 and the top row put lit pixels on the
    // borders, where reads clamp.
    const bool lit = (x + 2 * y) % 11 < 4 || x == 0 || y == kHeight - 1;
    return lit ? glm::vec4(0.9f, 0.7f, 0.2f, 0.6f) : glm::vec4(0.05f, 0.1f, 0.3f, 1.0f);
  };
  auto basic = Make<fxPostColorBasic>();
  basic->OnStartDemo();
  auto grade = Make<fxPostColorGradingAA>();
  grade->OnStartDemo();
  grade->shader.APPLY_GRADING.value = true;
  grade->shader.APPLY_AA.value = true;
  grade->shader.APPLY_DITHER.value = true;
  grade->shader.APPLY_GAMMA.value = false;
  grade->shader.TONEMAP_PROFILE.value = 2;
  grade->lutGen.SATURATION.value = 0.1f;
  struct Case {
    const char* label;
    fxBase* fx;
    shPostPass* shader;
    float gamma;
  };
  const Case cases[] = {{"basic, gamma 1", basic.get(), &basic->shader, 1.0f},
                        {"basic, gamma 0.45", basic.get(), &basic->shader, 0.45f},
                        {"grading with anti-aliasing and dither", grade.get(), &grade->shader, 1.0f}};
  std::vector<glm::vec4> basicGammaOne;
  for (const Case& c : cases) {
    basic->shader.GAMMA.value = c.gamma;
    basic->shader.VIGNETTE.value = 0.4f;
    std::vector<glm::vec4> out[2];
    for (int reads = 0; reads < 2; ++reads) {
      // Run 0 uses filtered samples and run 1 uses texel reads; each run rebinds the target and
      // its full viewport, which alignment depends on.
      c.shader->texelReads = reads == 1;
      glBindFramebuffer(GL_FRAMEBUFFER, picture.framebuffer->GetFramebufferObject(0));
      glViewport(0, 0, kWidth, kHeight);
      EXPECT_EQ(c.shader->PixelAligned(), reads == 1) << c.label;
      Fill(picture, edges);
      Update(*c.fx, 0.37f);
      out[reads] = Read(kWidth, kHeight);
    }
    // The gamma-1 basic output from texel reads is kept to compare with the in-place run.
    if (c.shader == &basic->shader && c.gamma == 1.0f) basicGammaOne = out[1];
    int changed = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const size_t i = static_cast<size_t>(y) * kWidth + x;
        ASSERT_TRUE(Near(out[1][i], out[0][i], 1.01f / 255.0f)) << c.label << " at " << x << "," << y;
        // More than half of the pixels must differ from the picture, which shows the pass actually
        // ran.
        changed += out[1][i] != edges(x, y) ? 1 : 0;
      }
    }
    EXPECT_GT(changed, kWidth * kHeight / 2) << c.label << ": the pass ran";
  }
  // Reading only the texel it writes, the basic pass draws on the picture itself: no second side
  // is made for a copy.
  RenderBuffer fresh;
  fresh.Create("InPlace", kWidth, kHeight, kRenderBufferHasFramebuffer, kFbColor | kFbUint8);
  RenderBuffer::Current = &fresh;
  basic->shader.texelReads = true;
  basic->shader.GAMMA.value = 1.0f;
  glBindFramebuffer(GL_FRAMEBUFFER, fresh.framebuffer->GetFramebufferObject(0));
  glViewport(0, 0, kWidth, kHeight);
  Fill(fresh, edges);
  Update(*basic, 0.37f);
  EXPECT_FALSE(fresh.framebuffer->IsTwoSided());
  const std::vector<glm::vec4> inPlace = Read(kWidth, kHeight);
  // Exact equality: drawing in place must give bit-identical pixels.
  EXPECT_TRUE(inPlace == basicGammaOne) << "the same pixels as on the two-sided picture";
  RenderBuffer::Current = &picture;
  fresh.Destroy();

  // A viewport short of the whole target keeps the filtered samples.
  basic->shader.texelReads = true;
  // Half the width no longer covers the target, so the pass falls back to filtered samples.
  glViewport(0, 0, kWidth / 2, kHeight);
  EXPECT_FALSE(basic->shader.PixelAligned());
  glViewport(0, 0, kWidth, kHeight);
  EXPECT_TRUE(basic->shader.PixelAligned());
  grade->OnEndDemo();
  // RenderBuffer::Current is pointed back at target before the local picture is destroyed.
  RenderBuffer::Current = &target;
  picture.Destroy();
}
