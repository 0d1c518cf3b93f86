// The line expansion run for real on 64 × 64 float buffers under the effect fixture: the reset step,
// the seed line's first heads, heads wrapping at the edges, no branches without the split rate, a
// zero radius that stays finite, and the buffer size rules.
#include "production/fxLineExpansion.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EffectDrawFixture.h"
#include "core/LogConsole.h"
#include "effects/FxClassRegistry.h"
#include "model/Sequence.h"

namespace {

// One texel of a simulation buffer.
struct Texel {
  float x, y, z, w;
};

class LineExpansionTest : public EffectDrawTest {
 protected:
  void SetUp() override {
    EffectDrawTest::SetUp();
    if (!FxClassRegistry::Get().Find("fxLineExpansion"))
      FxClassRegistry::Get().Register(fxLineExpansion::InitClassDesc());
    FramesPerSecond = 60.0f;
  }
  void TearDown() override {
    for (fxLineExpansion* fx : effects) {
      fx->SetState(0);
      delete fx;
    }
    EffectDrawTest::TearDown();
  }
  // A started effect whose buffers have the target's size.
  fxLineExpansion* Start(const std::string& extra = "") {
    const std::string properties = R"({"Name": "Lines", "SizePixel.x": 64, "SizePixel.y": 64)" + extra + "}";
    auto* fx = dynamic_cast<fxLineExpansion*>(Make("fxLineExpansion", properties));
    if (!fx) return nullptr;
    effects.push_back(fx);
    fx->item = &item;
    fx->SetState(1);
    fx->OnItemEnter();
    return fx;
  }
  // One update drawn over a grey target; the target's pixels.
  std::vector<uint8_t> Step(fxLineExpansion* fx) {
    Clear(100);
    fx->localTime += 1.0f / 60.0f;
    fxBase::Current = fx;
    fx->OnUpdate();
    fxBase::Current = nullptr;
    return ReadPixels(0, 0, kSize, kSize);
  }
  // The current side of a buffer as floats, bottom row first.
  static std::vector<Texel> Read(Framebuffer& buffer) {
    std::vector<Texel> texels(static_cast<size_t>(buffer.width) * static_cast<size_t>(buffer.height));
    glBindTexture(GL_TEXTURE_2D, buffer.GetColorTexture(0));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
  }
  static void Write(Framebuffer& buffer, const std::vector<Texel>& texels) {
    glBindTexture(GL_TEXTURE_2D, buffer.GetColorTexture(0));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, buffer.width, buffer.height, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  static bool IsHead(const Texel& t) { return t.z != 0.0f || t.w != 0.0f; }
  static int Heads(const std::vector<Texel>& texels) {
    int n = 0;
    for (const Texel& t : texels) n += IsHead(t) ? 1 : 0;
    return n;
  }

  SequenceItem item{0, 599, nullptr, true};
  std::vector<fxLineExpansion*> effects;
};

TEST_F(LineExpansionTest, TheResetWritesTransparentBlackThenHeadsLeaveTheSeedLine) {
  fxLineExpansion* fx = Start();
  ASSERT_NE(fx, nullptr);
  ASSERT_TRUE(fx->velocity.created && fx->position.created);
  EXPECT_EQ(fx->velocity.name, "Lines.Velocity");
  EXPECT_EQ(fx->position.name, "Lines.Position");
  ASSERT_TRUE(fx->velocityShader.HasProgram() && fx->positionShader.HasProgram() && fx->colorShader.HasProgram());

  const std::vector<uint8_t> reset = Step(fx);
  for (size_t i = 0; i < reset.size(); ++i) ASSERT_EQ(reset[i], 0) << "byte " << i;
  for (const Texel& t : Read(fx->position)) ASSERT_EQ(t.w, 0.0f);
  EXPECT_FALSE(fx->reset);

  // 64 rows: seeds strictly between rows 12 and 25 of column 32; a head may just have crossed into
  // the next cell, but nothing lies off the column or outside 20 % .. 40 % of the height.
  const std::vector<uint8_t> next = Step(fx);
  const std::vector<Texel> heads = Read(fx->velocity);
  int lit = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool head = IsHead(heads[y * kSize + x]);
      const bool shown = next[(y * kSize + x) * 4 + 3] > 0;
      if (head || shown) {
        EXPECT_EQ(x, 32) << y;
        EXPECT_GE(y, 12);
        EXPECT_LE(y, 25);
      }
      lit += shown ? 1 : 0;
    }
  EXPECT_GT(Heads(heads), 5);
  EXPECT_GT(lit, 5);
  const uint8_t* px = &next[(18 * kSize + 32) * 4];
  EXPECT_EQ(px[0], px[3]) << "white lines: colour f, alpha f";

  // The routes grow: after a while many more cells are lit, and a new entry resets them.
  std::vector<uint8_t> later;
  for (int i = 0; i < 40; ++i) later = Step(fx);
  int litLater = 0;
  for (size_t i = 3; i < later.size(); i += 4) litLater += later[i] > 0 ? 1 : 0;
  EXPECT_GT(litLater, 3 * lit);
  fx->OnItemEnter();
  const std::vector<uint8_t> again = Step(fx);
  for (size_t i = 0; i < again.size(); ++i) ASSERT_EQ(again[i], 0) << "byte " << i;
}

TEST_F(LineExpansionTest, HeadsWrapAroundTheEdges) {
  fxLineExpansion* fx = Start(R"(, "Line Curved": 0, "Line SplitRate1": 0, "Line SplitRate2": 0)");
  ASSERT_NE(fx, nullptr);
  Step(fx);  // the reset
  struct Case {
    int x, y;
    float dx, dy;
    int toX, toY;
  };
  for (const Case& k : {Case{63, 10, 1, 0, 0, 10}, Case{0, 10, -1, 0, 63, 10}, Case{20, 63, 0, 1, 20, 0},
                        Case{20, 0, 0, -1, 20, 63}}) {
    // Every cell idle at its own centre, one head about to leave the buffer.
    std::vector<Texel> texels(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) texels[y * kSize + x] = Texel{x + 0.5f, y + 0.5f, 0.0f, 0.0f};
    texels[k.y * kSize + k.x] = Texel{k.x + 0.5f, k.y + 0.5f, k.dx, k.dy};
    Write(fx->velocity, texels);
    Step(fx);
    const std::vector<Texel> after = Read(fx->velocity);
    ASSERT_EQ(Heads(after), 1) << k.x << "," << k.y;
    const Texel& head = after[k.toY * kSize + k.toX];
    EXPECT_FLOAT_EQ(head.z, k.dx);
    EXPECT_FLOAT_EQ(head.w, k.dy);
    EXPECT_FLOAT_EQ(head.x, k.toX + 0.5f);
    EXPECT_FLOAT_EQ(head.y, k.toY + 0.5f);
  }
}

TEST_F(LineExpansionTest, BranchesOnlyWithTheSecondSplitRate) {
  // The first split rate off and straight lines: heads only move and merge without the second
  // rate; with it at full, new heads leave the traces.
  for (float rate : {0.0f, 1.0f}) {
    fxLineExpansion* fx = Start(R"(, "Line SplitRate1": 0, "Line SplitRate2": )" + std::to_string(rate));
    ASSERT_NE(fx, nullptr);
    Step(fx);
    Step(fx);
    int previous = Heads(Read(fx->velocity));
    bool grew = false;
    for (int i = 0; i < 120; ++i) {
      Step(fx);
      const int n = Heads(Read(fx->velocity));
      grew = grew || n > previous;
      previous = n;
    }
    EXPECT_EQ(grew, rate > 0.0f) << rate;
  }
}

TEST_F(LineExpansionTest, AZeroOrShrinkingRadiusKeepsTheBuffersFinite) {
  for (const char* radius : {R"(, "Line RadiusIni": 0, "Line RadiusAdd": 0)", R"(, "Line RadiusAdd": -1)"}) {
    fxLineExpansion* fx = Start(radius);
    ASSERT_NE(fx, nullptr);
    for (int i = 0; i < 12; ++i) Step(fx);
    int finite = 0;
    for (const Texel& t : Read(fx->position))
      finite += std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z) && std::isfinite(t.w) ? 1 : 0;
    EXPECT_EQ(finite, kSize * kSize) << radius;
    for (const Texel& t : Read(fx->velocity))
      ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z) && std::isfinite(t.w)) << radius;
  }
}

TEST_F(LineExpansionTest, TheBufferSizeFollowsPixelsThenUnitsOfTheHeightThenTheMainSize) {
  fxLineExpansion fx(fxLineExpansion::InitClassDesc());
  struct Case {
    glm::ivec2 pixel;
    glm::vec2 unit;
    glm::ivec2 size;
  };
  for (const Case& k : {Case{{0, 0}, {1, 1}, {720, 720}}, Case{{0, 0}, {0.5f, 0.25f}, {360, 180}},
                        Case{{300, 0}, {1, 0.5f}, {300, 360}}, Case{{512, 0}, {1, 0}, {1280, 720}},
                        Case{{0, 0}, {0, 0}, {1280, 720}}, Case{{16, 8}, {0, 0}, {16, 8}}}) {
    fx.SizePixel = k.pixel;
    fx.SizeUnit = k.unit;
    EXPECT_EQ(fx.BufferSize(1280, 720), k.size) << k.pixel.x << "," << k.pixel.y << " " << k.unit.x << "," << k.unit.y;
  }
}

// A size beyond what the two float buffers may take is scaled down, its aspect kept, with one line
// per property saying what is used; what the editor offers and the main size gives stay as asked.
// The buffers are only described until the first update, so the large cases allocate nothing.
TEST_F(LineExpansionTest, ASizeBeyondWhatTheBuffersMayTakeIsScaledDownWithALine) {
  struct Case {
    glm::ivec2 main;
    std::string properties;
    glm::ivec2 size;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{3840, 2160}, R"("SizePixel.x": 1000000000, "SizePixel.y": 1000000000)", {2896, 2896},
       {"\"SizePixel.x\" is 1000000000, out of range: 2896 used",
        "\"SizePixel.y\" is 1000000000, out of range: 2896 used"}},
      {{3840, 2160}, R"("SizeUnit.x": 4, "SizeUnit.y": 4)", {2896, 2896},
       {"\"SizeUnit.x\" is 4, out of range: 1.340741 used", "\"SizeUnit.y\" is 4, out of range: 1.340741 used"}},
      // The main size's fallback is never held below the main size, at 8K either; a stored size
      // beyond it is held to its area.
      {{7680, 4320}, R"("SizeUnit.x": 0, "SizeUnit.y": 0)", {7680, 4320}, {}},
      {{7680, 4320}, R"("SizePixel.x": 1000000000, "SizePixel.y": 1000000000)", {5760, 5760},
       {"\"SizePixel.x\" is 1000000000, out of range: 5760 used",
        "\"SizePixel.y\" is 1000000000, out of range: 5760 used"}},
      {{3840, 2160}, R"("SizeUnit.x": 0, "SizeUnit.y": 0)", {3840, 2160}, {}},
      {{3840, 2160}, R"("SizeUnit.x": 1, "SizeUnit.y": 1)", {2160, 2160}, {}},
      {{3840, 2160}, R"("SizePixel.x": 2000, "SizePixel.y": 2000)", {2000, 2000}, {}},
  };
  struct MainSizeBack {
    ~MainSizeBack() { SetMainRenderSize(0, 0); }
  } back;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    SetMainRenderSize(c.main.x, c.main.y);
    ClearLog();
    auto* fx = dynamic_cast<fxLineExpansion*>(Make("fxLineExpansion", R"({"Name": "Lines", )" + c.properties + "}"));
    ASSERT_NE(fx, nullptr);
    effects.push_back(fx);
    fx->item = &item;
    fx->SetState(1);
    EXPECT_EQ(glm::ivec2(fx->velocity.width, fx->velocity.height), c.size);
    EXPECT_EQ(glm::ivec2(fx->position.width, fx->position.height), c.size);
    const std::string log = CopyLogText(GetLog());
    for (const std::string& line : c.lines)
      EXPECT_NE(log.find("[Fx] fxLineExpansion \"Lines\": property " + line + "\n"), std::string::npos) << log;
    size_t lines = 0;
    for (size_t at = log.find("out of range"); at != std::string::npos; at = log.find("out of range", at + 1)) ++lines;
    EXPECT_EQ(lines, c.lines.size()) << log;
  }
}

}  // namespace
