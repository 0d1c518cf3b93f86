// The landfall timeline of the packed show data, played for the default seed and for seed 1A2B:
// the journey camera over the far land publishes its pose to "Var_Cam" every frame, and its
// height never comes within a margin of the ground sampled under it; the two seeds make different
// ground. NOCTURN_LANDFALL_SHOT=<prefix> writes a few frames as PPM pictures for a look by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TimelineRunFixture.h"
#include "effects/fxShader.h"
#include "production/LandscapeSampler.h"
#include "production/fxCameraNocturn.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 90;
// Below the near plane's reach and the camera's own size: the clearance kept at every frame.
constexpr float kMargin = 4.0f;

class LandfallRun : public TimelineRunTest {
 protected:
  LandfallRun() : TimelineRunTest(kWidth, kHeight, true) {}
  void SetUp() override {
    TimelineRunTest::SetUp();
    savedFrame = FrameCounter;
  }
  void TearDown() override {
    TimelineRunTest::TearDown();
    FrameCounter = savedFrame;
    // The camera published its pose into the main buffer, which outlives the test: back to the
    // pose of a fresh process for the tests that follow.
    ResetMainBufferCamera();
  }
  int32_t savedFrame = 0;

  // The production's setup again, for another demo seed.
  void SetupForSeed(int32_t seed) {
    root.Clear();
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    DemoSeed = seed;
    SetupDemo(FxClassRegistry::Get());
  }

  void WriteShot(const std::string& path, const std::vector<uint8_t>& picture) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
      for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x) std::fwrite(&picture[static_cast<size_t>((y * kWidth + x) * 4)], 1, 3, f);
      std::fclose(f);
    }
  }

  struct Flight {
    float minClearance = 1e9f;
    int frames = 0;
    std::vector<float> groundProbe;  // the ground at fixed points
    float pictureSpread = 0.0f;      // brightness range of the last picture
  };

  Flight Fly(int32_t seed) {
    Flight flight;
    SetupForSeed(seed);
    EXPECT_TRUE(root.LoadSequence("seq/show/Landfall.seq", true, true));
    root.Start();
    auto* camera = dynamic_cast<fxCameraNocturn*>(root.FindFxWithAttribute("LandfallCam", "fxCameraNocturn"));
    EXPECT_NE(camera, nullptr);
    if (!camera) return flight;
    LandscapeSampler ground;
    EXPECT_TRUE(ground.Bind(&root, "LandfallGround", LandscapePlanet));
    VariableItem* cam = FindVariable("Var_Cam", nullptr);
    EXPECT_NE(cam, nullptr);
    if (!cam) return flight;
    const char* shot = std::getenv("NOCTURN_LANDFALL_SHOT");
    std::vector<uint8_t> picture;
    for (int frame = 0; frame < 1200; frame += 3) {
      ++FrameCounter;
      picture = Frame(frame == 0 ? 0.0f : 3.0f / 60.0f);
      const glm::vec3 eye(cam->floatValues[0], cam->floatValues[1], cam->floatValues[2]);
      const float below = ground.GetHeight(eye);
      flight.minClearance = std::min(flight.minClearance, eye.y - below);
      EXPECT_GT(eye.y - below, kMargin) << "seed " << std::hex << seed << std::dec << " frame " << frame << " at ("
                                        << eye.x << ", " << eye.z << ")";
      ++flight.frames;
      if (shot && frame % 240 == 0)
        WriteShot(std::string(shot) + std::to_string(seed) + "-" + std::to_string(frame) + ".ppm", picture);
    }
    int lo = 255, hi = 0;
    for (size_t i = 0; i < picture.size(); i += 4) {
      lo = std::min<int>(lo, picture[i + 1]);
      hi = std::max<int>(hi, picture[i + 1]);
    }
    flight.pictureSpread = static_cast<float>(hi - lo);
    for (float x = -300.0f; x <= 300.0f; x += 150.0f) flight.groundProbe.push_back(ground.GetHeight({x, 0.0f, x * 0.5f}));
    root.Clear();
    return flight;
  }
};

TEST_F(LandfallRun, TheCameraKeepsAboveTheGroundOfEverySeed) {
  const Flight first = Fly(kDemoBaseSeed);
  const Flight second = Fly(0x1A2B);
  EXPECT_EQ(first.frames, 400);
  EXPECT_EQ(second.frames, 400);
  // The ground is drawn, not a flat clear colour.
  EXPECT_GT(first.pictureSpread, 20.0f);
  EXPECT_GT(second.pictureSpread, 20.0f);
  // Two seeds, two grounds.
  ASSERT_EQ(first.groundProbe.size(), second.groundProbe.size());
  EXPECT_NE(first.groundProbe, second.groundProbe);
  std::printf("[Landfall] lowest clearance: %.2f (default seed), %.2f (1A2B)\n", first.minClearance,
              second.minClearance);
  DemoSeed = BaseSeed = kDemoBaseSeed;
}

}  // namespace
