// Seeds: the seed step and float draw, generation of the scalar kinds, stepping, linking,
// RandomIntRange and the HSV conversion of the colour seeds.
#include "model/Seed.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "SeedTestSupport.h"

using SeedGeneration = SeedFixture;

TEST_F(SeedGeneration, SeedZeroGivesTheReferenceNumbers) {
  SeedFloat* floats = CreateSeedFloat("F", "=3");
  auto* ints = new SeedInt("I", "=3");
  SeedManager::Register(ints);
  floats->Generate(0);
  ints->Generate(0);
  EXPECT_FLOAT_EQ(floats->values[0], 0.9018016f);
  EXPECT_FLOAT_EQ(floats->values[1], 0.3227624f);
  EXPECT_FLOAT_EQ(floats->values[2], 0.9281255f);
  EXPECT_EQ(ints->values, (std::vector<int32_t>{1609788988, 841568327, -369701679}));
  EXPECT_EQ(SeedNextState(0), 0x3C6EF35Fu);
  EXPECT_EQ(SeedNextState(0x3C6EF35Fu), 0x47502932u);
  EXPECT_EQ(SeedNextState(0x47502932u), 0xD1CCF6E9u);
}

TEST_F(SeedGeneration, StepAndFloatDrawMatchAnIndependentComputation) {
  for (uint32_t state : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x12345678u, 0xDEADBEEFu}) {
    EXPECT_EQ(SeedNextState(state), ReferenceNext(state)) << state;
    const float r = SeedRandomFloat(state);
    EXPECT_EQ(r, ReferenceFloat(state)) << state;
    EXPECT_GE(r, 0.0f);
    EXPECT_LT(r, 1.0f);
  }
  // Every component draws from one running state.
  SeedFloat* seed = CreateSeedFloat("F", "=4");
  seed->Generate(0xCAFEu);
  uint32_t state = 0xCAFEu;
  for (float value : seed->values) {
    state = ReferenceNext(state);
    EXPECT_EQ(value, ReferenceFloat(state));
  }
}

TEST_F(SeedGeneration, OffsetsShiftTheValues) {
  SeedFloat* floats = CreateSeedFloat("F", "=1");
  floats->seeds[0].offset = 0.25f;
  floats->Generate(0);
  EXPECT_FLOAT_EQ(floats->seeds[0].random, 0.9018016f);
  EXPECT_NEAR(floats->values[0], 0.1518016f, 1e-6f);  // frac(0.9018016 + 0.25)

  // Int offsets wrap instead of overflowing.
  auto* ints = new SeedInt("I", "=1");
  SeedManager::Register(ints);
  ints->seeds[0].offset = INT32_MAX;
  ints->Generate(0);
  EXPECT_EQ(ints->values[0], static_cast<int32_t>(1609788988u + 0x7FFFFFFFu));
}

TEST_F(SeedGeneration, RandomIntRangeTable) {
  struct Case {
    uint32_t state;
    int32_t lo, hi;
    int32_t expected;
    uint32_t stateAfter;
  };
  const Case cases[] = {
      {0, 1, 6, 6, 0x3C6EF35Fu},             // 1 + trunc(6 * 0.9018016)
      {0, 5, 5, 5, 0},                       // empty span: no draw
      {0, 6, 5, 6, 0},                       // reversed bounds: lo, no draw
      {0x3C6EF35Fu, 0, 9, 3, 0x47502932u},   // trunc(10 * 0.3227624)
      {0x47502932u, -3, 3, 3, 0xD1CCF6E9u},  // -3 + trunc(7 * 0.9281255)
  };
  for (const Case& c : cases) {
    uint32_t state = c.state;
    EXPECT_EQ(RandomIntRange(&state, c.lo, c.hi), c.expected) << c.lo << ".." << c.hi;
    EXPECT_EQ(state, c.stateAfter);
  }
  // The widest range neither overflows nor leaves its bounds.
  uint32_t state = 7;
  for (int i = 0; i < 1000; ++i) {
    const int32_t value = RandomIntRange(&state, INT32_MIN, INT32_MAX);
    EXPECT_GE(value, INT32_MIN);
    EXPECT_LE(value, INT32_MAX);
  }
  EXPECT_EQ(RandomIntRange(nullptr, 2, 9), 2);
}

TEST_F(SeedGeneration, ColourSeedsOnlyTheHue) {
  SeedColor* color = CreateSeedColor("C", "top|bottom");
  color->hsv[1] = 0.5f;  // saturation of component 0
  color->hsv[2] = 0.5f;  // value of component 0
  color->Generate(0);
  EXPECT_FLOAT_EQ(color->hsv[0], 0.9018016f);
  EXPECT_FLOAT_EQ(color->hsv[3], 0.3227624f);
  EXPECT_EQ(color->hsv[1], 0.5f);
  EXPECT_EQ(color->hsv[5], 1.0f);
  float r = 0, g = 0, b = 0;
  ColorHsvToRgb(color->hsv[0], 0.5f, 0.5f, r, g, b);
  EXPECT_EQ(color->rgb[0], r);
  EXPECT_EQ(color->rgb[1], g);
  EXPECT_EQ(color->rgb[2], b);
  // Hue 0.9018 lies in the magenta-red sector: red is the value, green the lowest.
  EXPECT_EQ(color->rgb[0], 0.5f);
  EXPECT_EQ(color->rgb[1], 0.25f);
}

TEST(ColorHsvToRgb, SectorTable) {
  struct Case {
    float h, s, v;
    float r, g, b;
  };
  // Worked by hand from the six-sector formula (fmod of the hue, sector = trunc(h * 6)).
  const Case cases[] = {
      {0.3f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f},        // no saturation: grey
      {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},        // red
      {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},        // hue 1 wraps to red
      {0.25f, 1.0f, 1.0f, 0.5f, 1.0f, 0.0f},       // sector 1, halfway
      {0.5f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f},        // cyan
      {0.75f, 1.0f, 1.0f, 0.5f, 0.0f, 1.0f},       // sector 4, halfway
      {0.9375f, 1.0f, 1.0f, 1.0f, 0.0f, 0.375f},   // sector 5
      {0.125f, 0.5f, 0.5f, 0.5f, 0.4375f, 0.25f},  // sector 0, f = 0.75
      {-0.25f, 1.0f, 1.0f, 1.0f, 0.0f, 1.5f},      // negative hues fall into the last case unclamped
  };
  for (const Case& c : cases) {
    float r = -1, g = -1, b = -1;
    ColorHsvToRgb(c.h, c.s, c.v, r, g, b);
    EXPECT_EQ(r, c.r) << c.h;
    EXPECT_EQ(g, c.g) << c.h;
    EXPECT_EQ(b, c.b) << c.h;
  }
}

using SeedStepping = SeedFixture;

TEST_F(SeedStepping, NextThenPreviousRestoresEveryValue) {
  SeedFloat* floats = CreateSeedFloat("F", "=3");
  SeedColor* color = CreateSeedColor("C", "=2");
  SeedInt* ints = CreateSeedInt("I", "=2");
  for (SeedItem* seed : SeedManager::List()) seed->Apply();
  const auto floatsBefore = floats->values;
  const auto rgbBefore = color->rgb;
  const auto intsBefore = ints->values;

  ParamsChanged = false;
  SeedManager::NextSeed();
  EXPECT_TRUE(ParamsChanged);
  EXPECT_EQ(floats->seedNumber, 1);
  EXPECT_NE(floats->values, floatsBefore);
  EXPECT_NE(ints->values, intsBefore);
  SeedManager::PreviousSeed();
  EXPECT_EQ(floats->seedNumber, 0);
  EXPECT_EQ(floats->values, floatsBefore);
  EXPECT_EQ(color->rgb, rgbBefore);
  EXPECT_EQ(ints->values, intsBefore);
  EXPECT_EQ(DemoSeed, 8227);  // stepping never changes the demo seed
}

TEST_F(SeedStepping, NumbersWrapAtTheEndsOfTheRange) {
  SeedFloat* seed = CreateSeedFloat("F", "");
  seed->seedNumber = INT32_MAX;
  seed->lock = true;  // stored only: a locked seed steps like any other
  SeedManager::NextSeed();
  EXPECT_EQ(seed->seedNumber, INT32_MIN);
  EXPECT_EQ(seed->values[0], ReferenceFloat(ReferenceNext(0x80000000u)));
  SeedManager::PreviousSeed();
  EXPECT_EQ(seed->seedNumber, INT32_MAX);
}

TEST_F(SeedStepping, FactoriesStartAtDemoSeedMinusBaseSeedInTheirGroup) {
  DemoSeed = BaseSeed + 5;
  SeedGroupBase = -1;
  SeedFloat* seed = CreateSeedFloat("F", "");
  EXPECT_EQ(seed->seedNumber, 5);
  EXPECT_EQ(seed->groupBase, -1);
  EXPECT_EQ(seed->pendingMarker, -1);
  EXPECT_EQ(seed->variable, static_cast<VariableItem*>(seed));
  EXPECT_EQ(SeedManager::List().back(), seed);
  DemoSeed = INT32_MIN;
  BaseSeed = 1;
  EXPECT_EQ(SeedStartNumber(), INT32_MAX);  // wraps, no signed overflow
}

namespace {
VariableItem* callbackArgument = nullptr;
int callbackCalls = 0;
void RecordCallback(VariableItem* variable) {
  callbackArgument = variable;
  ++callbackCalls;
}
}  // namespace

TEST_F(SeedStepping, ApplyRunsTheCallbackAndRaisesParamsChanged) {
  SeedFloat* seed = CreateSeedFloat("F", "");
  seed->changeCallback = RecordCallback;
  callbackArgument = nullptr;
  callbackCalls = 0;
  seed->Apply();
  EXPECT_EQ(callbackCalls, 1);
  EXPECT_EQ(callbackArgument, static_cast<VariableItem*>(seed));
  EXPECT_TRUE(ParamsChanged);
  SeedManager::NextSeed();
  EXPECT_EQ(callbackCalls, 2);
}

using SeedLinks = SeedFixture;

TEST_F(SeedLinks, LinkedValueIsAddedAtTheTrigger) {
  auto* tweak = new VariableInt("Demo_Tweak", "EndVirus|EndHud|EndSpace|StartPlanet");
  VariableManager::Register(tweak);
  tweak->values[2] = 7;
  DemoSeed = BaseSeed + 1;
  SeedFloat* seed = CreateSeedFloat("S", "=2");
  EXPECT_EQ(SeedItem::LinkVariable(seed, 1, "Demo_Tweak.EndSpace"), seed);
  EXPECT_EQ(seed->linkedVariable, tweak);
  EXPECT_EQ(seed->linkedComponent, 2);
  ASSERT_EQ(tweak->linkedSeeds.size(), 1u);
  EXPECT_EQ(tweak->linkedSeeds[0], seed);

  // Default 3, group base 0: number 4 = Default + 1, which is the trigger above Default.
  files["SeedConfig.json"] = R"([{"Name": "S", "Default": 3}])";
  ASSERT_TRUE(SeedManager::LoadConfig());
  EXPECT_EQ(seed->seedNumber, 4);
  EXPECT_EQ(seed->GenerationNumber(), 11u);
  EXPECT_EQ(seed->values[0], ReferenceFloat(ReferenceNext(11)));

  LoopMode = true;
  EXPECT_EQ(seed->GenerationNumber(), 4u);
  seed->Apply();
  EXPECT_EQ(seed->values[0], ReferenceFloat(ReferenceNext(4)));
  LoopMode = false;

  // One step off the trigger, the link no longer applies.
  SeedManager::NextSeed();
  EXPECT_EQ(seed->GenerationNumber(), 5u);
  EXPECT_EQ(seed->values[0], ReferenceFloat(ReferenceNext(5)));
}

TEST_F(SeedLinks, UnusableLinksAddNothing) {
  SeedFloat* seed = CreateSeedFloat("S", "");
  SeedItem::LinkVariable(seed, 0, "NoSuchVariable.x");
  EXPECT_EQ(seed->linkedVariable, nullptr);
  EXPECT_NE(Log().find("NoSuchVariable.x"), std::string::npos);
  EXPECT_EQ(seed->GenerationNumber(), 0u);
  EXPECT_EQ(SeedItem::LinkVariable(nullptr, 0, "S"), nullptr);

  // A float variable has no ints: the link holds but adds 0.
  VariableFloat* floats = CreateVariableFloat("Fl", "=2");
  floats->values[0] = 9.0f;
  SeedItem::LinkVariable(seed, 0, "Fl");
  EXPECT_EQ(seed->linkedVariable, floats);
  EXPECT_EQ(seed->GenerationNumber(), 0u);
}

TEST_F(SeedLinks, FindSeedUsesTheVariableGrammar) {
  SeedColor* hue = CreateSeedColor("Hue", "top|bottom");
  int32_t c = -1;
  EXPECT_EQ(FindSeed("Hue.top", &c), hue);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(FindSeed("Hue.bottom", &c), hue);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(FindSeed("Hue[5]", &c), hue);  // element 5 of two RGB triples
  EXPECT_EQ(c, 5);
  EXPECT_EQ(FindSeed("Hue[6]", &c), hue);  // not compared with the elements: readers bound it
  EXPECT_EQ(c, 6);
  EXPECT_EQ(FindSeed("Hue[-1]", &c), nullptr);
  EXPECT_EQ(FindSeed("Hue.top", nullptr), nullptr);  // taken whole without a component pointer
  EXPECT_EQ(FindSeed("Hue", nullptr), hue);
  EXPECT_EQ(FindSeed(nullptr, &c), nullptr);
}
