// The image shatter drawn for real into the effect fixture's 64 × 64 target: the intact image at
// the start, the pieces leaving their places as time goes on, the seeded layout, the cell rules
// at their limits, the blend modes, the 3D side walls and a missing image.
#include "production/fxImageBreak.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EffectDrawFixture.h"
#include "core/LogConsole.h"
#include "effects/FxClassRegistry.h"
#include "model/Sequence.h"
#include "support/voronoi/Voronoi.h"

namespace {

using Picture = std::vector<uint8_t>;

class ImageBreakTest : public EffectDrawTest {
 protected:
  void SetUp() override {
    EffectDrawTest::SetUp();
    if (!FxClassRegistry::Get().Find("fxImageBreak")) FxClassRegistry::Get().Register(fxImageBreak::InitClassDesc());
    FramesPerSecond = 60.0f;
    // No red anywhere and every texel its own green and blue: a gap reads black, a moved pixel
    // reads another colour, and red can come only from a side wall.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) rgba.insert(rgba.end(), {0, uint8_t(4 * x + 2), uint8_t(4 * y + 2), 255});
    image = MakeTexture(kSize, kSize, rgba);
    textures.push_back(image);
    intact = Picture(rgba.begin(), rgba.end());
  }
  void TearDown() override {
    for (fxImageBreak* fx : effects) {
      fx->SetState(0);
      delete fx;
    }
    EffectDrawTest::TearDown();
  }
  // A started effect over the test image, in a two-second item (frames 0..119 at 60).
  fxImageBreak* Start(const std::string& properties = "{}", bool withImage = true, uint32_t border = 0) {
    auto* fx = dynamic_cast<fxImageBreak*>(Make("fxImageBreak", properties));
    if (!fx) return nullptr;
    effects.push_back(fx);
    if (withImage) fx->Img.SetRawTexture(image);
    if (border != 0) fx->ImgBorder.SetRawTexture(border);
    fx->item = &item;
    fx->SetState(1);
    return fx;
  }
  // One frame at a local time, as the frame update runs it.
  Picture Draw(fxImageBreak* fx, float time, int grey = 0) {
    Clear(grey);
    fx->localTime = time;
    fxBase::Current = fx;
    fx->OnUpdate();
    fxBase::Current = nullptr;
    return ReadPixels(0, 0, kSize, kSize);
  }
  // Pixels whose colour differs from the intact image's by more than one level.
  static int Moved(const Picture& a, const Picture& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
      if (std::abs(a[i] - b[i]) > 1 || std::abs(a[i + 1] - b[i + 1]) > 1 || std::abs(a[i + 2] - b[i + 2]) > 1) ++n;
    return n;
  }
  // Background pixels (black).
  static int Gaps(const Picture& p) {
    int n = 0;
    for (size_t i = 0; i < p.size(); i += 4)
      if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0) ++n;
    return n;
  }

  SequenceItem item{0, 119, nullptr, true};
  std::vector<fxImageBreak*> effects;
  uint32_t image = 0;
  Picture intact;
};

constexpr int kPixels = 64 * 64;

TEST_F(ImageBreakTest, TheImageIsIntactAtTheStartAndBreaksApartOverTime) {
  fxImageBreak* fx = Start();
  ASSERT_NE(fx, nullptr);
  ASSERT_TRUE(fx->program.HasProgram());
  EXPECT_EQ(Moved(Draw(fx, 0.0f), intact), 0);

  const Picture early = Draw(fx, 0.1f), later = Draw(fx, 1.0f);
  const int movedEarly = Moved(early, intact), movedLater = Moved(later, intact);
  EXPECT_GT(movedEarly, 0);
  EXPECT_GT(movedLater, movedEarly);
  EXPECT_GT(movedLater, kPixels / 2);
  EXPECT_GT(Gaps(later), kPixels / 10) << "gaps open between the pieces";

  // A user time of 0 holds the picture whatever the item's time; another user time moves it.
  fx->program.UserTimeEnabled = true;
  fx->program.UserTime = 0.0f;
  EXPECT_EQ(Moved(Draw(fx, 1.5f), intact), 0);
  fx->program.UserTime = 1.0f;
  EXPECT_EQ(Draw(fx, 0.0f), later);
}

TEST_F(ImageBreakTest, TheSeedDecidesTheLayout) {
  fxImageBreak* a = Start("{\"Seed\": 3.5}");
  fxImageBreak* b = Start("{\"Seed\": 3.5}");
  fxImageBreak* c = Start("{\"Seed\": 7.25}");
  ASSERT_TRUE(a && b && c);
  const Picture pa = Draw(a, 0.6f);
  EXPECT_EQ(Draw(b, 0.6f), pa);
  EXPECT_GT(Moved(Draw(c, 0.6f), pa), kPixels / 10);
  ASSERT_EQ(a->cellVertices.size(), b->cellVertices.size());
  EXPECT_NE(a->cellVertices.size(), c->cellVertices.size());

  // A new start builds the same cells again.
  const std::vector<BreakVertex> first = a->cellVertices;
  a->SetState(0);
  a->SetState(1);
  ASSERT_EQ(a->cellVertices.size(), first.size());
  EXPECT_EQ(std::memcmp(a->cellVertices.data(), first.data(), first.size() * sizeof(BreakVertex)), 0);
  EXPECT_EQ(Draw(a, 0.6f), pa);
}

// Points out of range, the threshold and the delay scale at their limits.
TEST_F(ImageBreakTest, CellRulesAtTheirLimits) {
  for (const char* points : {"{\"Points\": 0}", "{\"Points\": -5}"}) {
    fxImageBreak* one = Start(points);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->diagram->sites.size(), 1u) << points;
    EXPECT_EQ(one->cellVertices.size(), 12u) << "one cell: the square's four edges";
    EXPECT_EQ(Moved(Draw(one, 0.0f), intact), 0);
  }
  fxImageBreak* many = Start("{\"Points\": 5000}");
  ASSERT_NE(many, nullptr);
  EXPECT_LE(many->diagram->sites.size(), 1000u);
  EXPECT_GT(many->diagram->sites.size(), 900u);

  struct Case {
    const char* properties;
    bool moves;  // at one second
  };
  const Case cases[] = {
      {"{\"Shape/ThresholdFix\": 0}", false},
      {"{\"Shape/ThresholdFix\": 0, \"Shape/ModuloDelay\": 0}", false},
      {"{\"Shape/ThresholdFix\": 0, \"Shape/ModuloDelay\": -1}", false},
      {"{\"Shape/ThresholdFix\": 100, \"Shape/ModuloDelay\": 0}", true},
  };
  for (const Case& c : cases) {
    fxImageBreak* fx = Start(c.properties);
    ASSERT_NE(fx, nullptr);
    const int moved = Moved(Draw(fx, 1.0f), intact);
    if (c.moves)
      EXPECT_GT(moved, kPixels / 2) << c.properties;
    else
      EXPECT_EQ(moved, 0) << c.properties;
  }
  // With every cell dynamic and no delay scale, every cell starts at once.
  const fxImageBreak* now = effects.back();
  for (const BreakVertex& v : now->cellVertices) ASSERT_EQ(v.motion.w, 0.0f);

  // The default threshold keeps the far corners in place: their cells wait for ever.
  fxImageBreak* fx = Start();
  bool someStatic = false, someMoving = false;
  for (const BreakVertex& v : fx->cellVertices) (v.motion.w >= 100000.0f ? someStatic : someMoving) = true;
  EXPECT_TRUE(someStatic && someMoving);
  const Picture p = Draw(fx, 1.5f);
  const size_t corner = 0;  // bottom-left pixel: in a corner cell, which stays
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + corner, p.begin() + corner + 3),
            std::vector<uint8_t>(intact.begin() + corner, intact.begin() + corner + 3));
}

// Gravity alone pulls every piece down over the item's duration; none at the start.
TEST_F(ImageBreakTest, GravityRampsOverTheItem) {
  fxImageBreak* fx = Start(
      "{\"Shape/ThresholdFix\": 100, \"Motion/ScaleRotation\": 0, \"Motion/ScaleSpread\": 0, "
      "\"Motion/ScaleForce.x\": 0, \"Motion/ScaleForce.y\": 0, \"Motion/ScaleForce.z\": 0, "
      "\"Motion/GravityForce.y\": -2}");
  ASSERT_NE(fx, nullptr);
  ASSERT_EQ(fx->program.vVAR_GravityForce.y, -2.0f);
  ASSERT_EQ(fx->program.vVAR_ModuloForce.z, 0.0f);
  EXPECT_EQ(Moved(Draw(fx, 0.0f), intact), 0);
  EXPECT_FLOAT_EQ(fx->program.fVAR_TimeDuration, 2.0f);
  const Picture end = Draw(fx, 2.0f);
  // Every piece fell at least one unit (half the picture): the top half is empty.
  EXPECT_EQ(Gaps(Picture(end.begin() + kPixels * 2, end.end())), kPixels / 2);
}

// Sub and Alpha*Sub add like Add; Copy writes the image's own colour.
TEST_F(ImageBreakTest, BlendModes) {
  const int grey = 100;
  auto pictureOf = [&](int blend) {
    fxImageBreak* fx = Start("{\"ColorBlend\": " + std::to_string(blend) + "}");
    return Draw(fx, 0.0f, grey);
  };
  const Picture add = pictureOf(2);
  EXPECT_EQ(pictureOf(5), add);
  EXPECT_EQ(pictureOf(6), add);
  EXPECT_EQ(add[0], grey) << "red 0 over grey";
  EXPECT_EQ(add[2], std::min(255, grey + 2));
  EXPECT_EQ(Moved(pictureOf(0), intact), 0);
  EXPECT_EQ(Moved(pictureOf(1), intact), 0);
}

// In 3D the pieces are placed by the camera and a thickness adds textured side walls; "2d" set
// builds none.
TEST_F(ImageBreakTest, ThicknessIn3DOnly) {
  SetOrthoCamera(1.0f);
  const uint32_t red = MakeTexture(1, 1, {255, 0, 0, 255});
  textures.push_back(red);
  fxImageBreak* flat = Start("{\"Shape/Thickness\": 0.2}");
  ASSERT_NE(flat, nullptr);
  EXPECT_FALSE(flat->thicknessMode);
  EXPECT_TRUE(flat->wallVertices.empty());

  fxImageBreak* fx = Start("{\"Shape/Thickness\": 0.2, \"2d\": false}", true, red);
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(fx->thicknessMode);
  EXPECT_EQ(fx->wallVertices.size(), 2 * fx->cellVertices.size());
  EXPECT_EQ(Moved(Draw(fx, 0.0f), intact), 0) << "the front face hides the rest at the start";
  const Picture p = Draw(fx, 0.4f);
  int walls = 0;
  for (size_t i = 0; i < p.size(); i += 4)
    if (p[i] > p[i + 1] + 64) ++walls;
  EXPECT_GT(walls, 0);
}

TEST_F(ImageBreakTest, AMissingImageDrawsNothingAndSaysSo) {
  ClearLog();
  fxImageBreak* fx = Start("{\"Img.TexFile\": \"img/NoSuchPicture.png\"}", false);
  ASSERT_NE(fx, nullptr);
  const std::string log = CopyLogText(GetLog());
  EXPECT_NE(log.find("image img/NoSuchPicture.png not found, nothing is drawn"), std::string::npos) << log;
  EXPECT_EQ(Gaps(Draw(fx, 0.5f)), kPixels);

  ClearLog();
  fxImageBreak* none = Start("{}", false);
  ASSERT_NE(none, nullptr);
  EXPECT_NE(CopyLogText(GetLog()).find("no image, nothing is drawn"), std::string::npos);
  EXPECT_EQ(Gaps(Draw(none, 0.5f)), kPixels);
}

}  // namespace
