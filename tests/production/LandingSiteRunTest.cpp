// The landing-site timeline of the packed show data, played for the default seed: the rover's
// wheels stand on the near ground as the land pass draws it (mode 2), its track grows in
// "Var_ExplorerTraces", the flag's pole stands on the ground (mode 3) and its cloth stays finite;
// and at three seeds the rover's body rides on its wheels wherever the ground lifts them, and the
// show's scene opens on its ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "TimelineRunFixture.h"
#include "production/LandscapeSampler.h"
#include "production/PartCatalogue.h"
#include "production/fxObjExplorer.h"
#include "production/fxObjFlag.h"

namespace {

class LandingSiteRun : public TimelineRunTest {
 protected:
  LandingSiteRun() : TimelineRunTest(160, 90, true) {}
  void SetUp() override {
    TimelineRunTest::SetUp();
    savedFrame = FrameCounter;
  }
  void TearDown() override {
    TimelineRunTest::TearDown();
    // The machines loaded the process's part catalogue at their start.
    ReleasePartCatalogue();
    FrameCounter = savedFrame;
    // The camera published its pose into the main buffer, which outlives the test.
    ResetMainBufferCamera();
  }
  int32_t savedFrame = 0;
};

TEST_F(LandingSiteRun, TheRoverDrivesOnTheGroundAndTheFlagStandsBesideIt) {
  ASSERT_TRUE(root.LoadSequence("seq/show/LandingSite.seq", true, true));
  root.Start();
  auto* rover = dynamic_cast<fxObjExplorer*>(root.FindFxWithAttribute("Rover", "fxObjExplorer"));
  auto* flag = dynamic_cast<fxObjFlag*>(root.FindFxWithAttribute("Flag", "fxObjFlag"));
  ASSERT_NE(rover, nullptr);
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(rover->sampler.Mode, LandscapeGroundDetail);
  EXPECT_EQ(rover->sun.State, 2);
  EXPECT_NE(rover->traces, nullptr);
  EXPECT_EQ(flag->sampler.Mode, LandscapeGround);
  EXPECT_EQ(flag->FlagImg.settings.bufferName, "Flag_Tex");
  LandscapeSampler near, plain;
  ASSERT_TRUE(near.Bind(&root, "SiteGround", LandscapeGroundDetail));
  ASSERT_TRUE(plain.Bind(&root, "SiteGround", LandscapeGround));
  VariableItem* traces = FindVariable("Var_ExplorerTraces", nullptr);
  ASSERT_NE(traces, nullptr);

  std::vector<uint8_t> picture;
  float worst = 0.0f;
  for (int frame = 0; frame < 600; frame += 3) {
    ++FrameCounter;
    picture = Frame(frame == 0 ? 0.0f : 3.0f / 60.0f);
    ASSERT_FALSE(rover->wheels.empty());
    const float lift = rover->WheelRadius * rover->normalisingScale;
    for (const ExplorerWheel& wheel : rover->wheels) {
      const glm::vec3 p(wheel.world[3]);
      worst = std::max(worst, std::fabs(p.y - (near.GetHeight(p) + lift)));
    }
    for (const VectorVertex& v : flag->clothInstance->vertices)
      ASSERT_TRUE(std::isfinite(v.position.x + v.position.y + v.position.z)) << frame;
  }
  EXPECT_LT(worst, 1e-3f);
  // The pole's top (the cloth's column 0) stands Tige Height above the ground under the flag.
  const glm::vec3 top = flag->nodes[0].position;
  EXPECT_NEAR(top.y, plain.GetHeight(glm::vec3(top.x, 0.0f, top.z)) + flag->TigeHeight * flag->normalisingScale, 1e-3f);
  // Ten seconds along -z: the track reaches back to where the rover started.
  EXPECT_NEAR(traces->floatValues[3], -1.0f, 0.05f);
  EXPECT_GT(traces->floatValues[5] - traces->floatValues[4], 5.0f);
  int lo = 255, hi = 0;
  for (size_t i = 0; i < picture.size(); i += 4) {
    lo = std::min<int>(lo, picture[i]);
    hi = std::max<int>(hi, picture[i]);
  }
  EXPECT_GT(hi - lo, 40);
  std::printf("[LandingSite] wheels within %.5f of the ground; track %.2f long\n", worst,
              traces->floatValues[5] - traces->floatValues[4]);
}

TEST_F(LandingSiteRun, TheRoverBodyRidesOnItsWheelsAtEverySeed) {
  for (int32_t seed : {kDemoBaseSeed, 0x1A2B, 0xC0FFEE}) {
    SCOPED_TRACE(testing::Message() << "seed " << std::hex << seed);
    SetupForSeed(seed);
    ASSERT_TRUE(root.LoadSequence("seq/show/LandingSite.seq", true, true));
    root.Start();
    auto* rover = dynamic_cast<fxObjExplorer*>(root.FindFxWithAttribute("Rover", "fxObjExplorer"));
    ASSERT_NE(rover, nullptr);
    float highest = 0.0f, worst = 0.0f;
    for (int frame = 0; frame < 1680; frame += 40) {
      ++FrameCounter;
      Frame(frame == 0 ? 0.0f : 40.0f / 60.0f);
      ASSERT_FALSE(rover->wheels.empty());
      // The wheels stand on the ground; the body keeps its build height over their middle.
      float wheels = 0.0f, built = 0.0f;
      for (const ExplorerWheel& wheel : rover->wheels) {
        wheels += wheel.world[3].y;
        built += wheel.base[3].z;
        highest = std::max(highest, std::fabs(wheel.lift));
      }
      const float n = static_cast<float>(rover->wheels.size());
      const float scale = glm::length(glm::vec3(rover->wheels[0].world[0]));
      const float gap = wheels / n - rover->chassis.world[3].y;
      const float buildGap = scale * (built / n - rover->chassis.base[3].z);
      worst = std::max(worst, std::fabs(gap - buildGap));
    }
    EXPECT_LT(worst, 1e-3f) << "the ground lifted the wheels by up to " << highest;
  }
  DemoSeed = BaseSeed = kDemoBaseSeed;
}

// The show's landing site opens on its ground: on the scene's first frame the ground and sky are as
// bright as a second later (a fade of their own left the rover's and the flag's lines glowing over
// black while the ground came up), at three seeds.
TEST_F(LandingSiteRun, TheSceneOpensOnItsGroundAtEverySeed) {
  // Mean brightness of the lower half (the ground under the rover); the lines are a small part of it.
  const auto ground = [](const std::vector<uint8_t>& p) {
    double sum = 0.0;
    const size_t half = p.size() / 2;
    for (size_t i = 0; i < half; i += 4) sum += p[i] + p[i + 1] + p[i + 2];
    return sum / static_cast<double>(half / 4);
  };
  for (int32_t seed : {kDemoBaseSeed, 0x1A2B, 0xC0FFEE}) {
    SCOPED_TRACE(testing::Message() << "seed " << std::hex << seed);
    SetupForSeed(seed);
    ASSERT_TRUE(root.LoadSequence("seq/show/10_LandingSite.seq", true, true));
    root.Start();
    ++FrameCounter;
    const double first = ground(Frame(0.0f));
    ++FrameCounter;
    const double later = ground(Frame(1.0f));
    std::printf("[LandingSite] seed %x: ground %.1f on the first frame, %.1f a second later\n", seed, first, later);
    EXPECT_GT(later, 30.0) << "no ground drawn";
    EXPECT_GT(first, 0.8 * later);
  }
  DemoSeed = BaseSeed = kDemoBaseSeed;
}

}  // namespace
