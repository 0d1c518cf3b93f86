// The virus colony: its seeded budding, relaxation and growth on the CPU (a golden of two seeds'
// colonies, counts, locks, spacing, the cap, the mask search on synthetic pixels), then the sprites
// drawn for real into the effect fixture's 64 × 64 target (the colony's y up) and a mask texture
// that keeps the buds on its light half.
#include "production/fxVirusExpansion.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EffectDrawFixture.h"
#include "GoldenFile.h"
#include "core/LogConsole.h"
#include "display/DisplayBase.h"
#include "effects/FxClassRegistry.h"
#include "gpu/Framebuffer.h"
#include "model/Sequence.h"
#include "model/VariableTexture.h"
#include "shaders/Shader.h"
#include "shaders/ShaderStage.h"

namespace {

std::unique_ptr<fxVirusExpansion> MakeColony(float seed = 0.25f) {
  auto fx = std::make_unique<fxVirusExpansion>(fxVirusExpansion::InitClassDesc());
  fx->Seed = seed;
  fx->StartSize = 0.05f;
  return fx;
}

// Frames of 1/60 s from the entry up to `frames`, as OnUpdate runs them (without the draw).
void Play(fxVirusExpansion& fx, int frames) {
  fx.Restart();
  for (int i = 1; i <= frames; ++i) {
    fx.Spawn(static_cast<float>(i) / 60.0f);
    fx.RelaxAndGrow(1.0f / 60.0f);
  }
}

TEST(VirusColony, ASeedGivesTheSameColonyAndTheRateGivesTheCount) {
  auto a = MakeColony(), b = MakeColony(), c = MakeColony(0.75f);
  Play(*a, 60);
  Play(*b, 60);
  Play(*c, 60);
  // 30 a second at 1 s: 30 cells, the first included.
  ASSERT_EQ(a->cells.size(), 30u);
  ASSERT_EQ(b->cells.size(), 30u);
  bool differs = false;
  for (size_t i = 0; i < a->cells.size(); ++i) {
    EXPECT_EQ(a->cells[i].position, b->cells[i].position) << i;
    EXPECT_EQ(a->cells[i].size, b->cells[i].size) << i;
    EXPECT_EQ(a->cells[i].angle, b->cells[i].angle) << i;
    EXPECT_EQ(a->cells[i].index, static_cast<int32_t>(i));
    differs = differs || a->cells[i].position != c->cells[i].position;
  }
  EXPECT_TRUE(differs) << "another seed, another colony";

  // Entering again rebuilds from scratch; a later time only adds.
  a->Restart();
  EXPECT_EQ(a->cells.size(), 1u);
  a->Spawn(0.5f);
  EXPECT_EQ(a->cells.size(), 15u);
  a->Spawn(0.2f);
  EXPECT_EQ(a->cells.size(), 15u) << "seeking back keeps the cells made so far";
}

// The seed's draws in their order (which cell buds, its direction, its angle) and the relaxation,
// pinned cell by cell for two seeds: positions, sizes and angles after 24 frames, and the
// generator's state. Positions went through cosf and sinf, hence the tolerance.
TEST(VirusColony, GoldenColoniesOfTwoSeeds) {
  std::ostringstream out;
  for (float seed : {0.25f, 0.75f}) {
    auto fx = MakeColony(seed);
    Play(*fx, 24);
    char state[16];
    std::snprintf(state, sizeof state, "%08x", fx->state);
    out << "seed " << golden::Fixed(seed, 2) << " cells " << fx->cells.size() << " state " << state << '\n';
    for (const VirusCell& c : fx->cells)
      out << "  " << c.index << ' ' << golden::Fixed(c.position.x, 6) << ' ' << golden::Fixed(c.position.y, 6) << ' '
          << golden::Fixed(c.size, 6) << ' ' << golden::Fixed(c.angle, 6) << '\n';
  }
  golden::Check("virus.txt", out.str(), 2e-5);
}

TEST(VirusColony, OverlapsArePushedApartByShareOrAllOntoTheOtherWithTheStartLock) {
  struct Case {
    bool lock;
    float first, second;  // x after one full step
  };
  // Two cells of radius 0.1, 0.05 apart: overlap 0.15. Each push box holds (0, 0) and its push,
  // so a cell moves by half its push; unlocked the push is shared by size (half each).
  for (const Case& k : {Case{false, -0.0375f, 0.0875f}, Case{true, 0.0f, 0.125f}}) {
    auto fx = MakeColony();
    fx->StartLockPos = k.lock;
    fx->cells.resize(2);
    fx->cells[0].position = glm::vec2(0.0f);
    fx->cells[1].position = glm::vec2(0.05f, 0.0f);
    fx->cells[1].index = 1;
    for (VirusCell& c : fx->cells) c.size = 0.1f;
    fx->SizeMax = 0.1f;
    fx->RelaxAndGrow(1.0f);
    EXPECT_NEAR(fx->cells[0].position.x, k.first, 1e-6f) << k.lock;
    EXPECT_NEAR(fx->cells[1].position.x, k.second, 1e-6f) << k.lock;
    EXPECT_EQ(fx->cells[0].position.y, 0.0f);
  }

  // Over a whole run the locked first cell never leaves the start.
  auto fx = MakeColony();
  fx->StartLockPos = true;
  fx->StartPos = glm::vec2(0.3f, -0.2f);
  Play(*fx, 120);
  EXPECT_EQ(fx->cells.front().position, glm::vec2(0.3f, -0.2f));
  float nearest = 1e9f;
  for (size_t i = 1; i < fx->cells.size(); ++i)
    nearest = std::min(nearest, glm::length(fx->cells[i].position - fx->StartPos));
  EXPECT_GT(nearest, 0.0f);
}

TEST(VirusColony, WithoutMovementBudsSitSizeMaxBeyondTheParentAndNothingMoves) {
  for (float move : {0.0f, -1.0f}) {
    auto fx = MakeColony();
    fx->MovePerSecond = move;
    fx->SizeMax = 0.08f;
    fx->Restart();
    fx->AddCell(glm::vec2(0.9f, 0.9f), 0.01f);
    ASSERT_EQ(fx->cells.size(), 2u);
    EXPECT_NEAR(glm::length(fx->cells[1].position - fx->cells[0].position), 0.05f + 0.08f, 1e-6f);

    Play(*fx, 30);
    std::vector<glm::vec2> before;
    for (const VirusCell& c : fx->cells) before.push_back(c.position);
    fx->RelaxAndGrow(1.0f / 60.0f);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(fx->cells[i].position, before[i]) << i;
  }
}

TEST(VirusColony, AFullCellStopsUnlessClearKeepsItGoing) {
  for (bool clear : {false, true}) {
    auto fx = MakeColony();
    fx->Clear = clear;
    fx->SizeMax = 0.1f;
    fx->GrowPerSecond = 10.0f;
    fx->Restart();
    fx->RelaxAndGrow(1.0f);
    ASSERT_EQ(fx->cells[0].size, 0.1f);
    ASSERT_TRUE(fx->cells[0].full);
    // A neighbour overlapping the full cell: only Clear lets the full cell be pushed.
    VirusCell other;
    other.position = glm::vec2(0.05f, 0.0f);
    other.size = 0.1f;
    other.index = 1;
    fx->cells.push_back(other);
    fx->RelaxAndGrow(0.5f);
    EXPECT_EQ(fx->cells[0].position.x != 0.0f, clear) << clear;
    EXPECT_GT(fx->cells[1].position.x, 0.05f);
  }
}

TEST(VirusColony, TheCountIsCappedWithOneLogLineAndARateWithoutValueMakesNone) {
  auto fx = MakeColony();
  fx->MovePerSecond = 0.0f;  // no relaxation: only the count matters here
  fx->Restart();
  const size_t logStart = CopyLogText(GetLog()).size();
  fx->VirusPerSecond = 1e7f;
  fx->Spawn(1.0f);
  fx->Spawn(2.0f);
  EXPECT_EQ(fx->cells.size(), static_cast<size_t>(kVirusMaxCells));
  const std::string log = CopyLogText(GetLog()).substr(logStart);
  EXPECT_NE(log.find("the colony stops at 4096"), std::string::npos) << log;
  EXPECT_EQ(log.find("stops at"), log.rfind("stops at")) << "one line, not one per frame";

  for (float rate : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -30.0f}) {
    fx->VirusPerSecond = rate;
    fx->Restart();
    fx->Spawn(1.0f);
    EXPECT_EQ(fx->cells.size(), 1u) << rate;
  }
}

// A 8 × 4 mask, bottom row first: only the pixels listed are light (alpha 255).
std::vector<uint8_t> Mask(std::initializer_list<std::pair<int, int>> light) {
  std::vector<uint8_t> pixels(8 * 4 * 4, 0);
  for (const auto& [x, y] : light) pixels[(y * 8 + x) * 4 + 3] = 255;
  return pixels;
}

TEST(VirusColony, SnapToMaskFindsTheNearestLightPixelAcrossTheEdges) {
  // Pixel (x, y) of the 8 × 4 mask covers positions x/4 - 1 .. (x+1)/4 - 1 and y/2 - 1 .. (y+1)/2 - 1.
  struct Case {
    const char* what;
    std::vector<uint8_t> pixels;
    glm::vec2 in, out;
  };
  const glm::vec2 p(-0.9f, -0.9f);  // pixel (0, 0)
  const Case cases[] = {
      {"inside", Mask({{0, 0}}), p, p},
      {"to the right", Mask({{1, 0}}), p, glm::vec2(2.0f * 1 / 8 - 1, -1.0f)},
      {"wrapped to the left", Mask({{7, 0}}), p, glm::vec2(2.0f * 7 / 8 - 1, -1.0f)},
      {"wrapped below", Mask({{0, 3}}), p, glm::vec2(-1.0f, 2.0f * 3 / 4 - 1)},
      {"a diagonal two steps out", Mask({{2, 2}}), p, glm::vec2(2.0f * 2 / 8 - 1, 0.0f)},
      {"no light pixel", Mask({}), p, p},
  };
  for (const Case& k : cases)
    EXPECT_EQ(SnapToMaskPixels(k.in, k.pixels.data(), 8, 4, 0.5f, 1), k.out) << k.what;
  // A position out of -1..1 is read wrapped too.
  const std::vector<uint8_t> right = Mask({{1, 0}});
  EXPECT_EQ(SnapToMaskPixels(glm::vec2(1.1f, 1.1f), right.data(), 8, 4, 0.5f, 1), glm::vec2(-0.75f, -1.0f));
  // Empty masks leave the position alone instead of wrapping modulo 0.
  EXPECT_EQ(SnapToMaskPixels(p, nullptr, 8, 4, 0.5f, 1), p);
  EXPECT_EQ(SnapToMaskPixels(p, right.data(), 0, 4, 0.5f, 1), p);
  EXPECT_EQ(SnapToMaskPixels(p, right.data(), 8, 0, 0.5f, 1), p);
  // A step of 2 skips the pixel next door and finds the one two over.
  const std::vector<uint8_t> two = Mask({{1, 0}, {2, 0}});
  EXPECT_EQ(SnapToMaskPixels(p, two.data(), 8, 4, 0.5f, 2), glm::vec2(-0.5f, -1.0f));
}

// ---- drawn ----

class VirusDrawTest : public EffectDrawTest {
 protected:
  // A suite whose window is gone may have left its compiled stages and programs in the shared
  // registry (the vector timeline fixture does): their names mean nothing in this suite's context,
  // so they are forgotten (not deleted) before the built-ins compile again.
  static void SetUpTestSuite() {
    ShaderRegistry& registry = GetShaderRegistry();
    for (shShader* shader : registry.liveShaders) {
      for (ShaderStage& stage : shader->stages) stage.glShader = 0;
      shader->program = 0;
    }
    for (auto& cache : registry.caches) cache.clear();
    EffectDrawTest::SetUpTestSuite();
  }
  void SetUp() override {
    EffectDrawTest::SetUp();
    if (!FxClassRegistry::Get().Find("fxVirusExpansion"))
      FxClassRegistry::Get().Register(fxVirusExpansion::InitClassDesc());
    FramesPerSecond = 60.0f;
    sprite = MakeTexture(2, 2, std::vector<uint8_t>(16, 255));
    textures.push_back(sprite);
  }
  void TearDown() override {
    for (fxVirusExpansion* fx : effects) {
      fx->SetState(0);
      delete fx;
    }
    EffectDrawTest::TearDown();
  }
  fxVirusExpansion* Start(const std::string& properties, bool withSprite = true) {
    auto* fx = dynamic_cast<fxVirusExpansion*>(Make("fxVirusExpansion", properties));
    if (!fx) return nullptr;
    effects.push_back(fx);
    if (withSprite) fx->VirusLogo.SetRawTexture(sprite);
    fx->item = &item;
    fx->SetState(1);
    fx->OnItemEnter();
    return fx;
  }
  // Lit pixels of the middle row: the sprite's width in pixels.
  int DrawnWidth(fxVirusExpansion* fx) {
    Clear(0);
    fx->localTime = 0.0f;
    fx->delta = 0.0f;
    fxBase::Current = fx;
    fx->OnUpdate();
    fxBase::Current = nullptr;
    const std::vector<uint8_t> row = ReadPixels(0, kSize / 2, kSize, 1);
    int n = 0;
    for (int x = 0; x < kSize; ++x) n += row[x * 4] > 128 ? 1 : 0;
    return n;
  }

  SequenceItem item{0, 119, nullptr, true};
  std::vector<fxVirusExpansion*> effects;
  uint32_t sprite = 0;
};

TEST_F(VirusDrawTest, OneSpriteACellScaledByZoomAndNothingWithoutTexture) {
  // One cell of radius 0.25 at the centre (below the largest size): a sprite a quarter of the
  // target wide.
  fxVirusExpansion* fx = Start(R"({"StartSize": 0.25, "SizeMax": 0.5, "ColorBlend": 0})");
  ASSERT_NE(fx, nullptr);
  ASSERT_EQ(fx->cells.size(), 1u);
  EXPECT_NEAR(DrawnWidth(fx), kSize / 4, 1);
  fx->Zoom = 2.0f;
  EXPECT_NEAR(DrawnWidth(fx), kSize / 2, 1);
  fx->Intensity = 0.0f;
  EXPECT_EQ(DrawnWidth(fx), 0) << "the colour scales with the intensity";

  fxVirusExpansion* none = Start(R"({"StartSize": 0.25, "SizeMax": 0.5, "ColorBlend": 0})", false);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(DrawnWidth(none), 0);
  EXPECT_EQ(none->cells.size(), 1u);
  none->localTime = 1.0f;
  none->OnUpdate();
  EXPECT_EQ(none->cells.size(), 1u) << "without a sprite nothing is simulated";
}

// The colony's y goes up as the mask's rows do when the mask is shown: a cell in the colony's upper
// right quarter lights the upper right quarter of the picture (read back with row 0 at the bottom).
TEST_F(VirusDrawTest, TheColonyIsDrawnWithItsYUpOverItsMask) {
  fxVirusExpansion* fx = Start(R"({"StartPos.x": 0.5, "StartPos.y": 0.5, "StartSize": 0.2, "SizeMax": 0.5,
                                   "ColorBlend": 0})");
  ASSERT_NE(fx, nullptr);
  DrawnWidth(fx);
  const std::vector<uint8_t> p = ReadPixels(0, 0, kSize, kSize);
  int lit = 0, lowX = kSize, highX = -1, lowY = kSize, highY = -1;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if (p[static_cast<size_t>(4 * (y * kSize + x))] <= 128) continue;
      ++lit;
      lowX = std::min(lowX, x);
      highX = std::max(highX, x);
      lowY = std::min(lowY, y);
      highY = std::max(highY, y);
    }
  ASSERT_GT(lit, 20);
  // A sprite 0.2 wide around (0.75, 0.75) of the picture.
  EXPECT_NEAR((lowX + highX + 1) * 0.5, 48.0, 1.5);
  EXPECT_NEAR((lowY + highY + 1) * 0.5, 48.0, 1.5);
  EXPECT_GE(lowY, kSize / 2);
}

TEST_F(VirusDrawTest, AGlowingColonyGoesThroughTheVectorLayerAndBack) {
  InstallDisplayFactory();
  fxVirusExpansion* fx = Start(R"({"StartSize": 0.25, "SizeMax": 0.5, "ColorBlend": 0, "Glow": true})");
  ASSERT_NE(fx, nullptr);
  const int width = DrawnWidth(fx);
  const DisplayLayer* layer = camera.GetDisplay(kDisplayVector, false);
  ASSERT_NE(layer, nullptr) << "the layer is made on first access";
  // The pass composites back over the frame: the sprite shows, glow around it, and the frame's
  // own target and viewport are current again.
  EXPECT_GE(width, kSize / 4 - 1);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kSize);
  EXPECT_EQ(viewport[3], kSize);
}

TEST_F(VirusDrawTest, BudsLandOnTheLightHalfOfAMaskTexture) {
  // Light (alpha 255) on the right half of a 16 × 16 mask, dark elsewhere.
  std::vector<uint8_t> rgba(16 * 16 * 4, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 8; x < 16; ++x) rgba[(y * 16 + x) * 4 + 3] = 255;
  Framebuffer picture;
  picture.Create("VirusMaskForTest", 16, 16, kFbColor | kFbNearest);
  glBindTexture(GL_TEXTURE_2D, picture.GetColorTexture(0));
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  VariableTexture mask("VirusMaskForTest", 1, nullptr);
  mask.textures[0].SetFramebufferSource(&picture);
  mask.textureValues = mask.textures.data();
  mask.valueSize = 1;

  fxVirusExpansion* fx = Start(R"({"StartPos.x": 0.5, "StartPos.y": 0.0, "StartSize": 0.05})");
  ASSERT_NE(fx, nullptr);
  fx->mask = &mask;
  fx->MovePerSecond = 0.0f;
  fx->Spawn(2.0f);
  ASSERT_EQ(fx->cells.size(), 60u);
  for (const VirusCell& c : fx->cells) EXPECT_GE(c.position.x, -1e-6f) << c.index;
  // Without the mask the same colony buds into the left half too.
  fx->mask = nullptr;
  fx->Restart();
  fx->Spawn(2.0f);
  int left = 0;
  for (const VirusCell& c : fx->cells) left += c.position.x < 0.0f ? 1 : 0;
  EXPECT_GT(left, 0);
}

}  // namespace
