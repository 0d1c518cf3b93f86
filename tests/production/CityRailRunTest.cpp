// The city machines timeline of the packed show data with the production's setup: the road streams
// toward the camera, the terraformer fires its laser once the beam's keys lift it, the terrarium's
// feet and pillars follow their blends, the vector display shows their lines, and a seed step gives
// other machines.
#include <gtest/gtest.h>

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
  // A look at the picture by hand: a PPM, top row first, when NOCTURN_CITYRAIL_SHOT names a prefix.
  static void Save(const std::vector<uint8_t>& picture, const char* suffix) {
    const char* prefix = std::getenv("NOCTURN_CITYRAIL_SHOT");
    if (!prefix) return;
    if (FILE* f = std::fopen((std::string(prefix) + suffix + ".ppm").c_str(), "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", kW, kH);
      for (int y = kH - 1; y >= 0; --y)
        for (int x = 0; x < kW; ++x) std::fwrite(&picture[(y * kW + x) * 4], 1, 3, f);
      std::fclose(f);
    }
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
  Save(before, "a");
  EXPECT_GT(LitPixels(before), 1500) << LitPixels(before);
  EXPECT_NE(road->instances[0]->placement[3].z, z0);

  // A third of the way in the beam rises over the terraformer, on the left of the picture.
  Frame(5.0f);
  for (int i = 0; i < 3; ++i) Frame(1.0f / 60.0f);
  const std::vector<uint8_t> firing = Frame(1.0f / 60.0f);
  Save(firing, "b");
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
  Save(stepped, "c");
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

}  // namespace
