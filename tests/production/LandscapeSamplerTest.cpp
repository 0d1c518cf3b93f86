// The landscape height sampler on the CPU: synthetic texture copies handed in through the texel
// reader, the uniforms of a real fxShader's program filled by hand, and "Planet_Shape" as a float
// variable. Golden heights come from an independent double-precision evaluation of the formulas.
#include "production/LandscapeSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/FxClassRegistry.h"
#include "effects/fxShader.h"
#include "effects/fxVectorDisplay.h"
#include "gpu/RenderBuffer.h"
#include "model/SafeJson.h"
#include "model/Sequence.h"
#include "model/Variable.h"
#include "support/GlTestWindow.h"

namespace {

constexpr const char* kShapeComponents =
    "seed|ratio_size|ratio_water|ratio_mountain|ratio_cloud|atmosphere_size|atmosphere_pow|sun_pow|floor_height";

// The synthetic lattice and patches of the golden heights (the same formulas made them).
std::vector<uint8_t> NoisePixels(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w * h * 4), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<size_t>((y * w + x) * 4)] = static_cast<uint8_t>((x * 37 + y * 101 + ((x * y) % 7) * 13) % 256);
  return p;
}
std::vector<uint8_t> PatchPixels(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w * h * 4), 0);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      for (int k = 0; k < 4; ++k)
        p[static_cast<size_t>((r * w + c) * 4 + k)] = static_cast<uint8_t>((c * 53 + r * 29 + k * 71 + ((c * r * k) % 5) * 17) % 256);
  return p;
}

// The texel reader of the tests: the copies registered per texture object.
std::map<const Texture*, TexelImage>& FakeCopies() {
  static std::map<const Texture*, TexelImage> copies;
  return copies;
}
int& ReaderCalls() {
  static int calls = 0;
  return calls;
}
TexelImage ReadFakeCopy(Texture& texture) {
  ++ReaderCalls();
  const auto found = FakeCopies().find(&texture);
  return found == FakeCopies().end() ? TexelImage{} : found->second;
}

class LandscapeSamplerTest : public GlTest {
 protected:
  // One context for the process, as the effect tests keep it.
  static void TearDownTestSuite() {}
  void SetUp() override {
    GlTest::SetUp();
    FxClassRegistry::Get();
    VariableManager::DeleteAllForTests();
    FakeCopies().clear();
    ReaderCalls() = 0;
    SetLandscapeTexelReader(&ReadFakeCopy);
    shape = std::make_unique<VariableFloat>("Planet_Shape", kShapeComponents);
    SetShape(0.3f, 0.6f, 0.4f, 0.5f);
    noise = NoisePixels(256, 256);
    patch = PatchPixels(8, 4);
    savedFrame = FrameCounter;
  }
  void TearDown() override {
    FrameCounter = savedFrame;
    SetLandscapeTexelReader(nullptr);
    FakeCopies().clear();
    VariableManager::DeleteAllForTests();
  }

  void SetShape(float seed, float ratioSize, float mountain, float floorHeight) {
    shape->values[0] = seed;
    shape->values[1] = ratioSize;
    shape->values[3] = mountain;
    shape->values[8] = floorHeight;
  }

  // A landscape pass whose program has the sampler's uniforms, with the golden values, and whose
  // slots 0 and 5 hold the synthetic copies.
  std::unique_ptr<fxShader> MakePass() {
    Json::Value object;
    EXPECT_TRUE(JsonParse(R"({"Class": "fxShader", "Properties": {"Name": "Land"}})", object));
    std::unique_ptr<fxShader> pass(dynamic_cast<fxShader*>(FxClassRegistry::Get().CreateFx(object, nullptr)));
    if (!pass) return pass;
    SetUniform(*pass, "fLANDSCAPE_LAND_HMAX", UNIFORM_FLOAT, {50.0f});
    SetUniform(*pass, "fLANDSCAPE_LAND_UVSCALE", UNIFORM_FLOAT, {2.0f});
    SetUniform(*pass, "vLANDSCAPE_LAND_UVCENTER", UNIFORM_VEC2, {10.0f, -5.0f});
    SetUniform(*pass, "vVAR_UNIT_OFFSET", UNIFORM_VEC3, {1.0f, 0.5f, -2.0f});
    SetUniform(*pass, "vVAR_UNIT_SCALE", UNIFORM_VEC3, {4.0f, 2.0f, 4.0f});
    SetUniform(*pass, "vVAR_CITY_POS", UNIFORM_VEC3, {3.0f, 0.3f, -4.0f});
    SetUniform(*pass, "vVAR_HEIGHT_SCALE", UNIFORM_VEC2, {1.2f, 0.8f});
    SetUniform(*pass, "fVAR_ROAD_BORDER", UNIFORM_FLOAT, {-1.297f});
    SetUniform(*pass, "fVAR_ROAD_HEIGHT", UNIFORM_FLOAT, {0.1f});
    SetUniform(*pass, "fVAR_CITY_MAXHEIGHT", UNIFORM_FLOAT, {0.2f});
    FakeCopies()[&pass->textures[0]] = TexelImage{noise.data(), 256, 256};
    FakeCopies()[&pass->textures[5]] = TexelImage{patch.data(), 8, 4};
    return pass;
  }
  static void SetUniform(fxShader& pass, const char* name, UniformType type, std::vector<float> values) {
    shShader& program = pass.program;
    int32_t index = -1;
    for (size_t i = 0; i < program.variables.size(); ++i)
      if (program.variables[i].name == name) index = static_cast<int32_t>(i);
    if (index < 0) index = program.AddVariable(name, type, KIND_PLAIN, 0, 1, "");
    ASSERT_GE(index, 0) << name;
    const ShaderVariable& v = program.variables[static_cast<size_t>(index)];
    ASSERT_LE(values.size(), v.size);
    std::memcpy(program.block + v.dataSlot, values.data(), values.size() * sizeof(float));
  }
  LandscapeSampler Bound(fxShader* pass, int32_t mode) {
    LandscapeSampler s;
    s.Mode = mode;
    s.PlanetShape = shape.get();
    s.Shader = pass;
    return s;
  }

  std::unique_ptr<VariableFloat> shape;
  std::vector<uint8_t> noise, patch;
  int32_t savedFrame = 0;
};

struct Golden {
  float x, y, z;
  float mode[4];  // modes 1 to 4
};
// From an independent double-precision evaluation of the four height functions over the synthetic
// copies and uniforms above (seed 0.3, ratio_size 0.6, ratio_mountain 0.4, floor_height 0.5).
const Golden kGolden[] = {
    {0.0f, 7.0f, 0.0f, {2.2149754e+01f, 3.8586627e-01f, 2.5167629e-01f, 4.8274854e-01f}},
    {12.5f, 0.0f, -3.25f, {2.4239255e+01f, 4.0361105e-01f, 2.4779997e-01f, 3.9167831e-01f}},
    {-40.0f, 1.0f, 22.0f, {1.3263541e+01f, 7.7697774e-01f, 6.2571420e-01f, -8.0000000e-01f}},
    {3.7f, 0.0f, -150.0f, {5.2340825e+01f, 9.5700950e+00f, 9.5700950e+00f, -8.0000000e-01f}},
    {420.0f, 0.0f, 460.0f, {1.9256534e+01f, 1.3047155e+01f, 1.3047155e+01f, -4.0000000e-01f}},
};

TEST_F(LandscapeSamplerTest, GoldenHeightsOfEveryMode) {
  auto pass = MakePass();
  ASSERT_TRUE(pass);
  for (int32_t mode = 1; mode <= 4; ++mode) {
    LandscapeSampler sampler = Bound(pass.get(), mode);
    for (const Golden& g : kGolden) {
      const float expected = g.mode[mode - 1];
      EXPECT_NEAR(sampler.GetHeight({g.x, g.y, g.z}), expected, (mode == 1 ? 2e-4f : 2e-5f) * std::max(1.0f, std::fabs(expected)))
          << "mode " << mode << " at " << g.x << ", " << g.z;
    }
  }
}

TEST_F(LandscapeSamplerTest, UnboundOrDefaultSamplersAnswerWithoutTheGround) {
  // Unbound: the point's own y, whatever else is set.
  LandscapeSampler unbound;
  unbound.PlanetShape = shape.get();
  EXPECT_EQ(unbound.GetHeight({3.0f, -7.5f, 2.0f}), -7.5f);
  // Mode 1 with HMax at its default 0 (no pass to read): flat at 0 everywhere.
  LandscapeSampler flat = Bound(nullptr, LandscapePlanet);
  flat.Noise = TexelImage{noise.data(), 256, 256};
  for (const Golden& g : kGolden) EXPECT_EQ(flat.GetHeight({g.x, g.y, g.z}), 0.0f);
  // An unknown mode behaves like an unbound one.
  LandscapeSampler odd = Bound(nullptr, 9);
  EXPECT_EQ(odd.GetHeight({1.0f, 2.0f, 3.0f}), 2.0f);
  // Modes 2 and 3 without any patch pixels: (0 - UnitOffset.y) * UnitScale.y.
  LandscapeSampler bare = Bound(nullptr, LandscapeGroundDetail);
  bare.UnitOffset = glm::vec3(0.0f, 0.25f, 0.0f);
  bare.UnitScale = glm::vec3(1.0f, 4.0f, 1.0f);
  EXPECT_FLOAT_EQ(bare.GetHeight({5.0f, 9.0f, 5.0f}), -1.0f);
}

TEST_F(LandscapeSamplerTest, BindNeedsTheSequenceTheNameTheShapeAndThePass) {
  auto* registered = CreateVariableFloat("Planet_Shape", kShapeComponents);
  ASSERT_NE(registered, nullptr);
  Sequence sequence(1);
  Json::Value timeline;
  ASSERT_TRUE(JsonParse(R"({"Tracks": [{"Name": "T", "Items": [
      {"FrameStart": 0, "FrameEnd": 10, "FX": {"Class": "fxBase", "Properties": {"Name": "NotAPass"}}},
      {"FrameStart": 0, "FrameEnd": 10, "FX": {"Class": "fxShader", "Properties": {"Name": "Land"}}}]}]})",
                        timeline));
  sequence.LoadJson(timeline, true, false);
  LandscapeSampler s;
  EXPECT_FALSE(s.Bind(nullptr, "Land", LandscapePlanet));
  EXPECT_FALSE(s.Bind(&sequence, "", LandscapePlanet));
  EXPECT_FALSE(s.Bind(&sequence, "NotAPass", LandscapePlanet));
  EXPECT_EQ(s.Mode, LandscapeUnbound);
  EXPECT_FALSE(s.Bind(&sequence, "Missing", LandscapeCity));
  EXPECT_EQ(s.Mode, LandscapeUnbound);
  EXPECT_TRUE(s.Bind(&sequence, "Land", LandscapeCity));
  EXPECT_EQ(s.Mode, LandscapeCity);
  EXPECT_EQ(s.PlanetShape, registered);
  ASSERT_NE(s.Shader, nullptr);
  EXPECT_EQ(s.Shader->Name, "Land");
  // A failed bind after a good one leaves it unbound again.
  EXPECT_FALSE(s.Bind(&sequence, "Missing", LandscapeCity));
  EXPECT_EQ(s.Mode, LandscapeUnbound);
}

TEST_F(LandscapeSamplerTest, UniformsAreReadOncePerFrameAndMissingOnesKeepTheirValue) {
  auto pass = MakePass();
  ASSERT_TRUE(pass);
  LandscapeSampler s = Bound(pass.get(), LandscapePlanet);
  FrameCounter = 100;
  const glm::vec3 p(12.5f, 0.0f, -3.25f);
  const float first = s.GetHeight(p);
  EXPECT_NEAR(first, kGolden[1].mode[0], 1e-3f);
  EXPECT_EQ(s.LastFrame, 100);
  EXPECT_EQ(ReaderCalls(), 1);
  // A change within the frame is not seen, nor read again.
  SetUniform(*pass, "fLANDSCAPE_LAND_HMAX", UNIFORM_FLOAT, {100.0f});
  EXPECT_EQ(s.GetHeight(p), first);
  EXPECT_EQ(s.HMax, 50.0f);
  EXPECT_EQ(ReaderCalls(), 1);
  // The next frame reads it.
  FrameCounter = 101;
  EXPECT_NEAR(s.GetHeight(p), first * 2.0f, 1e-3f);
  EXPECT_EQ(ReaderCalls(), 2);
  // A program without the uniforms: every cached value stays.
  auto other = MakePass();
  other->program.variables.clear();
  s.Shader = other.get();
  FrameCounter = 102;
  EXPECT_NEAR(s.GetHeight(p), first * 2.0f, 1e-3f);
  EXPECT_EQ(s.UvScale, 2.0f);
  EXPECT_EQ(s.UvCenter, glm::vec2(10.0f, -5.0f));
}

TEST_F(LandscapeSamplerTest, DetailOnlyInModeTwoAndInsideTheSiteRadius) {
  auto pass = MakePass();
  LandscapeSampler detail = Bound(pass.get(), LandscapeGroundDetail);
  LandscapeSampler plain = Bound(pass.get(), LandscapeGround);
  // Unit space q = p / (4, 2, 4) + (1, 0.5, -2): radius √300 ≈ 17.32 around q = 0.
  struct Case {
    float x, z;
    bool detailed;
  };
  const Case cases[] = {{-4.0f, 8.0f, true}, {20.0f, 30.0f, true}, {-4.0f, 8.0f + 4.0f * 17.4f, false},
                        {-4.0f - 4.0f * 17.4f, 8.0f, false}, {200.0f, -300.0f, false}};
  for (const Case& c : cases) {
    const float withDetail = detail.GetHeight({c.x, 0.0f, c.z});
    const float without = plain.GetHeight({c.x, 0.0f, c.z});
    if (c.detailed)
      EXPECT_GT(withDetail, without) << c.x << ", " << c.z;
    else
      EXPECT_EQ(withDetail, without) << c.x << ", " << c.z;
  }
  // No floor height: no detail anywhere.
  SetShape(0.3f, 0.6f, 0.4f, 0.0f);
  EXPECT_EQ(detail.GetHeight({-4.0f, 0.0f, 8.0f}), plain.GetHeight({-4.0f, 0.0f, 8.0f}));
}

TEST_F(LandscapeSamplerTest, CityLevelNearTheCityAndCappedGroundOutside) {
  auto pass = MakePass();
  LandscapeSampler city = Bound(pass.get(), LandscapeCity);
  LandscapeSampler ground = Bound(pass.get(), LandscapeGround);
  // At the city position in unit space (3, -4): P = 0, R = 0: O + 0.49 in unit space; the
  // height-scaled radius √((1.2·3)² + (0.8·4)²) ≈ 4.8 gives O between the city level and the ground.
  const glm::vec3 atCity((3.0f - 1.0f) * 4.0f, 0.0f, (-4.0f + 2.0f) * 4.0f);
  glm::vec3 q = atCity / glm::vec3(4.0f, 2.0f, 4.0f) + glm::vec3(1.0f, 0.5f, -2.0f);
  const float h = std::min(0.2f, ground.GetHeight(atCity) / 2.0f + 0.5f);
  const float r = std::sqrt(1.2f * q.x * 1.2f * q.x + 0.8f * q.z * 0.8f * q.z);
  const float c = std::min(std::max((r - 1.297f) / 5.0f, 0.0f), 1.0f);
  const float O = 0.3f + (h - 0.3f) * c * c * (3.0f - 2.0f * c);
  EXPECT_NEAR(city.GetHeight(atCity), (O + 0.49f - 0.5f) * 2.0f, 1e-5f);
  // Far from the city and the road (z below 100 in unit space): the capped ground plus the road
  // height, never above CityMaxHeight + RoadHeight in unit space.
  for (float x = -400.0f; x <= 400.0f; x += 37.0f) {
    const float unit = city.GetHeight({x, 0.0f, -300.0f}) / 2.0f + 0.5f;
    EXPECT_LE(unit, 0.2f + 0.1f + 1e-6f) << x;
  }
}

TEST_F(LandscapeSamplerTest, MissingShapeComponentsReadAsZero) {
  auto pass = MakePass();
  // Eight components: no floor_height, so w = 5 and the detail term (times floor_height) is 0.
  VariableFloat shortShape("Planet_Shape", "seed|ratio_size|ratio_water|ratio_mountain|a|b|c|d");
  shortShape.values = {0.3f, 0.6f, 0.0f, 0.4f, 0.0f, 0.0f, 0.0f, 0.0f};
  shortShape.floatValues = shortShape.values.data();
  LandscapeSampler s = Bound(pass.get(), LandscapeGroundDetail);
  s.PlanetShape = &shortShape;
  EXPECT_EQ(s.ShapeComponent(8), 0.0f);
  EXPECT_EQ(s.ShapeComponent(3), 0.4f);
  LandscapeSampler plain = Bound(pass.get(), LandscapeGround);
  EXPECT_EQ(s.GetHeight({-4.0f, 0.0f, 8.0f}), plain.GetHeight({-4.0f, 0.0f, 8.0f}));
  // No variable at all: every component 0.
  s.PlanetShape = nullptr;
  EXPECT_EQ(s.ShapeComponent(0), 0.0f);
  EXPECT_EQ(s.ShapeComponent(-1), 0.0f);
}

TEST_F(LandscapeSamplerTest, EachFunctionReadsItsOwnTextureWhenQueriedAlternately) {
  auto pass = MakePass();
  LandscapeSampler far = Bound(pass.get(), LandscapePlanet);
  LandscapeSampler near = Bound(pass.get(), LandscapeGround);
  FrameCounter = 7;
  for (int round = 0; round < 3; ++round) {
    for (const Golden& g : kGolden) {
      EXPECT_NEAR(far.GetHeight({g.x, g.y, g.z}), g.mode[0], 2e-4f * std::fabs(g.mode[0]));
      EXPECT_NEAR(near.GetHeight({g.x, g.y, g.z}), g.mode[2], 2e-5f * std::max(1.0f, std::fabs(g.mode[2])));
    }
  }
  EXPECT_EQ(far.Noise.pixels, noise.data());
  EXPECT_EQ(near.Patch.pixels, patch.data());
}

// Noise copies of other sizes are addressed by their own size, so that every lookup stays inside
// the copy (the sanitizer build reads exactly the copy's bytes).
TEST_F(LandscapeSamplerTest, NoiseOfAnotherSizeStaysInsideItsCopy) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{16, 16}, {3, 5}, {1, 1}, {300, 2}}) {
    std::vector<uint8_t> small = NoisePixels(w, h);
    LandscapeSampler s = Bound(nullptr, LandscapePlanet);
    s.HMax = 10.0f;
    s.Noise = TexelImage{small.data(), w, h};
    for (float x = -1000.0f; x <= 1000.0f; x += 97.3f) {
      const float height = s.GetHeight({x, 0.0f, x * 0.37f - 11.0f});
      EXPECT_TRUE(std::isfinite(height)) << w << "x" << h;
    }
    // The same red everywhere (one texel): a constant height.
    if (w == 1 && h == 1) {
      EXPECT_EQ(s.GetHeight({1.0f, 0.0f, 2.0f}), s.GetHeight({-500.0f, 0.0f, 77.0f}));
    }
  }
}

TEST_F(LandscapeSamplerTest, SunUniformsReachTheDisplayAndTheShadowMatrixTheSmallerRecord) {
  auto pass = MakePass();
  SetUniform(*pass, "vVAR_SUN_DIR", UNIFORM_VEC3, {0.1f, 0.8f, -0.6f});
  SetUniform(*pass, "vVAR_SUN_SHADOWMAP", UNIFORM_VEC4, {5.0f, 6.0f, 7.0f, 50.0f});
  // A record smaller than a matrix, then a sentinel right behind it.
  SetUniform(*pass, "MAT_SHADOWMAP", UNIFORM_VEC4, {0.0f, 0.0f, 0.0f, 0.0f});
  SetUniform(*pass, "Sentinel", UNIFORM_FLOAT, {42.0f});
  Json::Value object;
  ASSERT_TRUE(JsonParse(R"({"Class": "fxVectorDisplay", "Properties": {"Name": "Display"}})", object));
  std::unique_ptr<fxVectorDisplay> display(dynamic_cast<fxVectorDisplay*>(FxClassRegistry::Get().CreateFx(object, nullptr)));
  ASSERT_TRUE(display);

  SunLink unbound;
  unbound.Shader = pass.get();
  unbound.Display = display.get();
  FrameCounter = 20;
  LandscapeSampler::ReadSunUniforms(unbound);  // State 0: nothing
  EXPECT_NE(display->params.shadowPosDist.w, 50.0f);

  SunLink link = unbound;
  link.State = 2;
  link.LastFrame = -1;
  LandscapeSampler::ReadSunUniforms(link);
  EXPECT_EQ(display->params.lightDirection, glm::vec3(0.1f, 0.8f, -0.6f));
  EXPECT_EQ(display->params.shadowPosDist, glm::vec4(5.0f, 6.0f, 7.0f, 50.0f));
  const glm::mat4 M = VectorDisplayParams::GetShadowMatrix(display->params);
  float written[4] = {};
  ASSERT_TRUE(pass->program.GetVariableFloats("MAT_SHADOWMAP", written, 16));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(written[i], M[0][i]);
  float sentinel = 0.0f;
  ASSERT_TRUE(pass->program.GetVariableFloat("Sentinel", &sentinel));
  EXPECT_EQ(sentinel, 42.0f);
  // Once per frame: a changed direction waits for the next frame.
  SetUniform(*pass, "vVAR_SUN_DIR", UNIFORM_VEC3, {1.0f, 0.0f, 0.0f});
  LandscapeSampler::ReadSunUniforms(link);
  EXPECT_EQ(display->params.lightDirection.x, 0.1f);
  FrameCounter = 21;
  LandscapeSampler::ReadSunUniforms(link);
  EXPECT_EQ(display->params.lightDirection, glm::vec3(1.0f, 0.0f, 0.0f));
}

}  // namespace
