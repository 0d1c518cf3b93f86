// Sine, triangle and noise drivers: their formulas at hand-computed points, and finite values for
// parameters outside the data model.
#include "model/WaveDrivers.h"

#include "model/ParamDesc.h"

#include <gtest/gtest.h>

#include "DriverTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// One float descriptor shared by every driver in the file. It is a function-local static, so it
// outlives each driver that points to it.
ParamDesc& FloatTarget() {
  static ParamDesc desc(ParamFloat, "Speed", 0);
  return desc;
}

}  // namespace

// The driver field indexes the drivers array. The default sine starts at mid-level: 0.5 at t = 0,
// 1 at 0.5, 0.5 at 1 and 0 at 1.5. The triangle rises from 0 at t = 0 to 1 at t = 1 and falls back
// to 0 at t = 2. Symmetry 0.25 moves its peak to t = 0.5, leaving 0.25 and 1.25 halfway. Noise
// starts at 0.5.
TEST(WaveDrivers, ValuesAtHandComputedPoints) {
  SinusDriver sinus(nullptr, &FloatTarget());
  TriangleDriver tri(nullptr, &FloatTarget());
  NoiseDriver noise(nullptr, &FloatTarget());
  SinusDriver two(nullptr, &FloatTarget());
  // With the second sine at period 1 and weight 3, at t = 0.5 the first sine peaks and the second
  // is at 0. That gives (1 * 1 + 3 * 0) / 4 = 0.25 on -1..1, which is 0.625 on 0..1.
  two._Count = 2;
  two._Period[1] = 1.0f;
  two._AmplitudeFactor[1] = 3.0f;
  TriangleDriver skew(nullptr, &FloatTarget());
  skew._fSymmetry = 0.25f;
  NoneDriver* drivers[] = {&sinus, &tri, &noise, &two, &skew};
  const struct {
    int driver;
    float t;
    float expected;
    float tolerance;
  } cases[] = {
      {0, 0.5f, 1.0f, 1e-6f},   {0, 0.0f, 0.5f, 1e-6f}, {0, 1.0f, 0.5f, 1e-6f},       {0, 1.5f, 0.0f, 1e-6f},
      {3, 0.5f, 0.625f, 1e-6f}, {1, 0.0f, 0.0f, 0},     {1, 0.5f, 0.5f, 1e-7f},       {1, 1.0f, 1.0f, 1e-7f},
      {1, 1.5f, 0.5f, 1e-7f},   {1, 2.0f, 0.0f, 1e-7f}, {4, 0.5f, 1.0f, 1e-6f},       {4, 0.25f, 0.5f, 1e-6f},
      {4, 1.25f, 0.5f, 1e-6f},  {2, 0.0f, 0.5f, 0},     {2, 0.5f, 0.9660168f, 1e-6f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(At(*drivers[c.driver], c.t), c.expected, c.tolerance) << "driver " << c.driver << " t " << c.t;
  // An output range of -2..4 moves the peak at t = 0.5 to the maximum, 4.
  sinus._fMin = -2.0f;
  sinus._fMax = 4.0f;
  EXPECT_NEAR(At(sinus, 0.5f), 4.0f, 1e-5f);
}

// Arguments are position, octave count and persistence. Integer positions give 0 at any octave
// count. 1e30 is a whole number in float, so it gives 0 as well. At x = 0.5, 0 octaves gives the
// same value as 4.
TEST(WaveDrivers, FractalNoiseValues) {
  const struct {
    float x;
    int32_t octaves;
    float expected;
  } cases[] = {
      {0.5f, 0, 0.49833983f}, {0.5f, 4, 0.49833983f}, {-0.5f, 0, -0.21357422f}, {0.25f, 4, 0.93203366f},
      {0.0f, 4, 0.0f},        {3.0f, 4, 0.0f},        {-7.0f, 8, 0.0f},         {1e30f, 4, 0.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(FractalNoise1D(c.x, c.octaves, 0.5f), c.expected, 1e-6f) << c.x;
}

TEST(WaveDrivers, FrozenNoiseHoldsThenJumps) {
  NoiseDriver frozen(nullptr, &FloatTarget());
  frozen._fFreezeRatio = 0.5f;
  NoiseDriver free(nullptr, &FloatTarget());
  // Period 2, 10 steps per period: a step lasts 0.2 s. Step 3 starts at t = 0.6 s (d = 0.3).
  const float start = At(free, 0.6f);
  const float next = At(free, 0.8f);
  // With freeze ratio 0.5 and the default easing, the output holds the step's start value for the
  // first half of the step and the next step's value for the second half. It changes at t = 0.7.
  EXPECT_NEAR(At(frozen, 0.61f), start, 1e-6f);
  EXPECT_NEAR(At(frozen, 0.69f), start, 1e-6f);
  EXPECT_NEAR(At(frozen, 0.71f), next, 1e-6f);
  EXPECT_NEAR(At(frozen, 0.79f), next, 1e-6f);
  frozen._iFreezeEasing = 1;  // linear over the moving part (first half of the step)
  EXPECT_NEAR(At(frozen, 0.65f), start + (next - start) * 0.5f, 1e-5f);
  // Easing 2 also gives the halfway value at the middle of the moving part, and has arrived by the
  // frozen half.
  frozen._iFreezeEasing = 2;
  EXPECT_NEAR(At(frozen, 0.65f), start + (next - start) * 0.5f, 1e-5f);
  EXPECT_NEAR(At(frozen, 0.75f), next, 1e-5f);
  frozen._iFreezeEasing = 3;  // EaseOutBack over the whole step: g(0.5) = 1 - 2.70158/8 + 1.70158/4
  EXPECT_NEAR(At(frozen, 0.7f), start + (next - start) * (1.0f - 2.70158f / 8 + 1.70158f / 4), 1e-4f);
}

// Parameters outside their normal ranges must still give finite output. These include sine counts
// below 1 or above 4, cancelling weights, zero or subnormal periods, NaN or out-of-range symmetry,
// infinite time, extreme octave counts and persistence, unknown easing codes and a negative freeze
// count.
TEST(WaveDrivers, OutOfModelParametersStayFinite) {
  const float inf = std::numeric_limits<float>::infinity();
  SinusDriver s(nullptr, &FloatTarget());
  for (int32_t count : {-5, 0, 4, 5, 1000}) {
    s._Count = count;
    EXPECT_TRUE(std::isfinite(At(s, 0.3f))) << count;
  }
  s._Count = 2;
  s._AmplitudeFactor[0] = 1.0f;
  s._AmplitudeFactor[1] = -1.0f;  // weights that cancel
  EXPECT_TRUE(std::isfinite(At(s, 0.3f)));
  s._Period[0] = 0.0f;
  // 1e-45 rounds to the smallest positive subnormal float.
  s._Period[1] = 1e-45f;
  EXPECT_TRUE(std::isfinite(At(s, 100.0f)));

  TriangleDriver t(nullptr, &FloatTarget());
  for (float sym : {0.0f, 1.0f, -1.0f, 2.0f, std::nanf("")}) {
    t._fSymmetry = sym;
    for (float time : {0.0f, 0.3f, 1.7f}) EXPECT_TRUE(std::isfinite(At(t, time))) << sym << " " << time;
  }
  t._fSymmetry = 0.5f;
  t._fPeriod = 0.0f;
  EXPECT_TRUE(std::isfinite(At(t, 5.0f)));
  t._fPeriod = 2.0f;
  EXPECT_TRUE(std::isfinite(At(t, inf)));

  NoiseDriver n(nullptr, &FloatTarget());
  // -2147483647 - 1 is INT32_MIN written without a literal that overflows int.
  for (int32_t octaves : {-1, -2147483647 - 1, 0, 2147483647}) {
    n._nOctaves = octaves;
    EXPECT_TRUE(std::isfinite(At(n, 0.37f))) << octaves;
  }
  n._nOctaves = 4;
  n._fPersistence = 1e30f;
  EXPECT_TRUE(std::isfinite(At(n, 0.37f)));
  n._fPersistence = 0.5f;
  n._fPeriod = 0.0f;
  EXPECT_TRUE(std::isfinite(At(n, 3.0f)));
  n._fPeriod = 2.0f;
  n._fFreezeRatio = 1.0f;
  for (int easing : {0, 1, 2, 3, 9}) {
    n._iFreezeEasing = easing;
    EXPECT_TRUE(std::isfinite(At(n, 0.33f))) << easing;
  }
  n._nFreezePerPeriod = -4;
  EXPECT_TRUE(std::isfinite(At(n, 0.33f)));
  EXPECT_TRUE(std::isfinite(At(n, 1e30f)));
}

// RandomizeSines runs after std::srand with each of four seeds. Every one of the four sines must
// get a period in [1, 9), a phase in [0, 1] and a weight in [0.1, 1].
TEST(WaveDrivers, RandomValuesStayInTheirRanges) {
  SinusDriver s(nullptr, &FloatTarget());
  for (unsigned seed : {1u, 2u, 3u, 12345u}) {
    std::srand(seed);
    s.RandomizeSines();
    for (int k = 0; k < 4; ++k) {
      EXPECT_GE(s._Period[k], 1.0f);
      EXPECT_LT(s._Period[k], 9.0f);
      EXPECT_GE(s._Phase[k], 0.0f);
      EXPECT_LE(s._Phase[k], 1.0f);
      EXPECT_GE(s._AmplitudeFactor[k], 0.1f);
      EXPECT_LE(s._AmplitudeFactor[k], 1.0f);
    }
  }
}
