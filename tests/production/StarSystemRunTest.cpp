// The star-system timeline of the packed show data with the production's setup: the spaceship and
// the satellite grow from their object seeds, the ship turns along its keyed path and publishes
// "Var_Ship", the vector display shows their lines, and a seed step gives another ship.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LoadingListFixture.h"
#include "TimelineRunFixture.h"
#include "production/PartCatalogue.h"
#include "production/fxObjSatellite.h"
#include "production/fxObjSpaceship.h"

namespace {

class StarSystemRun : public ObjectTimelineRunTest {
 protected:
  static constexpr int kW = 320;
  static constexpr int kH = 180;
  StarSystemRun() : ObjectTimelineRunTest(kW, kH) {}
  static std::vector<const ObjPart*> Parts(const fxObjBase& object) {
    std::vector<const ObjPart*> list;
    for (const ObjInstance* instance : object.instances) list.push_back(instance->part);
    return list;
  }
};

TEST_F(StarSystemRun, ShipAndSatelliteFlyAndAStepGivesAnotherShip) {
  bool loaded = false;
  loading_list::LoadAndRecord(root, "seq/StarSystem.seq", loaded);
  ASSERT_TRUE(loaded);
  root.Start();
  Frame(1.0f / 60.0f);
  auto* ship = dynamic_cast<fxObjSpaceship*>(root.FindFx("Spaceship"));
  auto* satellite = dynamic_cast<fxObjSatellite*>(root.FindFx("Satellite"));
  ASSERT_NE(ship, nullptr);
  ASSERT_NE(satellite, nullptr);
  EXPECT_GE(static_cast<int32_t>(ship->instances.size()), ship->Iterations - 2);
  EXPECT_FALSE(satellite->instances.empty());

  // Near the middle of the path, where the ship passes closest to the camera.
  const std::vector<uint8_t> picture = Frame(9.5f);
  for (int i = 0; i < 3; ++i) Frame(1.0f / 60.0f);
  const std::vector<uint8_t> later = Frame(1.0f / 60.0f);
  Shot("NOCTURN_STARSYSTEM_SHOT", picture, "a");
  Shot("NOCTURN_STARSYSTEM_SHOT", later, "b");
  EXPECT_GT(LitPixels(later), 400) << LitPixels(later);

  // The ship faces along its path: its aft axis in "Var_Ship" points against the way it flies.
  VariableItem* var = FindVariable("Var_Ship", nullptr);
  ASSERT_NE(var, nullptr);
  const glm::vec3 up(var->floatValues[3], var->floatValues[4], var->floatValues[5]);
  EXPECT_GT(glm::length(up), 0.1f);
  EXPECT_LT(up.x, 0.0f);  // flying toward +x, its +y part axis points back

  const float seed = ship->Seed;
  const std::vector<const ObjPart*> before = Parts(*ship);
  SeedManager::NextSeed();
  const std::vector<uint8_t> stepped = Frame(1.0f / 60.0f);
  Shot("NOCTURN_STARSYSTEM_SHOT", stepped, "c");
  EXPECT_NE(ship->Seed, seed);
  EXPECT_NE(Parts(*ship), before);
  EXPECT_GT(LitPixels(stepped), 400) << LitPixels(stepped);
  SeedManager::PreviousSeed();
  Frame(1.0f / 60.0f);
  EXPECT_EQ(ship->Seed, seed);
  EXPECT_EQ(Parts(*ship), before);
}

}  // namespace
