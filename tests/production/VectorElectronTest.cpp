// The electrons effect on real GL through a timeline: trails around the centre whose heads follow
// the item's time, pictures reproduced from the seed on every entry, the front/back blend by depth,
// electrons vanishing for good behind the back, and the degenerate counts.
#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "effects/FxClassRegistry.h"
#include "gpu/RenderBuffer.h"
#include "production/fxVectorElectron.h"
#include "VectorTimelineFixture.h"

namespace {

constexpr int kSize = 64;
constexpr float kPi = 3.14159265f;

std::string Item(int start, int end, const std::string& cls, const std::string& properties) {
  return R"({"Items": [{"FrameStart": )" + std::to_string(start) + R"(, "FrameEnd": )" + std::to_string(end) +
         R"(, "FX": {"Class": ")" + cls + R"(", "Properties": {)" + properties + "}}}]}";
}

// No trails in the layer: each picture is the frame's own drawing.
const std::string kDisplay = Item(0, 599, "fxVectorDisplay", R"("Name": "Glow", "Decay Steps": 1)");

// Wide white electrons on a 30-unit orbit, no colour spread, white at the back too.
const std::string kElectrons =
    R"("Name": "E", "Radius": 30, "RadiusVariation": 0, "VariationColor": 0, "FrontThickness": 4,
       "BackThickness": 4, "BackColor.s": 1)";

class VectorElectronTest : public VectorTimelineTest<kSize> {
 protected:
  void SetUp() override {
    VectorTimelineTest<kSize>::SetUp();
    ClassDesc* desc = fxVectorElectron::InitClassDesc();
    if (!FxClassRegistry::Get().Find(desc->className)) FxClassRegistry::Get().Register(desc);
  }

  // Loads the electrons with extra properties and plays the frame in which the display enters.
  fxVectorElectron* Start(const std::string& properties) {
    Load(Item(0, 599, "fxVectorElectron", kElectrons + properties) + "," + kDisplay);
    Frame();
    return Fx<fxVectorElectron>("E");
  }

  // One electron on the orbit about y (through the front, the right side and the back), with its
  // phase: its head is at (30 sin d, 0, 30 cos d).
  static void PlaceOnYOrbit(fxVectorElectron* fx, float phase) {
    ASSERT_EQ(fx->electrons.size(), 1u);
    fx->electrons[0].axis = glm::vec3(0.0f, 1.0f, 0.0f);
    fx->electrons[0].phase = phase;
  }

  static std::vector<uint8_t> Picture() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, MainRenderBuffer.framebuffer->GetFramebufferObject());
    return ReadPixels(0, 0, kSize, kSize);
  }

  // Brightest channel value of the 3 × 3 block around a pixel, per channel.
  static glm::ivec3 Near(int x, int y) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, MainRenderBuffer.framebuffer->GetFramebufferObject());
    const std::vector<uint8_t> p = ReadPixels(std::clamp(x - 1, 0, kSize - 3), std::clamp(y - 1, 0, kSize - 3), 3, 3);
    glm::ivec3 best(0);
    for (size_t i = 0; i < p.size(); i += 4) best = glm::max(best, glm::ivec3(p[i], p[i + 1], p[i + 2]));
    return best;
  }
  static int Light(int x, int y) {
    const glm::ivec3 c = Near(x, y);
    return std::max({c.r, c.g, c.b});
  }

  // The pixel a point of the layer lands on, through the buffer's camera.
  static glm::ivec2 PixelOf(const glm::vec3& p) {
    const glm::vec4 clip = MainRenderBuffer.viewProjection * glm::vec4(p, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return glm::ivec2(glm::floor((ndc * 0.5f + 0.5f) * static_cast<float>(kSize)));
  }

  static int LitPixels(const std::vector<uint8_t>& picture) {
    int lit = 0;
    for (size_t i = 0; i < picture.size(); i += 4) lit += std::max({picture[i], picture[i + 1], picture[i + 2]}) > 40;
    return lit;
  }
};

}  // namespace

TEST_F(VectorElectronTest, TrailsCircleTheCentreAndTheHeadsFollowTheTime) {
  fxVectorElectron* fx = Start(R"(, "Electron": 3, "Seed": 0.25, "Speed": 1, "Pos.x": 5, "TrayPoints": 4)");
  ASSERT_NE(fx, nullptr);
  ASSERT_EQ(fx->electrons.size(), 3u);
  for (int frame = 0; frame < 2; ++frame) {
    Frame();
    for (const ElectronOrbit& e : fx->electrons) {
      SCOPED_TRACE(e.index);
      ASSERT_EQ(e.trail.size(), 5u);
      EXPECT_NEAR(glm::length(e.axis), 1.0f, 1e-5f);
      EXPECT_NEAR(e.angle, std::fmod(fx->localTime + e.phase, 2.0f * kPi), 1e-4f);
      for (const VectorVertex& p : e.trail) EXPECT_NEAR(glm::length(p.position - fx->Pos), 30.0f, 1e-3f);
      // Consecutive points TrayLength / 4 apart along the circle about the axis through the back
      // point, of radius R sin(angle between the axis and z).
      const float circle = 30.0f * std::sqrt(1.0f - e.axis.z * e.axis.z);
      EXPECT_NEAR(glm::length(e.trail[1].position - e.trail[0].position), 2.0f * circle * std::sin(0.0625f), 1e-3f);
      EXPECT_EQ(e.trail.back().color, glm::vec3(0.0f));  // the trail's end is black
      EXPECT_GT(e.trail[0].color.r, 0.99f);
      const glm::ivec2 head = PixelOf(e.trail[0].position);
      EXPECT_GT(Light(head.x, head.y), 30) << head.x << "," << head.y;
    }
  }
  const std::vector<uint8_t> before = Picture();
  const float angleBefore = fx->electrons[0].angle;
  for (int frame = 0; frame < 30; ++frame) Frame();
  // Half a second later every head has turned by half a radian and the picture moved with it.
  EXPECT_NEAR(std::remainder(fx->electrons[0].angle - angleBefore, 2.0f * kPi), 0.5f, 1e-3f);
  EXPECT_NE(Picture(), before);
  for (const ElectronOrbit& e : fx->electrons) {
    const glm::ivec2 head = PixelOf(e.trail[0].position);
    EXPECT_GT(Light(head.x, head.y), 30);
  }
  EXPECT_EQ(Light(1, 1), 0);  // nothing far from the orbits

  // On the application's clock the electrons move while the item's time stands still.
  fx->SystemTime = true;
  const double saved = FrameTotalTime;
  FrameTotalTime = 100.0;
  fx->UpdateOrbits();
  EXPECT_NEAR(fx->electrons[0].angle, std::fmod(100.0 + fx->electrons[0].phase, 2.0 * kPi), 1e-4);
  FrameTotalTime = saved;
}

TEST_F(VectorElectronTest, TheSeedGivesThePictureAndEveryEntryDrawsItAgain) {
  fxVectorElectron* fx = Start(R"(, "Electron": 6, "Seed": 0.25, "Speed": 0, "VariationColor": 1)");
  ASSERT_NE(fx, nullptr);
  Frame();
  const std::vector<uint8_t> first = Picture();
  const std::vector<ElectronOrbit> drawn = fx->electrons;
  ASSERT_EQ(drawn.size(), 6u);
  EXPECT_GT(LitPixels(first), 20);

  // Seed, count and trail length change nothing until the item is entered again.
  fx->Seed = 0.5f;
  fx->Electron = 2;
  Frame();
  EXPECT_EQ(Picture(), first);
  fx->OnItemEnter();
  EXPECT_EQ(fx->electrons.size(), 2u);
  fx->Electron = 6;
  fx->OnItemEnter();
  Frame();
  const std::vector<uint8_t> other = Picture();
  EXPECT_NE(other, first);
  EXPECT_NE(fx->electrons[0].axis, drawn[0].axis);

  fx->Seed = 0.25f;
  fx->OnItemEnter();
  Frame();
  EXPECT_EQ(Picture(), first);
  for (size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fx->electrons[i].axis, drawn[i].axis);
    EXPECT_EQ(fx->electrons[i].phase, drawn[i].phase);
    EXPECT_EQ(fx->electrons[i].radiusFactor, drawn[i].radiusFactor);
    EXPECT_EQ(fx->electrons[i].colorOffset, drawn[i].colorOffset);
    EXPECT_EQ(fx->electrons[i].index, static_cast<int32_t>(i));
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(drawn[i].colorOffset[c], -1.0f);
      EXPECT_LT(drawn[i].colorOffset[c], 1.0f);
    }
  }

  // A seed beyond any integer still gives a set (no undefined conversion), the same each time.
  fx->Seed = 1e30f;
  fx->OnItemEnter();
  const glm::vec3 axis = fx->electrons[0].axis;
  fx->OnItemEnter();
  EXPECT_EQ(fx->electrons[0].axis, axis);
  EXPECT_NEAR(glm::length(axis), 1.0f, 1e-5f);
}

TEST_F(VectorElectronTest, FrontAndBackBlendByDepth) {
  // Red and wide at the front (z = -1), blue and narrow at the back (z = +1).
  fxVectorElectron* fx = Start(R"(, "Electron": 1, "Speed": 0, "TrayLength": 0.2, "TrayPoints": 4, "FrontColor.r": 1,
                                    "FrontColor.g": 0, "FrontColor.b": 0, "FrontColor.s": 1, "BackColor.r": 0,
                                    "BackColor.g": 0, "BackColor.b": 1, "BackColor.s": 1, "FrontThickness": 4,
                                    "BackThickness": 2)");
  ASSERT_NE(fx, nullptr);
  struct Case {
    float phase;
    float depth;
  };
  for (const Case& c : {Case{kPi, 0.0f}, Case{0.5f * kPi, 0.5f}, Case{0.0f, 1.0f}}) {
    SCOPED_TRACE(c.phase);
    PlaceOnYOrbit(fx, c.phase);
    Frame();
    const VectorVertex& head = fx->electrons[0].trail[0];
    EXPECT_NEAR(head.color.r, 1.0f - c.depth, 1e-4f);
    EXPECT_NEAR(head.color.b, c.depth, 1e-4f);
    EXPECT_NEAR(head.width, 4.0f - 2.0f * c.depth, 1e-4f);
    // Half way along the trail, half as bright.
    EXPECT_NEAR(fx->electrons[0].trail[2].color.r + fx->electrons[0].trail[2].color.b, 0.5f, 0.02f);
  }
  // On the picture: the head at the front is red, at the back blue (both over the centre).
  PlaceOnYOrbit(fx, kPi);
  Frame();
  glm::ivec2 p = PixelOf(fx->electrons[0].trail[0].position);
  glm::ivec3 c = Near(p.x, p.y);
  EXPECT_GT(c.r, 40);
  EXPECT_LT(c.b, 10);
  PlaceOnYOrbit(fx, 0.0f);
  Frame();
  p = PixelOf(fx->electrons[0].trail[0].position);
  c = Near(p.x, p.y);
  EXPECT_GT(c.b, 40);
  EXPECT_LT(c.r, 10);

  // With the default back intensity 0 the electron fades to black at the back.
  fx->BackColor.w = 0.0f;
  Frame();
  EXPECT_EQ(fx->electrons[0].trail[0].color, glm::vec3(0.0f));
  EXPECT_LT(Light(p.x, p.y), 10);
}

TEST_F(VectorElectronTest, HideInBackRemovesAnElectronForGood) {
  // Speed 1 from 1.2 rad before the back: the head reaches z >= 0.9 after about 0.75 s, the whole
  // trail has gone through it after about 1.45 s.
  for (const bool hide : {false, true}) {
    SCOPED_TRACE(hide);
    fxVectorElectron* fx = Start(std::string(R"(, "Electron": 1, "Speed": 1, "TrayLength": 0.2, "HideInBack": )") +
                                 (hide ? "true" : "false"));
    ASSERT_NE(fx, nullptr);
    PlaceOnYOrbit(fx, -1.2f);
    Frame();
    EXPECT_EQ(fx->electrons[0].hiddenCount, 0);
    glm::ivec2 head = PixelOf(fx->electrons[0].trail[0].position);
    EXPECT_GT(Light(head.x, head.y), 30);
    for (int frame = 0; frame < 120; ++frame) Frame();
    // Two seconds on: past the back, at z = cos(0.8).
    head = PixelOf(fx->electrons[0].trail[0].position);
    if (hide) {
      EXPECT_EQ(fx->electrons[0].hiddenCount, 6);
      for (const VectorVertex& p : fx->electrons[0].trail) EXPECT_EQ(p.color, glm::vec3(0.0f));
      EXPECT_LT(Light(head.x, head.y), 10);
      // Entering again brings it back.
      fx->OnItemEnter();
      PlaceOnYOrbit(fx, -1.2f);
      Frame();
      EXPECT_EQ(fx->electrons[0].hiddenCount, 0);
      head = PixelOf(fx->electrons[0].trail[0].position);
      EXPECT_GT(Light(head.x, head.y), 30);
    } else {
      EXPECT_EQ(fx->electrons[0].hiddenCount, 0);
      EXPECT_GT(Light(head.x, head.y), 30);
    }
    sequence.Clear();
  }
}

TEST_F(VectorElectronTest, NoElectronsDrawNothingAndALoneHeadIsADot) {
  for (const char* count : {"0", "-3"}) {
    SCOPED_TRACE(count);
    fxVectorElectron* fx = Start(std::string(R"(, "Electron": )") + count);
    ASSERT_NE(fx, nullptr);
    Frame();
    Frame();
    EXPECT_TRUE(fx->electrons.empty());
    EXPECT_EQ(LitPixels(Picture()), 0);
    sequence.Clear();
  }
  // A trail of one point (only a file can ask for it) has no step along it: the head keeps its full
  // colour instead of 0 × infinity.
  fxVectorElectron* fx = Start(R"(, "Electron": 1, "Speed": 0, "TrayPoints": 0)");
  ASSERT_NE(fx, nullptr);
  PlaceOnYOrbit(fx, 0.5f * kPi);
  Frame();
  ASSERT_EQ(fx->electrons[0].trail.size(), 1u);
  EXPECT_EQ(fx->electrons[0].trail[0].color, glm::vec3(1.0f));
  const glm::ivec2 head = PixelOf(fx->electrons[0].trail[0].position);
  EXPECT_GT(Light(head.x, head.y), 30);
  // A count no item could draw is bounded (and reported) instead of exhausting memory.
  fx->Electron = 2000000000;
  fx->TrayPoints = 1;
  fx->OnItemEnter();
  EXPECT_EQ(fx->electrons.size(), 100000u);
  fx->OnEndDemo();
  EXPECT_TRUE(fx->electrons.empty());
}
