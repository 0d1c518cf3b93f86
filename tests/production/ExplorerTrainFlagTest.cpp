// The explorer rover, the train and the flag on a small synthetic catalogue and the unbound (flat)
// sampler: the rover's wheel pairs, spin, tilt and trace; the train's cars, a golden of its seed
// draws and its rebuild rules; the flag's cloth grid, texture flags and simulation (checked positions
// under a sine the test fixes); then 200 seeds on our catalogue for all three.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "core/DataArchive.h"
#include "effects/TextureNameLookups.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "model/Variable.h"
#include "production/PartCatalogue.h"
#include "production/fxObjExplorer.h"
#include "production/fxObjFlag.h"
#include "production/fxObjTrain.h"
#include "GoldenFile.h"
#include "MachineBuildFixture.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace {

const glm::mat4 kIdentity(1.0f);
constexpr float kPi = 3.14159265f;

// A box part of half extents half around the origin with connectors (position, direction).
ObjPart* MakeBox(const char* name, int32_t flags, const glm::vec3& half,
                 const std::vector<std::pair<glm::vec3, glm::vec3>>& connectors) {
  auto* part = new ObjPart(name, static_cast<int32_t>(PartCatalogue.size()));
  part->flags = flags;
  for (int i = 0; i < 8; ++i)
    part->points.emplace_back((i & 1 ? 1 : -1) * half.x, (i & 2 ? 1 : -1) * half.y, (i & 4 ? 1 : -1) * half.z, 1.0f);
  part->quads = {0, 1, 3, 2, 4, 6, 7, 5, 0, 4, 5, 1, 2, 3, 7, 6, 0, 2, 6, 4, 1, 5, 7, 3};
  part->BuildEdges();
  part->BuildPointCodes();
  for (const auto& c : connectors)
    part->AddConnector("c", RemoveMatrixScale(ConnectorFrame(glm::normalize(c.second), c.first)), 0);
  return part;
}

// Two parts: a hull with an upward connector, and a pod that stands on one and offers another.
void InstallCatalogue() {
  ReleasePartCatalogue();
  PartCatalogue.push_back(MakeBox("hull", kPartHull, {1, 2, 0.5f}, {{{0, 0, 0.5f}, {0, 0, 1}}, {{0, 2, 0}, {0, 1, 0}}}));
  PartCatalogue.push_back(MakeBox("pod", 0, {0.3f, 0.3f, 0.3f}, {{{0, 0, -0.3f}, {0, 0, -1}}, {{0, 0, 0.3f}, {0, 0, 1}}}));
}

// The lists as a regeneration leaves them, then one Build; the seed state after it.
uint32_t BuildWith(fxObjBase& object, uint32_t seed, bool* result = nullptr) {
  ResetForBuild(object);
  glm::vec3 centre(0.0f);
  const bool built = object.Build(seed, centre);
  if (result) *result = built;
  return seed;
}

template <class T>
ClassDesc* Desc() {
  // Texture properties get their children (".TexRef", ...) only once the layout is known.
  InstallTextureNameLookups();
  fxObjBase::InitClassDesc();
  return T::InitClassDesc();
}

class MachinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    InstallCatalogue();
  }
  void TearDown() override {
    ReleasePartCatalogue();
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
  }
};

// The rover's world matrix as the show sets it: build z (up) onto world y, plus a translation.
glm::mat4 RoverWorld(const glm::vec3& at) {
  return glm::translate(kIdentity, at) * glm::rotate(kIdentity, -0.5f * kPi, glm::vec3(1, 0, 0));
}

int32_t WheelCount(const fxObjExplorer& rover) {
  int32_t n = 0;
  for (const ObjInstance* instance : rover.instances) n += instance->iteration == 1;
  return n;
}

}  // namespace

// ---- explorer rover ----

TEST_F(MachinesTest, RoverPairCountFollowsChassisLength) {
  fxObjExplorer rover(Desc<fxObjExplorer>());
  rover.Iterations = 2;
  rover.WheelRadius = 20.0f;
  // Length in radii -> the highest pair count the seed may choose.
  const struct {
    float length;
    int32_t highest;
  } cases[] = {{2.5f, 2}, {3.4f, 2}, {3.6f, 3}, {6.1f, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    rover.ChassisMaxLength = c.length * rover.WheelRadius;
    std::set<int32_t> seen;
    for (uint32_t s = 1; s <= 60; ++s) {
      const uint32_t after = BuildWith(rover, s * 7919u);
      const int32_t pairs = WheelCount(rover) / 2;
      seen.insert(pairs);
      // Two floats, the hull pick, three coins, and the pair draw only when there is a choice.
      EXPECT_EQ(after, SeedSteps(s * 7919u, c.highest > 2 ? 7 : 6));
      ASSERT_EQ(rover.wheels.size(), static_cast<size_t>(2 * pairs));
      // Right then left per pair, spread from the back to the front of the chassis.
      const float first = rover.wheels.front().base[3].y, last = rover.wheels.back().base[3].y;
      EXPECT_NEAR(last - first, c.length * rover.WheelRadius - rover.WheelRadius, 1e-3f);
      EXPECT_GT(rover.wheels[0].base[3].x, 0.0f);
      EXPECT_LT(rover.wheels[1].base[3].x, 0.0f);
      EXPECT_NEAR(rover.wheels[0].base[3].z, rover.WheelRadius, 1e-5f);
    }
    EXPECT_EQ(*seen.begin(), 2);
    EXPECT_EQ(*seen.rbegin(), c.highest);
    EXPECT_EQ(static_cast<int32_t>(seen.size()), c.highest - 1);
  }
}

TEST_F(MachinesTest, RoverZeroRadiusHasTwoPairsAndNoSpin) {
  fxObjExplorer rover(Desc<fxObjExplorer>());
  rover.Iterations = 2;
  rover.WheelRadius = 0.0f;
  const uint32_t after = BuildWith(rover, 1234u);
  EXPECT_EQ(after, SeedSteps(1234u, 6));
  EXPECT_EQ(rover.wheels.size(), 4u);
  glm::mat4 w = RoverWorld({0, 0, 0});
  rover.UpdateInstance(w);
  w = RoverWorld({0, 0, -5});
  rover.UpdateInstance(w);
  for (const ExplorerWheel& wheel : rover.wheels) {
    EXPECT_EQ(wheel.angle, 0.0f);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) EXPECT_FALSE(std::isnan(rover.instances[wheel.instance]->placement[c][r]));
  }
}

TEST_F(MachinesTest, RoverIterationsGrowEquipmentAboveTwo) {
  // Equipment must clear the wheels' radius: a small rover whose chassis top is above it. Seeds that
  // turn the hull's top connector down grow nothing; the others grow on it.
  int32_t grown = 0;
  for (int32_t iterations : {1, 2, 6}) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(testing::Message() << iterations << " " << seed);
      fxObjExplorer rover(Desc<fxObjExplorer>());
      rover.Iterations = iterations;
      rover.WheelRadius = 0.2f;
      rover.ChassisWidth = 2.0f;
      rover.ChassisMaxLength = 4.0f;
      bool built = false;
      BuildWith(rover, seed * 104729u, &built);
      EXPECT_TRUE(built);
      const size_t body = 1 + rover.wheels.size();
      if (iterations <= 2) {
        EXPECT_EQ(rover.instances.size(), body);
      }
      grown += rover.instances.size() > body;
      for (size_t k = body; k < rover.instances.size(); ++k) {
        EXPECT_GE(rover.instances[k]->iteration, 2);
        EXPECT_GE(rover.instances[k]->bounds.min.z, rover.WheelRadius - 1e-3f);
        EXPECT_LE(rover.instances[k]->bounds.max.x, rover.ChassisWidth + 1e-3f);
      }
    }
  }
  EXPECT_GE(grown, 3);
  // Without a hull the build fails.
  ReleasePartCatalogue();
  PartCatalogue.push_back(MakeBox("pod", 0, {1, 1, 1}, {}));
  fxObjExplorer rover(Desc<fxObjExplorer>());
  bool built = true;
  BuildWith(rover, 5u, &built);
  EXPECT_FALSE(built);
  EXPECT_TRUE(rover.instances.empty());
}

TEST_F(MachinesTest, RoverOnFlatGroundKeepsLevelAndRollsBothSidesAlike) {
  fxObjExplorer rover(Desc<fxObjExplorer>());
  rover.Iterations = 6;
  BuildWith(rover, 4242u);
  ASSERT_GE(rover.wheels.size(), 4u);
  glm::mat4 w = RoverWorld({3, 1, 2});
  rover.UpdateInstance(w);
  EXPECT_EQ(w, RoverWorld({3, 1, 2}));  // the world matrix is left alone
  // Flat ground: every wheel lifts alike, the chassis keeps its base placement.
  const ObjInstance& body = *rover.instances[rover.chassis.instance];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(body.placement[c][r], rover.chassis.base[c][r], 1e-3f);
  for (const ObjInstance* instance : rover.instances) {
    if (instance->iteration <= 1) continue;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(instance->placement[c][r], instance->basePlacement[c][r], 1e-3f);
  }
  // The unbound sampler keeps each point's own height: wheels sit R × g above where W puts them.
  for (const ExplorerWheel& wheel : rover.wheels)
    EXPECT_NEAR(wheel.world[3].y, (w * wheel.base)[3].y + rover.WheelRadius, 1e-3f);

  // Forward is the build's +y, world -z here. Moving d turns every wheel by d / R the same way in the
  // world: the bottom of each rim points the same way whichever side it is on.
  for (float d : {10.0f, -10.0f}) {
    SCOPED_TRACE(d);
    std::vector<float> before;
    std::vector<glm::mat3> turns;
    for (const ExplorerWheel& wheel : rover.wheels) {
      before.push_back(wheel.angle);
      turns.push_back(glm::mat3(rover.instances[wheel.instance]->placement));
    }
    const glm::vec3 at(w[3]);
    w = RoverWorld(at + glm::vec3(0, 0, -d));
    rover.UpdateInstance(w);
    glm::mat3 roll(1.0f);
    for (size_t k = 0; k < rover.wheels.size(); ++k) {
      const ExplorerWheel& wheel = rover.wheels[k];
      const float side = wheel.base[0].x > 0.0f ? 1.0f : -1.0f;
      EXPECT_NEAR(wheel.angle - before[k], -side * d / rover.WheelRadius, 1e-4f);
      // The turn this frame added, in the object's frame: the same for every wheel.
      const glm::mat3 turn = glm::mat3(rover.instances[wheel.instance]->placement) * glm::transpose(turns[k]);
      if (k == 0) roll = turn;
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(turn[c][r], roll[c][r], 1e-4f);
    }
    EXPECT_NEAR(roll[1][2], std::sin(-d / rover.WheelRadius), 1e-4f);
  }
}

TEST_F(MachinesTest, RoverTraceGrowsAndRestartsOnEntry) {
  VariableFloat* traces = CreateVariableFloat("Var_ExplorerTraces", "=16");
  fxObjExplorer rover(Desc<fxObjExplorer>());
  rover.Iterations = 2;
  rover.WheelTraceIdd = 1;
  rover.WheelTraceLength = -3.0f;
  BuildWith(rover, 99u);
  rover.traces = traces;
  float ymin = 1e9f, ymax = -1e9f;
  for (const ExplorerWheel& wheel : rover.wheels) {
    ymin = std::min(ymin, wheel.base[3].y);
    ymax = std::max(ymax, wheel.base[3].y);
  }
  glm::mat4 w = RoverWorld({5, 0, 1});
  rover.UpdateInstance(w);
  auto value = [&](int k) { return traces->values[static_cast<size_t>(8 + k)]; };
  for (int k = 0; k < 8; ++k) EXPECT_EQ(traces->values[static_cast<size_t>(k)], 0.0f);  // trace 0 untouched
  // Back is the rearmost axle; the heading is the build's +y, world -z.
  EXPECT_NEAR(value(0), 5.0f, 1e-4f);
  EXPECT_NEAR(value(1), 1.0f - ymin, 1e-4f);
  EXPECT_NEAR(value(2), 0.0f, 1e-5f);
  EXPECT_NEAR(value(3), -1.0f, 1e-5f);
  EXPECT_NEAR(value(4), -3.0f, 1e-4f);
  EXPECT_NEAR(value(5), ymax - ymin, 1e-3f);
  EXPECT_GT(value(6), 0.0f);
  EXPECT_GT(value(7), 0.0f);

  // Driving on lengthens it; its origin stays.
  w = RoverWorld({5, 0, -9});
  rover.UpdateInstance(w);
  EXPECT_NEAR(value(1), 1.0f - ymin, 1e-4f);
  EXPECT_NEAR(value(5), ymax - ymin + 10.0f, 1e-3f);
  // Re-entering restarts it where the rover stands.
  rover.OnItemEnter();
  rover.UpdateInstance(w);
  EXPECT_NEAR(value(1), -9.0f - ymin, 1e-4f);
  EXPECT_NEAR(value(5), ymax - ymin, 1e-3f);

  // A locked (seeded) variable is left alone.
  traces->flags |= kVariableFlagLocked;
  const float kept = value(0);
  w = RoverWorld({40, 0, -9});
  rover.OnItemEnter();
  rover.UpdateInstance(w);
  EXPECT_EQ(value(0), kept);
}

TEST_F(MachinesTest, RoverTraceEndsAtTheOuterAxlesWhateverTheScale) {
  // The chassis' fitting scale (about 25 here) and g are in the axles' build positions already: the
  // trace must run from the rear axle to the front one, with the right wheels at its lateral middle.
  VariableFloat* traces = CreateVariableFloat("Var_ExplorerTraces", "=8");
  for (float g : {1.0f, 0.02f, 3.0f}) {
    SCOPED_TRACE(g);
    fxObjExplorer rover(Desc<fxObjExplorer>());
    rover.Iterations = 2;
    rover.WheelTraceIdd = 0;
    BuildWith(rover, 99u);
    rover.traces = traces;
    rover.normalisingScale = g;
    glm::mat4 w = RoverWorld({5, 0, 1}) * glm::scale(kIdentity, glm::vec3(g));
    rover.UpdateInstance(w);
    float rear = -1e9f, front = 1e9f, right = -1e9f;
    for (const ExplorerWheel& wheel : rover.wheels) {
      rear = std::max(rear, wheel.world[3].z);  // heading -z
      front = std::min(front, wheel.world[3].z);
      right = std::max(right, wheel.world[3].x);
    }
    const float* v = traces->values.data();
    const float tolerance = 1e-4f * std::max(1.0f, g * 100.0f);
    EXPECT_NEAR(v[1], rear, tolerance);
    EXPECT_NEAR(v[1] + v[3] * v[5], front, tolerance);
    // Lateral axis (-DirZ, DirX): the right-hand wheels sit at the middle, their tyres within the width.
    EXPECT_NEAR(v[0] + -v[3] * v[6], right, tolerance);
    EXPECT_NEAR(v[7], rover.WheelWidth * g, tolerance);
  }
}

TEST_F(MachinesTest, RoverTraceWithCoincidingEndsKeepsItsHeading) {
  VariableFloat* traces = CreateVariableFloat("Var_ExplorerTraces", "=16");
  fxObjExplorer rover(Desc<fxObjExplorer>());
  rover.Iterations = 2;
  rover.WheelTraceIdd = 0;
  // A chassis exactly one radius long puts every axle at one y: no heading from the wheels.
  rover.ChassisMaxLength = rover.WheelRadius;
  BuildWith(rover, 3u);
  rover.traces = traces;
  glm::mat4 w = RoverWorld({0, 0, 0});
  rover.UpdateInstance(w);
  EXPECT_EQ(traces->values[2], 0.0f);
  EXPECT_EQ(traces->values[3], 1.0f);
  for (float v : traces->values) EXPECT_FALSE(std::isnan(v));
  // A heading once known survives a later degenerate restart.
  rover.trace.direction = glm::vec2(0.6f, 0.8f);
  rover.OnItemEnter();
  rover.UpdateInstance(w);
  EXPECT_FLOAT_EQ(traces->values[2], 0.6f);
  EXPECT_FLOAT_EQ(traces->values[3], 0.8f);
}

// A planar ground under the sampler, no pass needed: one patch texel whose corners rise linearly
// (bilinear then stays planar), the two patch scales adding up within their first period (q.x and
// q.z in [0, 160)), scaled by the unit scale. World slope along x is K × G / 102000, along z
// K × B / 102000; the unit offset's y lifts the whole plane by `raise` × K.
struct PlaneGround {
  uint8_t texel[4];
  PlaneGround(fxObjExplorer& rover, uint8_t g, uint8_t b, float k, float raise)
      : texel{0, g, b, static_cast<uint8_t>(g + b)} {
    rover.sampler.Mode = LandscapeGround;
    rover.sampler.Patch = {texel, 1, 1};
    rover.sampler.UnitScale = glm::vec3(1.0f, k, 1.0f);
    rover.sampler.UnitOffset = glm::vec3(0.0f, -raise, 0.0f);
    rover.sampler.HeightScale = glm::vec2(0.0f);
  }
};

// On sloped ground the body lies on the plane of its wheels: its forward axis rises as the line
// through the right-hand wheels, its up is that plane's normal, whatever the height of the ground.
TEST_F(MachinesTest, RoverBodyTiltsWithTheLineOfItsWheels) {
  const struct {
    uint8_t g, b;  // across (x) and along (z) slopes of the texel
    float k, raise;
  } grounds[] = {{0, 255, 78.0f, 0.1f}, {255, 0, 40.0f, 0.0f}, {100, 150, 60.0f, 0.2f}, {0, 60, 50.0f, -0.05f}};
  int32_t tilted = 0;
  for (uint32_t seed : {4242u, 99u, 7u}) {
    for (const auto& ground : grounds) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " slopes " << int(ground.g) << "/" << int(ground.b));
      fxObjExplorer rover(Desc<fxObjExplorer>());
      rover.Iterations = 2;
      rover.WheelRadius = 0.5f;
      rover.WheelWidth = 0.2f;
      rover.ChassisWidth = 3.0f;
      rover.ChassisMaxLength = 5.0f;
      BuildWith(rover, seed);
      ASSERT_GE(rover.wheels.size(), 4u);
      const PlaneGround plane(rover, ground.g, ground.b, ground.k, ground.raise);
      glm::mat4 w = RoverWorld({80, 0, 80});
      rover.UpdateInstance(w);

      // The wheels stand on the plane.
      const size_t n = rover.wheels.size();
      const glm::vec3 right0(rover.wheels[0].world[3]), left0(rover.wheels[1].world[3]);
      const glm::vec3 rightN(rover.wheels[n - 2].world[3]);
      const float slopeX = ground.k * ground.g / 102000.0f, slopeZ = ground.k * ground.b / 102000.0f;
      const float base = ground.k * ground.raise + rover.WheelRadius;
      for (const ExplorerWheel& wheel : rover.wheels) {
        const glm::vec3 p(wheel.world[3]);
        ASSERT_NEAR(p.y, base + slopeX * p.x + slopeZ * p.z, 1e-3f);
      }

      // The body's turn: its world against W's without a tilt.
      const glm::mat3 turn = glm::mat3(rover.chassis.world) * glm::inverse(glm::mat3(w * rover.chassis.base));
      const glm::vec3 forward = turn * glm::vec3(0, 0, -1), up = turn * glm::vec3(0, 1, 0);
      const glm::vec3 line = rightN - right0;
      auto pitch = [](const glm::vec3& v) { return std::atan2(v.y, std::hypot(v.x, v.z)) * 180.0f / kPi; };
      EXPECT_NEAR(pitch(forward), pitch(line), 0.05f);
      glm::vec3 normal = glm::normalize(glm::cross(left0 - right0, line));
      if (normal.y < 0.0f) normal = -normal;
      EXPECT_LT(std::acos(std::min(1.0f, glm::dot(glm::normalize(up), normal))) * 180.0f / kPi, 0.05f);
      // A turn, not a stretch.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(glm::length(turn[c]), 1.0f, 1e-4f);
      tilted += std::fabs(pitch(forward)) > 1.0f;
      // The body rides at its wheels' average lift.
      float lift = 0.0f;
      for (const ExplorerWheel& wheel : rover.wheels) lift += wheel.lift / static_cast<float>(n);
      EXPECT_NEAR(rover.chassis.world[3].y, (w * rover.chassis.base)[3].y + lift, 1e-3f);
    }
  }
  EXPECT_GE(tilted, 6);
}

// ---- train ----

TEST_F(MachinesTest, TrainCarsLineUpAlongZ) {
  fxObjTrain train(Desc<fxObjTrain>());
  train.WagonLength = glm::vec2(2.0f, 2.0f);
  train.Iterations = 4;
  const uint32_t after = BuildWith(train, 31u);
  // Per car two coins and the pick, plus a float per wagon.
  EXPECT_EQ(after, SeedSteps(31u, 3 + 3 * 4));
  ASSERT_EQ(train.instances.size(), 4u);
  ASSERT_EQ(train.cars.size(), 4u);
  const float centres[] = {0.0f, -2.8f, -5.1f, -7.4f};
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const ObjBounds& b = train.instances[k]->bounds;
    EXPECT_NEAR(b.GetCenter().z, centres[k], 1e-4f);
    EXPECT_NEAR((train.cars[k].front + train.cars[k].back) * 0.5f, centres[k], 1e-4f);
    // Fitted to the train's box, standing on y = 0.
    EXPECT_NEAR(b.min.y, 0.0f, 1e-4f);
    EXPECT_NEAR(b.GetExtent().y, 1.0f, 1e-4f);
    EXPECT_NEAR(b.GetExtent().x, 0.6f, 1e-4f);
    EXPECT_NEAR(b.GetExtent().z, k == 0 ? 3.0f : 2.0f, 1e-4f);
  }
  train.Iterations = 1;
  BuildWith(train, 31u);
  EXPECT_EQ(train.instances.size(), 1u);
}

// The order of the train's draws (per car: the two turn coins, the wagon's length, the hull pick),
// pinned for four seeds on three hulls of different shapes: each car's part, length and placement.
TEST_F(MachinesTest, TrainGoldenCarsOfFourSeeds) {
  PartCatalogue.push_back(MakeBox("hull.long", kPartHull, {0.5f, 3, 1}, {}));
  PartCatalogue.push_back(MakeBox("hull.flat", kPartHull, {2, 1, 0.25f}, {}));
  fxObjTrain train(Desc<fxObjTrain>());
  train.Iterations = 4;
  std::ostringstream out;
  for (uint32_t seed : {31u, 8u, 0x9e3779b9u, 12345u}) {
    char state[16];
    std::snprintf(state, sizeof state, "%08x", BuildWith(train, seed));
    out << "seed " << seed << " state " << state << '\n';
    for (const TrainCar& car : train.cars) {
      const ObjInstance& instance = *train.instances[static_cast<size_t>(car.instance)];
      out << "  " << car.instance << ' ' << instance.part->name << ' ' << golden::Fixed(car.front, 3) << ' '
          << golden::Fixed(car.back, 3) << " |";
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) out << ' ' << golden::Fixed(instance.basePlacement[c][r], 3);
      out << '\n';
    }
  }
  golden::Check("train.txt", out.str());
}

TEST_F(MachinesTest, TrainOnLevelGroundIsLiftedByItsElevationOnly) {
  fxObjTrain train(Desc<fxObjTrain>());
  train.Iterations = 3;
  train.TrainElevation = 0.25f;
  BuildWith(train, 8u);
  glm::mat4 w = glm::translate(kIdentity, glm::vec3(4, 2, -1));
  const glm::mat4 kept = w;
  train.UpdateInstance(w);
  EXPECT_EQ(w, kept);
  for (const ObjInstance* instance : train.instances) {
    const glm::mat4 expected = glm::translate(kIdentity, glm::vec3(0, 0.25f, 0)) * instance->basePlacement;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(instance->placement[c][r], expected[c][r], 1e-5f);
  }
  // No hull: no car is placed, and the update skips every record.
  ReleasePartCatalogue();
  PartCatalogue.push_back(MakeBox("pod", 0, {1, 1, 1}, {}));
  BuildWith(train, 8u);
  EXPECT_TRUE(train.instances.empty());
  train.UpdateInstance(w);
}

TEST_F(MachinesTest, TrainShapeEditsRebuildDebugDoesNot) {
  fxObjTrain train(Desc<fxObjTrain>());
  train.Iterations = 3;
  train.Regenerate();
  const float reach = train.bounds.GetExtent().z;
  train.WagonDistance = 0.9f;
  train.OnPropertyChanged(train.descriptor->FindParam("Raycast Debug"));
  EXPECT_EQ(train.bounds.GetExtent().z, reach);
  train.OnPropertyChanged(train.descriptor->FindParam("Wagon Distance"));
  EXPECT_NEAR(train.bounds.GetExtent().z, reach + 2 * 0.6f, 1e-4f);
  train.TrainLength = 4.0f;
  train.OnPropertyChanged(train.descriptor->FindParam("Train Length"));
  EXPECT_NEAR(train.bounds.GetExtent().z, reach + 2 * 0.6f + 1.0f, 1e-4f);
}

// ---- flag ----

namespace {

// A flag built and placed at the origin, its cloth reset by one update of dt 0.
struct FlagFixture {
  explicit FlagFixture(int32_t columns = 8, int32_t rows = 4) : flag(Desc<fxObjFlag>()) {
    flag.FlagPts = glm::ivec2(columns, rows);
  }
  void Build() {
    const uint32_t after = BuildWith(flag, 77u);
    EXPECT_EQ(after, 77u);  // the flag draws nothing from the seed
  }
  fxObjFlag flag;
};

}  // namespace

TEST_F(MachinesTest, FlagGridPlacementAndTextureBits) {
  FlagFixture f(8, 4);
  f.Build();
  ASSERT_EQ(f.flag.instances.size(), 2u);
  ASSERT_NE(f.flag.clothInstance, nullptr);
  EXPECT_EQ(f.flag.clothInstance->texture, &f.flag.FlagImg);
  EXPECT_TRUE(f.flag.clothInstance->keepTextureSetup);
  // Pole from y = 0 to the height; cloth from x = 0 to (C - 1) step, hanging from the pole's top.
  const ObjBounds pole = f.flag.instances[0]->bounds;
  EXPECT_NEAR(pole.min.y, 0.0f, 1e-5f);
  EXPECT_NEAR(pole.max.y, 1.0f, 1e-5f);
  EXPECT_NEAR(pole.GetExtent().x, 0.01f, 1e-6f);
  const ObjBounds cloth = f.flag.clothInstance->bounds;
  EXPECT_NEAR(cloth.min.x, 0.0f, 1e-5f);
  EXPECT_NEAR(cloth.max.x, 7 * 0.02f, 1e-5f);
  EXPECT_NEAR(cloth.max.y, 1.0f, 1e-5f);
  EXPECT_NEAR(cloth.min.y, 1.0f - 3 * 0.02f, 1e-5f);
  // u = trunc(255 j / C), v = trunc(255 (1 - i / R)); bits 8 and 4 set.
  const auto& v = f.flag.clothInstance->vertices;
  ASSERT_EQ(v.size(), 32u);
  const struct {
    size_t index;
    uint32_t u, v;
  } corners[] = {{0, 0, 255}, {7, 223, 255}, {24, 0, 63}, {31, 223, 63}};
  for (const auto& c : corners) {
    SCOPED_TRACE(c.index);
    const uint32_t flags = static_cast<uint32_t>(v[c.index].flags);
    EXPECT_EQ(flags >> 24, c.u);
    EXPECT_EQ((flags >> 16) & 0xffu, c.v);
    EXPECT_EQ(flags & 0xcu, 0xcu);
  }
}

TEST_F(MachinesTest, FlagShowsATextureNamedInItsProperties) {
  FlagFixture f;
  Json::Value properties(Json::objectValue);
  properties["Flag Img.TexRef"] = "Flag_Tex";
  f.flag.LoadProperties(properties);
  EXPECT_EQ(f.flag.FlagImg.settings.bufferName, "Flag_Tex");
  f.Build();
  EXPECT_EQ(f.flag.clothInstance->texture, &f.flag.FlagImg);
}

TEST_F(MachinesTest, FlagShapeAndPhysicsEditsRebuild) {
  FlagFixture f;
  f.flag.Regenerate();
  glm::mat4 w(1.0f);
  f.flag.UpdateInstance(w);
  ASSERT_FALSE(f.flag.resetPending);
  // Other properties leave the cloth as it is, even with a shape field changed behind its back.
  f.flag.FlagPts = glm::ivec2(5, 3);
  f.flag.OnPropertyChanged(f.flag.descriptor->FindParam("Wind Seed"));
  EXPECT_EQ(f.flag.columns, 8);
  EXPECT_FALSE(f.flag.resetPending);
  for (const char* key : {"Flag Pts", "Tige Height", "Physics Damp"}) {
    SCOPED_TRACE(key);
    f.flag.UpdateInstance(w);
    f.flag.OnPropertyChanged(f.flag.descriptor->FindParam(key));
    EXPECT_EQ(f.flag.columns, 5);
    EXPECT_TRUE(f.flag.resetPending);
  }
}

TEST_F(MachinesTest, FlagPointCountsOutsideTheRange) {
  const struct {
    int32_t columns, rows;
    bool cloth;
    int32_t usedColumns;
  } cases[] = {{1, 4, false, 0}, {8, 1, false, 0}, {2, 2, true, 2}, {1000, 3, true, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    FlagFixture f(c.columns, c.rows);
    f.Build();
    EXPECT_EQ(f.flag.clothInstance != nullptr, c.cloth);
    EXPECT_EQ(f.flag.instances.size(), c.cloth ? 2u : 1u);
    glm::mat4 w(1.0f);
    f.flag.UpdateInstance(w);  // nothing to simulate without cloth; a clamped grid stays cheap
    if (c.cloth) {
      EXPECT_EQ(f.flag.columns, c.usedColumns);
      EXPECT_EQ(f.flag.nodes.size(), static_cast<size_t>(c.usedColumns * c.rows));
    }
  }
}

TEST_F(MachinesTest, FlagWithoutForcesFallsAndThePoleColumnStays) {
  FlagFixture f;
  f.flag.PhysicsSpring = f.flag.PhysicsBend = f.flag.PhysicsOvlap = f.flag.PhysicsWind = 0.0f;
  f.Build();
  glm::mat4 w(1.0f);
  f.flag.delta = 0.0f;
  f.flag.UpdateInstance(w);
  const std::vector<ClothNode> start = f.flag.nodes;
  // Long enough for the initial jitter to die out: every free node then sinks at the terminal speed
  // gravity / damping (0.25 × 0.02 / 0.5), the pole column where the reset put it.
  for (int frame = 0; frame < 300; ++frame) f.flag.UpdateInstance(w);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 8; ++c) {
      SCOPED_TRACE(testing::Message() << c << "," << r);
      const size_t k = static_cast<size_t>(r * 8 + c);
      if (c == 0) {
        EXPECT_EQ(f.flag.nodes[k].position, start[k].position);
        EXPECT_EQ(f.flag.nodes[k].velocity, start[k].velocity);
      } else {
        EXPECT_NEAR(f.flag.nodes[k].velocity.y, -0.01f, 1e-6f);
        EXPECT_NEAR(f.flag.nodes[k].velocity.x, 0.0f, 1e-6f);
        EXPECT_NEAR(f.flag.nodes[k].velocity.z, 0.0f, 1e-6f);
        EXPECT_LT(f.flag.nodes[k].position.y, start[k].position.y - 0.15f);
      }
    }
  // The drawn vertices follow the nodes.
  for (size_t k = 0; k < 32; ++k) EXPECT_EQ(f.flag.clothInstance->vertices[k].position, f.flag.nodes[k].position);
}

TEST_F(MachinesTest, FlagWindSparesTheBorder) {
  FlagFixture f(6, 5);
  f.flag.PhysicsSpring = f.flag.PhysicsBend = f.flag.PhysicsOvlap = f.flag.PhysicsGrav = f.flag.PhysicsDamp = 0.0f;
  f.Build();
  glm::mat4 w(1.0f);
  f.flag.UpdateInstance(w);
  // From rest, with only wind, one step changes the velocity of interior nodes only.
  for (ClothNode& node : f.flag.nodes) node.velocity = glm::vec3(0.0f);
  // Tilt the grid out of its plane so that the normal meets the wind.
  for (size_t k = 0; k < f.flag.nodes.size(); ++k) f.flag.nodes[k].position.z += 0.01f * static_cast<float>(k % 6);
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = 1; c < 6; ++c) {
      const ClothNode n = f.flag.StepClothNode(c, r);
      const bool interior = r > 0 && r < 4 && c < 5;
      EXPECT_EQ(glm::length(n.velocity) > 0.0f, interior) << c << "," << r;
    }
}

TEST_F(MachinesTest, FlagPausedFreezesTheWindButKeepsIntegrating) {
  FlagFixture f;
  f.Build();
  glm::mat4 w(1.0f);
  // A paused frame as the frame bracket publishes it: the timeline's step 0, the wall clock's 0.5.
  const float savedStep = FrameStep, savedDelta = FrameDelta;
  FrameStep = 0.0f;
  FrameDelta = 0.5f;  // ignored while SystemTime is off
  f.flag.delta = 0.0f;
  f.flag.UpdateInstance(w);
  const std::vector<ClothNode> first = f.flag.nodes;
  f.flag.UpdateInstance(w);
  EXPECT_EQ(f.flag.windClock, 0.0f);
  EXPECT_NE(f.flag.nodes[5].position, first[5].position);
  // With SystemTime the wall-clock step drives the wind clock, also while the timeline is paused.
  f.flag.SystemTime = true;
  f.flag.UpdateInstance(w);
  EXPECT_EQ(f.flag.windClock, 0.5f);
  FrameStep = savedStep;
  FrameDelta = savedDelta;
}

TEST_F(MachinesTest, FlagStepZeroHangsStill) {
  FlagFixture f;
  f.flag.FlagStep = 0.0f;
  f.Build();
  glm::mat4 w(1.0f);
  for (int frame = 0; frame < 3; ++frame) f.flag.UpdateInstance(w);
  for (const ClothNode& node : f.flag.nodes) {
    EXPECT_FALSE(std::isnan(node.position.x + node.position.y + node.position.z));
    EXPECT_EQ(node.position, glm::vec3(0.0f, 1.0f, 0.0f));
  }
}

TEST_F(MachinesTest, FlagUnboundSamplerRaisesByItsOwnHeight) {
  FlagFixture f;
  f.Build();
  glm::mat4 w = glm::translate(kIdentity, glm::vec3(1, 2, 3));
  f.flag.UpdateInstance(w);
  EXPECT_EQ(glm::vec3(w[3]), glm::vec3(1, 4, 3));
  EXPECT_NEAR(f.flag.nodes[0].position.y, 5.0f, 1e-5f);  // the pole's top, at 2h + height
}

namespace {

// The sine rounded once from the double one: the float nearest to the true sine, whatever the C
// library's sinf makes of its last bit, at every input where the double result lies clear of a
// halfway point between two floats (any correct double sine is within an ulp or so; closer calls
// are counted, so that the test cannot silently depend on the library after all).
int ambiguousSines = 0;
float RoundedSine(float x) {
  const double d = std::sin(static_cast<double>(x));
  const float f = static_cast<float>(d);
  const float other = std::nextafter(f, d > static_cast<double>(f) ? 2.0f : -2.0f);
  const double halfway = 0.5 * (static_cast<double>(f) + static_cast<double>(other));
  if (std::fabs(d - halfway) <= 8.0 * std::numeric_limits<double>::epsilon() * std::fabs(d)) ++ambiguousSines;
  return f;
}

}  // namespace

TEST_F(MachinesTest, FlagGoldenAfterTwentyFrames) {
  // The hash magnifies its sine 43758 times: one last bit of sinf at one input moves node 9 by
  // several thousandths. The test fixes that sine; the wind direction's cosf and sinf stay the
  // library's, and a last bit in every one of them moves no node by more than 3e-5.
  struct FixedSine {
    float (*saved)(float) = ClothSine;
    FixedSine() { ClothSine = RoundedSine; }
    ~FixedSine() { ClothSine = saved; }
  } fixedSine;
  ambiguousSines = 0;
  // Every force at its default, the wind included.
  FlagFixture f;
  f.Build();
  glm::mat4 w(1.0f);
  f.flag.delta = 1.0f / 60.0f;
  for (int frame = 0; frame < 20; ++frame) f.flag.UpdateInstance(w);
  ASSERT_EQ(ambiguousSines, 0);
  const struct {
    size_t k;
    glm::vec3 p;
  } golden[] = {{9, {0.0160970f, 0.9786944f, 0.0075137f}},
                {15, {0.1266325f, 0.9779707f, 0.0070456f}},
                {26, {0.0332603f, 0.9411494f, 0.0184957f}},
                {31, {0.1242679f, 0.9411671f, 0.0125663f}}};
  for (const auto& g : golden) {
    SCOPED_TRACE(g.k);
    EXPECT_NEAR(f.flag.nodes[g.k].position.x, g.p.x, 2e-4f);
    EXPECT_NEAR(f.flag.nodes[g.k].position.y, g.p.y, 2e-4f);
    EXPECT_NEAR(f.flag.nodes[g.k].position.z, g.p.z, 2e-4f);
  }
  // Re-entry puts the cloth back on the flat grid.
  f.flag.OnItemEnter();
  EXPECT_EQ(f.flag.windClock, 0.0f);
  f.flag.delta = 0.0f;
  f.flag.SimulateCloth(0.0f, w);
  EXPECT_NEAR(f.flag.nodes[0].position.y, 1.0f, 1e-6f);
}

TEST(ClothNoise, StaysInItsRange) {
  for (int i = -200; i < 200; ++i) {
    const float v = ClothNoise(static_cast<float>(i) * 0.37f);
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
  }
  EXPECT_EQ(ClothNoise(2.5f), ClothNoise(2.5f));
}

// ---- our catalogue ----

TEST(ShowMachines, TwoHundredSeedsBuildAndRun) {
  ReleasePartCatalogue();
  SeedManager::DeleteAllForTests();
  DataArchiveScope archiveScope;
  archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  ASSERT_TRUE(GetDataArchive().failure.empty()) << GetDataArchive().failure;
  PartStatus status;
  LoadPartCatalogue(status);
  ASSERT_EQ(PartCatalogue.size(), 30u);
  {
    fxObjExplorer rover(Desc<fxObjExplorer>());
    fxObjTrain train(Desc<fxObjTrain>());
    fxObjFlag flag(Desc<fxObjFlag>());
    rover.Size = train.Size = flag.Size = 1.0f;
    // A rover at the scale of our parts (the defaults' 20-unit wheels leave no room for equipment).
    rover.WheelRadius = 0.5f;
    rover.WheelWidth = 0.2f;
    rover.ChassisWidth = 3.0f;
    rover.ChassisMaxLength = 5.0f;
    rover.ChassisMaxHeight = 2.0f;
    size_t equipment = 0;
    for (uint32_t i = 0; i < 200; ++i) {
      const float seed = static_cast<float>(i) / 200.0f + 0.00137f;
      SCOPED_TRACE(seed);
      for (fxObjBase* object : {static_cast<fxObjBase*>(&rover), static_cast<fxObjBase*>(&train),
                                static_cast<fxObjBase*>(&flag)}) {
        object->Seed = seed;
        object->Regenerate();
        glm::mat4 w = RoverWorld({0, 0, 0}) * object->normalisingMatrix;
        object->UpdateInstance(w);
        object->UpdateInstance(w);
        for (const ObjInstance* instance : object->instances)
          for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) ASSERT_FALSE(std::isnan(instance->placement[c][r]));
      }
      ASSERT_GE(rover.wheels.size(), 4u);
      for (const ObjInstance* instance : rover.instances) equipment += instance->iteration > 1;
      EXPECT_EQ(train.instances.size(), static_cast<size_t>(train.Iterations));
      EXPECT_EQ(flag.instances.size(), 2u);
    }
    EXPECT_GT(equipment, 200u);
    std::printf("[ShowMachines] %.2f rover equipment instances on average\n", static_cast<double>(equipment) / 200.0);
  }
  archiveScope.Leave();
  ReleasePartCatalogue();
}
TEST_F(MachinesTest, FlagDefaultClothStaysBoundedAndMoves) {
  // The show's flag: default physics and wind, normalised to Size 1 and placed off the origin.
  const struct {
    int32_t columns, rows, frames;
  } cases[] = {{8, 4, 2000}, {32, 16, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
    FlagFixture f(c.columns, c.rows);
    f.flag.Size = 1.0f;
    f.flag.Regenerate();
    const glm::mat4 placed = glm::translate(kIdentity, glm::vec3(-1.8f, 0.0f, -6.0f)) * f.flag.normalisingMatrix;
    f.flag.delta = 1.0f / 60.0f;
    const float s = f.flag.FlagStep * f.flag.normalisingScale;
    const size_t count = static_cast<size_t>(c.columns * c.rows);
    float farthest = 0.0f, travelled = 0.0f;
    for (int frame = 0; frame < c.frames; ++frame) {
      const std::vector<ClothNode> before = f.flag.nodes;
      glm::mat4 w = placed;
      f.flag.UpdateInstance(w);
      ASSERT_EQ(f.flag.clothRestarts, 0) << frame;
      ASSERT_EQ(f.flag.nodes.size(), count);
      const glm::vec3 top(w * glm::vec4(0.0f, f.flag.TigeHeight, 0.0f, 1.0f));
      for (int32_t r = 0; r < c.rows; ++r)
        for (int32_t col = 0; col < c.columns; ++col) {
          const size_t k = static_cast<size_t>(r * c.columns + col);
          const glm::vec3 p = f.flag.nodes[k].position;
          ASSERT_TRUE(std::isfinite(p.x + p.y + p.z)) << frame;
          // Neighbours stay about a spacing apart: no tearing, no collapse.
          if (col + 1 < c.columns) {
            const float edge = glm::length(f.flag.nodes[k + 1].position - p) / s;
            ASSERT_GT(edge, 0.5f) << frame << " " << k;
            ASSERT_LT(edge, 1.6f) << frame << " " << k;
          }
          if (frame > 0) travelled += glm::length(p - before[k].position);
          farthest = std::max(farthest, glm::length(p - top) / s);
        }
    }
    // Nothing leaves the cloth's reach from the pole's top, and the cloth does wave.
    EXPECT_LT(farthest, 1.2f * static_cast<float>(c.columns + c.rows));
    EXPECT_GT(travelled / static_cast<float>(count * static_cast<size_t>(c.frames)), 0.01f * s);
  }
}

TEST_F(MachinesTest, FlagStiffnessSplitsTheSubsteps) {
  FlagFixture f;
  const struct {
    float spring, ovlap, bend;
    int32_t split;
  } cases[] = {{400, 1000, 50, 2}, {0, 0, 0, 1}, {-400, -1000, -50, 1}, {100, 0, 0, 1}, {4000, 1000, 50, 5},
               {1e7f, 1000, 50, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spring);
    f.flag.PhysicsSpring = c.spring;
    f.flag.PhysicsOvlap = c.ovlap;
    f.flag.PhysicsBend = c.bend;
    EXPECT_EQ(f.flag.StepSplit(), c.split);
  }
}

TEST_F(MachinesTest, FlagRunawayRestartsFlat) {
  // Far stiffer than even the finest split can follow: the guard restarts the cloth instead of
  // drawing NaN.
  FlagFixture f;
  f.flag.PhysicsSpring = 1e7f;
  f.Build();
  glm::mat4 w(1.0f);
  f.flag.delta = 1.0f / 60.0f;
  for (int frame = 0; frame < 50; ++frame) {
    f.flag.UpdateInstance(w);
    for (const VectorVertex& v : f.flag.clothInstance->vertices) {
      ASSERT_TRUE(std::isfinite(v.position.x + v.position.y + v.position.z)) << frame;
      ASSERT_LT(glm::length(v.position - glm::vec3(0.07f, 0.97f, 0.0f)), 2.0f) << frame;
    }
  }
  EXPECT_GT(f.flag.clothRestarts, 0);
}
