// The city machines timeline of the packed show data with the production's setup: the road streams
// toward the camera, the terraformer fires its laser once the beam's keys lift it, the terrarium's
// feet and pillars follow their blends, the vector display shows their lines, and a seed step gives
// other machines; in the show's city scene the train's cars ride the city ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LoadingListFixture.h"
#include "TimelineRunFixture.h"
#include "model/Seed.h"
#include "production/PartCatalogue.h"
#include "production/fxObjRoad.h"
#include "production/fxObjTerraform.h"
#include "production/fxObjTerrarium.h"
#include "production/fxObjTrain.h"

#include <glm/matrix.hpp>

namespace {

class CityRailRun : public ObjectTimelineRunTest {
 protected:
  static constexpr int kW = 320;
  static constexpr int kH = 180;
  CityRailRun() : ObjectTimelineRunTest(kW, kH) {}
  // Pixels in the column band [x0, x1) above row y0 whose red clearly beats their blue.
  static int Reddish(const std::vector<uint8_t>& p, int x0, int x1, int y0) {
    int n = 0;
    for (int y = y0; y < kH; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint8_t* c = &p[(y * kW + x) * 4];
        n += (c[0] > 80 && c[0] > c[2] + 40) ? 1 : 0;
      }
    return n;
  }
};

TEST_F(CityRailRun, RoadStreamsTerraformerFiresTerrariumFlexesAndASeedStepGivesOthers) {
  bool loaded = false;
  loading_list::LoadAndRecord(root, "seq/CityRail.seq", loaded);
  ASSERT_TRUE(loaded);
  root.Start();
  Frame(1.0f / 60.0f);
  auto* road = dynamic_cast<fxObjRoad*>(root.FindFx("Road"));
  auto* terraform = dynamic_cast<fxObjTerraform*>(root.FindFx("Terraformer"));
  auto* terrarium = dynamic_cast<fxObjTerrarium*>(root.FindFx("Terrarium"));
  ASSERT_NE(road, nullptr);
  ASSERT_NE(terraform, nullptr);
  ASSERT_NE(terrarium, nullptr);
  ASSERT_FALSE(road->instances.empty());
  ASSERT_FALSE(terraform->instances.empty());
  ASSERT_FALSE(terrarium->instances.empty());
  EXPECT_EQ(terraform->LaserHeight, 0.0f);

  // Before the beam: the machines' lines, and the road has moved toward the camera.
  const float z0 = road->instances[0]->placement[3].z;
  for (int i = 0; i < 2; ++i) Frame(1.0f);
  const std::vector<uint8_t> before = Frame(1.0f / 60.0f);
  Shot("NOCTURN_CITYRAIL_SHOT", before, "a");
  EXPECT_GT(LitPixels(before), 1500) << LitPixels(before);
  EXPECT_NE(road->instances[0]->placement[3].z, z0);

  // A third of the way in the beam rises over the terraformer, on the left of the picture.
  Frame(5.0f);
  for (int i = 0; i < 3; ++i) Frame(1.0f / 60.0f);
  const std::vector<uint8_t> firing = Frame(1.0f / 60.0f);
  Shot("NOCTURN_CITYRAIL_SHOT", firing, "b");
  EXPECT_GT(terraform->LaserHeight, 30.0f);
  const int beam = Reddish(firing, 0, kW / 2, kH * 2 / 3);
  EXPECT_GT(beam, Reddish(before, 0, kW / 2, kH * 2 / 3) + 30) << beam;

  // The terrarium's blends move its feet and pillars away from their built placements.
  bool flexed = false;
  for (const ObjInstance* instance : terrarium->instances)
    flexed = flexed || instance->placement != instance->basePlacement;
  EXPECT_TRUE(flexed);

  // A seed step gives other machines from their object seeds; stepping back gives the same again.
  const float seeds[3] = {road->Seed, terraform->Seed, terrarium->Seed};
  SeedManager::NextSeed();
  const std::vector<uint8_t> stepped = Frame(1.0f / 60.0f);
  Shot("NOCTURN_CITYRAIL_SHOT", stepped, "c");
  EXPECT_NE(road->Seed, seeds[0]);
  EXPECT_NE(terraform->Seed, seeds[1]);
  EXPECT_NE(terrarium->Seed, seeds[2]);
  EXPECT_GT(LitPixels(stepped), 1500) << LitPixels(stepped);
  SeedManager::PreviousSeed();
  Frame(1.0f / 60.0f);
  EXPECT_EQ(road->Seed, seeds[0]);
  EXPECT_EQ(terraform->Seed, seeds[1]);
  EXPECT_EQ(terrarium->Seed, seeds[2]);
}

// The show's city scene: the train of hulls runs along -z on the city ground (height mode 4) and
// every car's bottom centre stays at the mean ground height under its two ends plus the elevation,
// measured with a sampler of its own, while the ground under the train rises and falls.
TEST_F(CityRailRun, TheShowsTrainRidesTheCityGround) {
  bool loaded = false;
  loading_list::LoadAndRecord(root, "seq/show/11_CityRail.seq", loaded);
  ASSERT_TRUE(loaded);
  root.Start();
  auto* train = dynamic_cast<fxObjTrain*>(root.FindFxWithAttribute("Train", "fxObjTrain"));
  ASSERT_NE(train, nullptr);
  EXPECT_EQ(train->sampler.Mode, LandscapeCity);
  EXPECT_EQ(train->sun.State, 2);
  LandscapeSampler ground;
  ASSERT_TRUE(ground.Bind(&root, "CityGround", LandscapeCity));

  float worst = 0.0f, lowest = 1e9f, highest = -1e9f;
  int checked = 0;
  for (int step = 0; step < 40; ++step) {
    Frame(step == 0 ? 2.5f : 0.5f);
    ASSERT_EQ(train->cars.size(), static_cast<size_t>(train->Iterations));
    ASSERT_EQ(train->instances.size(), train->cars.size());
    const glm::mat4 world = train->worldTransform.matrix * train->normalisingMatrix;
    const glm::vec3 p(world[3]), a(world[2]);
    for (const TrainCar& car : train->cars) {
      const float hF = ground.GetHeight(p + a * car.front), hB = ground.GetHeight(p + a * car.back);
      const float expected = 0.5f * (hF + hB) + train->TrainElevation;
      const glm::vec4 bottom = world * train->instances[static_cast<size_t>(car.instance)]->placement *
                               glm::inverse(train->instances[static_cast<size_t>(car.instance)]->basePlacement) *
                               glm::vec4(0.0f, 0.0f, 0.5f * (car.front + car.back), 1.0f);
      worst = std::max(worst, std::fabs(bottom.y - expected));
      lowest = std::min(lowest, expected);
      highest = std::max(highest, expected);
      ++checked;
    }
  }
  EXPECT_GT(checked, 200);
  EXPECT_LT(worst, 1e-3f);
  EXPECT_GT(highest - lowest, 0.05f) << "the ground under the train never changes height";
  std::printf("[CityRail] train cars within %.5f of the ground; ground from %.3f to %.3f\n", worst, lowest, highest);
}

}  // namespace
