// The motion quads drawn for real into the effect fixture's 64 × 64 target, seen by an orthographic
// camera over -1..1: placement by the ranges in the three referentials, the seeded cloud, the
// texture cells, colours and blending, and the quad count at its limits.
#include "production/fxMotionQuads.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EffectDrawFixture.h"
#include "effects/FxClassRegistry.h"

namespace {

using Picture = std::vector<uint8_t>;

class MotionQuadsTest : public EffectDrawTest {
 protected:
  void SetUp() override {
    EffectDrawTest::SetUp();
    if (!FxClassRegistry::Get().Find("fxMotionQuads")) FxClassRegistry::Get().Register(fxMotionQuads::InitClassDesc());
    SetOrthoCamera(1.0f);
    white = MakeTexture(1, 1, {255, 255, 255, 255});
    // Two cells side by side: red on the left, green on the right.
    redGreen = MakeTexture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
    textures.insert(textures.end(), {white, redGreen});
  }
  void TearDown() override {
    for (fxMotionQuads* fx : effects) {
      fx->SetState(0);
      delete fx;
    }
    EffectDrawTest::TearDown();
  }
  fxMotionQuads* Start(const std::string& properties, uint32_t texture) {
    auto* fx = dynamic_cast<fxMotionQuads*>(Make("fxMotionQuads", properties));
    if (!fx) return nullptr;
    effects.push_back(fx);
    if (texture != 0) fx->QuadTexture.SetRawTexture(texture);
    fx->SetState(1);
    return fx;
  }
  Picture Draw(fxMotionQuads* fx, int grey = 0) {
    Clear(grey);
    fxBase::Current = fx;
    fx->OnUpdate();
    fxBase::Current = nullptr;
    return ReadPixels(0, 0, kSize, kSize);
  }
  // Pixels that are not the background grey.
  static int Lit(const Picture& p, int grey = 0) {
    int n = 0;
    for (size_t i = 0; i < p.size(); i += 4)
      if (p[i] != grey || p[i + 1] != grey || p[i + 2] != grey) ++n;
    return n;
  }
  static bool IsWhite(const Pixel& p) { return p.r == 255 && p.g == 255 && p.b == 255; }

  std::vector<fxMotionQuads*> effects;
  uint32_t white = 0, redGreen = 0;
};

// One quad of 0.5 × 0.5 (16 × 16 pixels) over the white texel.
constexpr const char* kOne = R"("Quad Count": 1, "Quad Size.x": 0.5, "Quad Size.y": 0.5)";

TEST_F(MotionQuadsTest, RangesPlaceTheQuadAndMoveItWithoutRebuilding) {
  fxMotionQuads* fx = Start(std::string("{") + kOne + "}", white);
  ASSERT_NE(fx, nullptr);
  ASSERT_TRUE(fx->program.HasProgram());
  ASSERT_EQ(fx->instances.size(), 1u);
  // Every range (0, 0): at the origin, unrotated, scale 1.
  Draw(fx);
  EXPECT_TRUE(IsWhite(At(32, 32)));
  EXPECT_TRUE(IsWhite(At(25, 38)));
  EXPECT_EQ(At(22, 32).r, 0);
  EXPECT_EQ(At(32, 42).r, 0);
  EXPECT_EQ(Lit(ReadPixels(0, 0, kSize, kSize)), 16 * 16);

  const uint32_t vao = fx->quadArray.vao;
  fx->PosRangeX = glm::vec2(0.5f);
  fx->PosRangeY = glm::vec2(-0.5f);
  Draw(fx);
  EXPECT_EQ(fx->quadArray.vao, vao);
  EXPECT_TRUE(IsWhite(At(48, 16)));
  EXPECT_EQ(At(32, 32).r, 0);

  // Size scales the whole referential; the transform places it.
  fx->PosRangeX = glm::vec2(0.25f);
  fx->PosRangeY = glm::vec2(0.0f);
  fx->Size = 2.0f;
  fx->Transform.translation = glm::vec3(0.0f, 0.25f, 0.0f);
  EXPECT_EQ(Lit(Draw(fx)), 32 * 32) << "a quad of 1 × 1 over 0..1";
  EXPECT_TRUE(IsWhite(At(48, 48)));
  EXPECT_EQ(At(31, 48).r, 0);

  // The scale range widens the quad; a 90 degree first angle turns a wide quad upright (about z).
  fx->Size = 1.0f;
  fx->Transform.translation = glm::vec3(0.0f);
  fx->PosRangeX = glm::vec2(0.0f);
  fx->SclRange = glm::vec2(2.0f);
  EXPECT_EQ(Lit(Draw(fx)), 32 * 32);
  fx->SclRange = glm::vec2(1.0f);
  fx->QuadSize = glm::vec2(1.0f, 0.25f);
  Draw(fx);
  EXPECT_TRUE(IsWhite(At(20, 32)));
  EXPECT_EQ(At(32, 20).r, 0);
  fx->RotRangeX = glm::vec2(90.0f);
  Draw(fx);
  EXPECT_EQ(At(20, 32).r, 0);
  EXPECT_TRUE(IsWhite(At(32, 20)));
}

TEST_F(MotionQuadsTest, TheSeedDecidesTheCloud) {
  const std::string cloud =
      R"("Quad Count": 40, "Quad Size.x": 0.1, "Quad Size.y": 0.1, "PosRangeX.x": -0.9, "PosRangeX.y": 0.9,
         "PosRangeY.x": -0.9, "PosRangeY.y": 0.9, "RotRangeX.y": 90)";
  fxMotionQuads* a = Start("{" + cloud + R"(, "Quad Seed": 3.5})", white);
  fxMotionQuads* b = Start("{" + cloud + R"(, "Quad Seed": 3.5})", white);
  fxMotionQuads* c = Start("{" + cloud + R"(, "Quad Seed": 7.25})", white);
  ASSERT_TRUE(a && b && c);
  const Picture pa = Draw(a);
  EXPECT_GT(Lit(pa), 200) << "forty quads of about 3 × 3 pixels";
  EXPECT_EQ(Draw(b), pa);
  const Picture pc = Draw(c);
  int differ = 0;
  for (size_t i = 0; i < pa.size(); i += 4) differ += pa[i] != pc[i];
  EXPECT_GT(differ, 30);
  // Every fraction in [0, 1).
  for (const QuadInstance& q : a->instances)
    for (float f : {q.pos.x, q.pos.y, q.pos.z, q.pos.w, q.rot.x, q.rot.y, q.rot.z}) {
      EXPECT_GE(f, 0.0f);
      EXPECT_LT(f, 1.0f);
    }
}

// Cells of a two-column atlas: each quad shows one whole cell; a grid of 1 shows the whole texture.
TEST_F(MotionQuadsTest, TextureCells) {
  const std::string cloud =
      R"("Quad Count": 30, "Quad Size.x": 0.15, "Quad Size.y": 0.15, "PosRangeX.x": -0.9, "PosRangeX.y": 0.9,
         "PosRangeY.x": -0.9, "PosRangeY.y": 0.9, "Quad Seed": 1.5)";
  fxMotionQuads* cells = Start("{" + cloud + R"(, "Quad GridUv.x": 2})", redGreen);
  ASSERT_NE(cells, nullptr);
  int left = 0, right = 0;
  for (const QuadInstance& q : cells->instances) {
    EXPECT_EQ(q.texCoords.y, 0.5f);
    ASSERT_TRUE(q.texCoords.x == 0.25f || q.texCoords.x == 0.75f) << q.texCoords.x;
    (q.texCoords.x == 0.25f ? left : right)++;
  }
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
  int red = 0, green = 0, mixed = 0;
  const Picture p = Draw(cells);
  for (size_t i = 0; i < p.size(); i += 4) {
    const bool r = p[i] == 255, g = p[i + 1] == 255;
    red += r && !g;
    green += g && !r;
    mixed += r && g;
  }
  EXPECT_GT(red, 0);
  EXPECT_GT(green, 0);
  EXPECT_EQ(mixed, 0);

  // A grid of 1 draws no step for the cell: the fractions are those of the same seed with a grid
  // of 1 on the other axis. A grid of 0 or less (from a file) acts as 1.
  fxMotionQuads* whole = Start("{" + cloud + "}", redGreen);
  fxMotionQuads* zero = Start("{" + cloud + R"(, "Quad GridUv.x": 0, "Quad GridUv.y": -3})", redGreen);
  ASSERT_TRUE(whole && zero);
  for (size_t i = 0; i < whole->instances.size(); ++i) {
    EXPECT_EQ(whole->instances[i].texCoords, glm::vec2(0.5f));
    EXPECT_EQ(zero->instances[i].pos, whole->instances[i].pos);
    EXPECT_EQ(zero->instances[i].texCoords, glm::vec2(0.5f));
  }
  const Picture wp = Draw(whole);
  EXPECT_EQ(Draw(zero), wp);
  int wholeRed = 0, wholeGreen = 0;
  for (size_t i = 0; i < wp.size(); i += 4) {
    wholeRed += wp[i] == 255 && wp[i + 1] == 0;
    wholeGreen += wp[i] == 0 && wp[i + 1] == 255;
  }
  EXPECT_GT(wholeRed, 0) << "the left half of each quad";
  EXPECT_GT(wholeGreen, 0) << "the right half of each quad";
}

// The same ranges read three ways. Position (-90, 0.5, 0.5) is off screen in Cartesian; cylindric
// turns a radius of 0.5 by -90 degrees about y to x = 0.5 at height 0.5; spheric puts it at x = 0.5
// near height 0 (0.5 degree of latitude). The rotation of 90 about y faces the quads to the camera.
TEST_F(MotionQuadsTest, TheThreeReferentials) {
  const std::string ranges =
      R"("Quad Count": 1, "Quad Size.x": 0.3, "Quad Size.y": 0.3, "PosRangeX.x": -90, "PosRangeX.y": -90,
         "PosRangeY.x": 0.5, "PosRangeY.y": 0.5, "PosRangeZ.x": 0.5, "PosRangeZ.y": 0.5,
         "RotRangeY.x": 90, "RotRangeY.y": 90, "DepthTest": false)";
  fxMotionQuads* cartesian = Start("{" + ranges + R"(, "Referential": 0})", white);
  fxMotionQuads* cylindric = Start("{" + ranges + R"(, "Referential": 1})", white);
  fxMotionQuads* spheric = Start("{" + ranges + R"(, "Referential": 2})", white);
  ASSERT_TRUE(cartesian && cylindric && spheric);
  EXPECT_EQ(Lit(Draw(cartesian)), 0);
  Draw(cylindric);
  EXPECT_TRUE(IsWhite(At(48, 48)));
  EXPECT_EQ(At(48, 32).r, 0);
  EXPECT_EQ(At(16, 48).r, 0);
  Draw(spheric);
  EXPECT_TRUE(IsWhite(At(48, 32)));
  EXPECT_EQ(At(48, 48).r, 0);
  // The angle is clamped to -180..180: 270 reads as 180, the radius along -z at x = 0 (unclamped it
  // would turn to x = 0.5, edge-on).
  cylindric->PosRangeX = glm::vec2(270.0f);
  cylindric->RotRangeY = glm::vec2(-180.0f);
  Draw(cylindric);
  EXPECT_TRUE(IsWhite(At(32, 48)));
  EXPECT_EQ(At(48, 48).r, 0);
}

TEST_F(MotionQuadsTest, ColoursAndBlending) {
  const std::string one = std::string(kOne) + R"(, "ColorMul.r": 1, "ColorMul.g": 0, "ColorMul.b": 0.5,
      "ColorAdd.g": 0.5, "ColorIntensity": 0.5, "ColorAlpha": 0.25)";
  fxMotionQuads* fx = Start("{" + one + "}", white);
  ASSERT_NE(fx, nullptr);
  Draw(fx);
  const Pixel p = At(32, 32);
  EXPECT_NEAR(p.r, 128, 1);
  EXPECT_NEAR(p.g, 64, 1);
  EXPECT_NEAR(p.b, 64, 1);

  struct Case {
    int blend;
    int red, green;  // over grey 100
  };
  // Source (128, 64, 64) with alpha 0.25.
  const Case cases[] = {
      {0, 128, 64}, {1, 107, 91}, {2, 228, 164}, {3, 128, 100}, {4, 132, 116}, {5, 0, 36}, {6, 68, 84},
  };
  for (const Case& c : cases) {
    fx->ColorBlend = c.blend;
    Draw(fx, 100);
    EXPECT_NEAR(At(32, 32).r, c.red, 2) << c.blend;
    EXPECT_NEAR(At(32, 32).g, c.green, 2) << c.blend;
    EXPECT_EQ(At(5, 5).r, 100) << c.blend;
  }
}

// Depth writes follow DepthWrite and the previous mask comes back; the depth test hides quads
// behind what is already drawn.
TEST_F(MotionQuadsTest, DepthState) {
  fxMotionQuads* fx = Start(std::string("{") + kOne + R"(, "DepthWrite": true})", white);
  ASSERT_NE(fx, nullptr);
  Clear(0);
  glDepthMask(GL_FALSE);
  fxBase::Current = fx;
  fx->OnUpdate();
  fxBase::Current = nullptr;
  GLboolean mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_FALSE);
  glDepthMask(GL_TRUE);
  // A near quad drawn with depth writes, then a far one behind it: hidden with the test, shown without.
  fxMotionQuads* behind = Start(std::string("{") + kOne + R"(, "PosRangeZ.x": -1, "PosRangeZ.y": -1})", redGreen);
  ASSERT_NE(behind, nullptr);
  Clear(0);
  fxBase::Current = fx;
  fx->OnUpdate();
  behind->OnUpdate();
  EXPECT_TRUE(IsWhite(At(32, 32)));
  behind->DepthTest = false;
  behind->OnUpdate();
  fxBase::Current = nullptr;
  EXPECT_FALSE(IsWhite(At(32, 32)));
}

TEST_F(MotionQuadsTest, CountLimitsAndAMissingTexture) {
  for (const char* count : {"0", "-7"}) {
    fxMotionQuads* fx =
        Start(std::string(R"({"Quad Count": )") + count + R"(, "Quad Size.x": 0.5, "Quad Size.y": 0.5})", white);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->instances.size(), 1u) << count;
    EXPECT_EQ(Lit(Draw(fx)), 16 * 16) << count;
  }
  fxMotionQuads* many = Start(
      R"({"Quad Count": 5000000, "Quad Size.x": 0.01, "Quad Size.y": 0.01, "PosRangeX.x": -1, "PosRangeX.y": 1,
          "PosRangeY.x": -1, "PosRangeY.y": 1})",
      white);
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->instances.size(), 1000000u);
  EXPECT_GT(Lit(Draw(many)), kSize * kSize / 2);
  many->SetState(0);
  EXPECT_TRUE(many->instances.empty());
  EXPECT_FALSE(many->quadArray.IsCreated());

  // A texture that cannot be resolved: the quads sample black.
  fxMotionQuads* missing = Start(std::string("{") + kOne + R"(, "Texture.TexFile": "img/NoSuchPicture.png"})", 0);
  ASSERT_NE(missing, nullptr);
  Draw(missing, 100);
  EXPECT_EQ(At(32, 32).r, 0);
  EXPECT_EQ(At(5, 5).r, 100);
}

}  // namespace
