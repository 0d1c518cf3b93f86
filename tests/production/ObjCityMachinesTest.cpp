// The road, the terraformer and the terrarium on a small synthetic catalogue (every part at least
// one unit on each axis, so that ring parts take their sizes exactly): the shapes each build gives
// with its exact seed draws, the per-frame stream, turns, compressions, hinge tilts and the laser
// stroke, the faults they mend, which edits rebuild; then 200 seeds on our catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "core/DataArchive.h"
#include "display/VectorDisplay.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "production/PartCatalogue.h"
#include "production/fxObjBase.h"
#include "production/fxObjRoad.h"
#include "production/fxObjTerraform.h"
#include "production/fxObjTerrarium.h"
#include "MachineBuildFixture.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace {

// A box part of half extents half around centre.
ObjPart* MakeBoxPart(const char* name, int32_t flags, const glm::vec3& centre, const glm::vec3& half) {
  // Passing the catalogue's current size as the index gives the part the slot it will take when
  // the caller pushes it straight after, so in InstallCatalogue each part's index equals its
  // position.
  auto* part = new ObjPart(name, static_cast<int32_t>(PartCatalogue.size()));
  part->flags = flags;
  // Corner i takes its sign on each axis from one bit: bit 0 for x, bit 1 for y, bit 2 for z. For
  // example, i = 5 (binary 101) is the corner at +x, -y, +z. Every point has w = 1.
  for (int i = 0; i < 8; ++i)
    part->points.emplace_back(centre.x + (i & 1 ? 1 : -1) * half.x, centre.y + (i & 2 ? 1 : -1) * half.y,
                              centre.z + (i & 4 ? 1 : -1) * half.z, 1.0f);
  // Six faces of four corner indices, 24 in all. Each face keeps one bit fixed: 0,1,3,2 is the -z
  // face (bit 2 clear), 4,6,7,5 the +z face, and so on for y and x.
  part->quads = {0, 1, 3, 2, 4, 6, 7, 5, 0, 4, 5, 1, 2, 3, 7, 6, 0, 2, 6, 4, 1, 5, 7, 3};
  // Edges and point codes are built only after points and quads are filled, so both see the
  // finished box.
  part->BuildEdges();
  part->BuildPointCodes();
  return part;
}

// Two hulls and two other parts, off-centre so that fitting and ring centring show.
void InstallCatalogue() {
  // The catalogue is emptied first so the four parts get indices 0 to 3 in push order.
  ReleasePartCatalogue();
  // Every half extent is at least 0.5, so every part spans at least one unit on each axis. For
  // example, hull.a is 2 by 3 by 1, centred half a unit off the origin along x.
  PartCatalogue.push_back(MakeBoxPart("hull.a", kPartHull, {0.5f, 0, 0}, {1, 1.5f, 0.5f}));
  PartCatalogue.push_back(MakeBoxPart("pod", 0, {0, 2, 0}, {0.5f, 0.5f, 1.5f}));
  PartCatalogue.push_back(MakeBoxPart("hull.b", kPartHull, {0, 0, -1}, {2, 0.5f, 0.5f}));
  // Only the strut carries kPartCanPitch, and only the two hulls carry kPartHull; the tests below
  // tell parts apart by these flags.
  PartCatalogue.push_back(MakeBoxPart("strut", kPartCanPitch, {1, 1, 1}, {0.5f, 2, 0.5f}));
}

// Copies the float's bit pattern into a word with memcpy rather than a pointer cast. The last test
// uses it to turn seed fractions into seed words.
uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return u;
}

// Build takes the seed and advances it as it draws, so the value returned is the seed as Build
// leaves it. The tests compare it with SeedSteps(seed, n) to count the draws exactly.
uint32_t BuildWith(fxObjBase& object, uint32_t seed, glm::vec3* centre = nullptr) {
  ResetForBuild(object);
  // A sentinel of -7 on every axis, so a build that never writes the centre fails the checks that
  // expect the origin.
  glm::vec3 c(-7.0f);
  EXPECT_TRUE(object.Build(seed, c));
  if (centre) *centre = c;
  return seed;
}

// Keeps build order, so tests that index the result (six pieces per barrier step, bridge[0] the
// first foot) rely on the order the machine creates its instances.
std::vector<const ObjInstance*> OfIteration(const fxObjBase& object, int32_t iteration) {
  std::vector<const ObjInstance*> list;
  for (const ObjInstance* instance : object.instances)
    if (instance->iteration == iteration) list.push_back(instance);
  return list;
}

// Walks all 16 entries of every placement, column by column. Tests call it after degenerate
// inputs, where a 0/0 would leave a NaN.
bool AllFinite(const fxObjBase& object) {
  for (const ObjInstance* instance : object.instances)
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        if (!std::isfinite(instance->placement[c][r])) return false;
  return true;
}

// The distance from the y axis in the xz plane, used as a ring's radius.
float HorizontalDistance(const glm::vec3& p) { return std::sqrt(p.x * p.x + p.z * p.z); }

template <class T>
ClassDesc* DescOf() {
  // The base class descriptor is set up before the derived one; the parameter test below keeps the
  // same order.
  fxObjBase::InitClassDesc();
  return T::InitClassDesc();
}

class CityMachinesTest : public ::testing::Test {
 protected:
  // Each test starts from the four-box catalogue and remembers the global FrameDelta, which the
  // SystemTime cases overwrite.
  void SetUp() override {
    InstallCatalogue();
    savedDelta = FrameDelta;
  }
  void TearDown() override {
    // Restores FrameDelta, then releases the catalogue after the test's machines are gone.
    FrameDelta = savedDelta;
    ReleasePartCatalogue();
  }
  float savedDelta = 0.0f;
};

}  // namespace

// ---- the road ----

TEST_F(CityMachinesTest, RoadDefaultsGiveFiveBarrierStepsAndABridge) {
  fxObjRoad road(DescOf<fxObjRoad>());
  // The road is expected to set whiteTexture at construction, before any build.
  EXPECT_TRUE(road.whiteTexture);
  const uint32_t seed = 12345;
  glm::vec3 centre;
  const uint32_t after = BuildWith(road, seed, &centre);
  EXPECT_EQ(centre, glm::vec3(0.0f));
  // The unused pick, five barrier floats, the bridge's place, three picks with their turns, the
  // keystone's pick and its coin.
  EXPECT_EQ(after, SeedSteps(seed, 15));
  // 30 barrier pieces are five steps of six: two posts and two pairs of rails. The bridge has 7
  // pieces.
  const auto barrier = OfIteration(road, kRoadBarrier);
  const auto bridge = OfIteration(road, kRoadBridge);
  ASSERT_EQ(barrier.size(), 30u);
  ASSERT_EQ(bridge.size(), 7u);
  // The road appends a part of its own, named BarrierBox, after the catalogue parts.
  EXPECT_EQ(road.parts.back()->name, "BarrierBox");

  // The rail heights from the fourth and fifth barrier floats.
  uint32_t state = SeedSteps(seed, 1);
  float r[6];
  for (float& value : r) value = SeedDrawFloat(state);
  // The barrier height these checks use; posts must reach it exactly.
  const float h = 0.5f;
  for (int step = 0; step < 5; ++step) {
    SCOPED_TRACE(step);
    // With road length 10 and spacing 2, the steps stand at z = 10, 8, 6, 4, 2, counting from the
    // far end.
    const float z = 10.0f - 2.0f * static_cast<float>(step);
    // A step's six pieces are consecutive: k = 0 and 1 are the posts, 2 to 5 the rails. Even k
    // sits at x = +2 and odd k at x = -2.
    const ObjInstance* const* six = &barrier[static_cast<size_t>(6 * step)];
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(six[k]->bounds.GetCenter().x, k % 2 == 0 ? 2.0f : -2.0f, 1e-5f);
    // Posts stand on the ground at z, as tall as the barrier.
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(six[k]->bounds.min.y, 0.0f, 1e-5f);
      EXPECT_NEAR(six[k]->bounds.max.y, h, 1e-5f);
      EXPECT_NEAR(six[k]->bounds.GetCenter().z, z, 1e-5f);
    }
    // Rails span the step, the upper one in (H/2, H], the lower one in (0, H/2].
    for (int k = 2; k < 6; ++k) EXPECT_NEAR(six[k]->bounds.GetCenter().z, z - 1.0f, 1e-5f);
    // Upper rail centre = h - r3·h/2, which lies in (h/2, h]. For example, r3 = 0.5 gives 0.5 -
    // 0.125 = 0.375.
    EXPECT_NEAR(six[2]->bounds.GetCenter().y, -(r[3] * h * 0.5f - h), 1e-5f);
    // Lower rail centre = h/2 - r4·h/2. For example, r4 = 0.5 gives 0.25 - 0.125 = 0.125.
    EXPECT_NEAR(six[4]->bounds.GetCenter().y, -(r[4] * h * 0.5f - h * 0.5f), 1e-5f);
  }
  // The bridge at zb = (1 - r5) × "Bridge Modulo": feet, legs, deck halves, keystone.
  const float zb = (1.0f - r[5]) * 10.0f;
  for (const ObjInstance* piece : bridge) EXPECT_NEAR(piece->bounds.GetCenter().z, zb, 1e-4f);
  // bridge[0] and bridge[1] are the feet, at x = ±2.5; the first one is a catalogue hull.
  EXPECT_TRUE(bridge[0]->part->flags & kPartHull);
  EXPECT_NEAR(bridge[0]->bounds.GetCenter().x, 2.5f, 1e-5f);
  EXPECT_NEAR(bridge[1]->bounds.GetCenter().x, -2.5f, 1e-5f);
  // The keystone's centre height: 2·cos(-0.3) ≈ 1.911.
  const float top = std::cos(-0.3f) * 2.0f;
  EXPECT_NEAR(bridge[6]->bounds.GetCenter().y, top, 1e-5f);
  EXPECT_NEAR(bridge[6]->bounds.GetExtent().x, 1.0f, 1e-5f);  // 2m
  // Each deck half starts at the centre and reaches toward its leg.
  const float span = std::sin(-0.3f) * 2.0f + 0.5f + 2.0f;
  EXPECT_NEAR(bridge[4]->bounds.min.x, 0.0f, 1e-4f);
  EXPECT_NEAR(bridge[4]->bounds.max.x, span, 1e-4f);
  EXPECT_NEAR(bridge[5]->bounds.min.x, -span, 1e-4f);
}

TEST_F(CityMachinesTest, RoadRunLengths) {
  fxObjRoad road(DescOf<fxObjRoad>());
  // Each case gives a road length, a barrier spacing and the expected number of barrier pieces.
  const struct {
    float length, spacing;
    size_t barrier;
  } cases[] = {{0.0f, 2.0f, 0}, {-4.0f, 2.0f, 0}, {10.0f, 0.0f, 6 * kRoadMaxBarrierSteps},
               {10.0f, -1.0f, 6 * kRoadMaxBarrierSteps}, {3.0f, 2.0f, 12}};
  // A length of 0 or less gives no barrier. A spacing of 0 or less falls back to
  // kRoadMaxBarrierSteps steps. Length 3 with spacing 2 gives two steps, 12 pieces. In every case
  // the draw count stays at 15, so the number of draws does not depend on the number of steps.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " / " << c.spacing);
    road.RoadLength = c.length;
    road.BarrierLength = c.spacing;
    const uint32_t after = BuildWith(road, 99);
    EXPECT_EQ(after, SeedSteps(99, 15));
    EXPECT_EQ(OfIteration(road, kRoadBarrier).size(), c.barrier);
    EXPECT_EQ(OfIteration(road, kRoadBridge).size(), 7u);
  }
  // An empty catalogue: no unused draw, no bridge parts, but every draw of the bridge is still taken
  // except the picks.
  ReleasePartCatalogue();
  road.RoadLength = 10.0f;
  road.BarrierLength = 2.0f;
  EXPECT_EQ(BuildWith(road, 99), SeedSteps(99, 5 + 1 + 3 + 1));
  EXPECT_EQ(road.instances.size(), 30u);
}

// A positive modulus wraps z into [0, modulus], and 10 mod 10 gives 0. A modulus of 0 or less
// returns z as it is, whatever its sign.
TEST(RoadWrap, ModulusCases) {
  const struct {
    float z, modulus, expected;
  } cases[] = {{3.0f, 10.0f, 3.0f},   {-1.0f, 10.0f, 9.0f},  {12.5f, 10.0f, 2.5f}, {-25.0f, 10.0f, 5.0f},
               {10.0f, 10.0f, 0.0f},  {4.0f, 0.0f, 4.0f},    {4.0f, -3.0f, 4.0f},  {-4.0f, -3.0f, -4.0f},
               {1e30f, 10.0f, -1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.z << " mod " << c.modulus);
    const float wrapped = WrapRoadPosition(c.z, c.modulus);
    // A negative expected value with a positive modulus marks a case where only the range is
    // checked, as with 1e30, where no exact remainder is asserted.
    if (c.expected < 0.0f && c.modulus > 0.0f) {
      EXPECT_GE(wrapped, 0.0f);
      EXPECT_LE(wrapped, c.modulus);
    } else {
      EXPECT_NEAR(wrapped, c.expected, 1e-5f);
    }
  }
  // A NaN or infinite modulus also leaves z unchanged.
  EXPECT_EQ(WrapRoadPosition(4.0f, std::nanf("")), 4.0f);
  EXPECT_EQ(WrapRoadPosition(4.0f, INFINITY), 4.0f);
}

TEST_F(CityMachinesTest, RoadStreamsAndWraps) {
  fxObjRoad road(DescOf<fxObjRoad>());
  BuildWith(road, 4242);
  glm::mat4 world(1.0f);
  // A copy of world, to check that UpdateInstance does not change the matrix it is given.
  const glm::mat4 kept = world;
  std::vector<float> built;
  // The z of each instance's translation column right after the build.
  for (const ObjInstance* instance : road.instances) built.push_back(instance->placement[3].z);

  // SpeedZ 0 leaves every piece in place, modulo the wrap: the far posts at z = "Road Length" are
  // the same place as z = 0 (and a catalogue part is wrapped by its own origin, even at rest).
  road.delta = 0.5f;
  road.UpdateInstance(world);
  EXPECT_EQ(world, kept);
  for (size_t i = 0; i < built.size(); ++i) {
    const float z = road.instances[i]->placement[3].z;
    const float apart = std::fabs(z - built[i]);
    EXPECT_TRUE(apart < 1e-5f || std::fabs(apart - 10.0f) < 1e-5f) << z << " from " << built[i];
  }
  // Puts every piece back at its built z, so the next stage measures from the build.
  for (size_t i = 0; i < built.size(); ++i) road.instances[i]->placement[3].z = built[i];

  // SpeedZ -1 for 2.5 s: every piece 2.5 toward -z, wrapped into [0, its modulus].
  road.SpeedZ = -1.0f;
  road.delta = 2.5f;
  road.UpdateInstance(world);
  int wrapped = 0;
  for (size_t i = 0; i < built.size(); ++i) {
    const float z = road.instances[i]->placement[3].z;
    const float modulus = 10.0f;  // "Road Length" and "Bridge Modulo" alike
    EXPECT_GE(z, 0.0f);
    EXPECT_LE(z, modulus);
    // For example, a piece built at z = 2 moves to -0.5 and must come back at 9.5.
    const float moved = built[i] - 2.5f;
    if (moved < 0.0f) {
      ++wrapped;
      EXPECT_NEAR(z, moved + modulus, 1e-4f);
    } else if (moved > modulus) {
      EXPECT_NEAR(z, moved - modulus, 1e-4f);
    } else {
      EXPECT_NEAR(z, moved, 1e-4f);
    }
  }
  EXPECT_GT(wrapped, 0) << "the nearest posts come back at the far end";

  // Respawn off: the bridge leaves for good while the barriers keep cycling.
  road.RespawnBridge = false;
  road.delta = 40.0f;
  road.UpdateInstance(world);
  for (const ObjInstance* instance : road.instances) {
    if (instance->iteration == kRoadBridge) {
      EXPECT_LT(instance->placement[3].z, -25.0f);
    } else {
      EXPECT_GE(instance->placement[3].z, 0.0f);
      EXPECT_LE(instance->placement[3].z, 10.0f);
    }
  }

  // A modulus of 0 or less streams without wrapping (and without hanging).
  road.RoadLength = 0.0f;
  road.BridgeModulo = -5.0f;
  road.RespawnBridge = true;
  const float before = road.instances.back()->placement[3].z;
  road.delta = 1.0f;
  road.UpdateInstance(world);
  EXPECT_NEAR(road.instances.back()->placement[3].z, before - 1.0f, 1e-4f);

  // SystemTime takes the wall-clock step, also while the item's step is 0.
  road.SystemTime = true;
  road.delta = 0.0f;
  FrameDelta = 0.25f;
  road.UpdateInstance(world);
  EXPECT_NEAR(road.instances.back()->placement[3].z, before - 1.25f, 1e-4f);
}

TEST_F(CityMachinesTest, RoadShapeEditsRebuildTheStreamDoesNot) {
  fxObjRoad road(DescOf<fxObjRoad>());
  // Regenerate builds from the Seed parameter. The same seed gives the same pieces, which is why a
  // rebuild restores built exactly.
  road.Seed = 0.25f;
  road.Regenerate();
  const float built = road.instances[0]->placement[3].z;
  glm::mat4 world(1.0f);
  road.SpeedZ = -1.0f;
  road.delta = 0.5f;
  road.UpdateInstance(world);
  EXPECT_NE(road.instances[0]->placement[3].z, built);
  // Stream-only keys keep the moved placements, so these edits do not rebuild.
  for (const char* key : {"SpeedZ", "Respawn Bridge", "SystemTime", "Thickness"}) {
    road.OnPropertyChanged(road.descriptor->FindParam(key));
    EXPECT_NE(road.instances[0]->placement[3].z, built) << key;
  }
  for (const char* key : {"Barrier Height", "Road Width", "Bridge Modulo", "Seed"}) {
    // Each shape key is preceded by an update that moves the piece. Finding it back at built shows
    // that the edit rebuilt.
    road.UpdateInstance(world);
    road.OnPropertyChanged(road.descriptor->FindParam(key));
    EXPECT_EQ(road.instances[0]->placement[3].z, built) << key << " puts every piece back";
  }
}

// ---- the terraformer ----

namespace {

// The machine is made after the catalogue is installed and destroyed before it is released, so no
// machine outlives the parts its instances point at.
class TerraformTest : public CityMachinesTest {
 protected:
  void SetUp() override {
    CityMachinesTest::SetUp();
    machine = std::make_unique<fxObjTerraform>(DescOf<fxObjTerraform>());
  }
  void TearDown() override {
    machine.reset();
    CityMachinesTest::TearDown();
  }
  std::unique_ptr<fxObjTerraform> machine;
};

}  // namespace

TEST_F(TerraformTest, IterationsOneAndTwo) {
  machine->Iterations = 1;
  glm::vec3 centre;
  uint32_t after = BuildWith(*machine, 777, &centre);
  // One count draw, then three more for the single ring.
  EXPECT_EQ(after, SeedSteps(777, 1 + 3));
  uint32_t state = 777;
  // The leg count is 3 + floor(3·r), from 3 to 5. For example, r = 0.7 gives 3 + 2 = 5.
  const int32_t n = 3 + static_cast<int32_t>(3.0f * SeedDrawFloat(state));
  ASSERT_EQ(machine->instances.size(), static_cast<size_t>(n));
  for (const ObjInstance* leg : machine->instances) {
    EXPECT_EQ(leg->iteration, 0);
    EXPECT_TRUE(leg->part->flags & kPartHull);
    // Legs are hulls spanning y from -1 to 4, centred 0.3 from the axis.
    EXPECT_NEAR(leg->bounds.min.y, -1.0f, 1e-5f);  // from -E ...
    EXPECT_NEAR(leg->bounds.max.y, 4.0f, 1e-5f);   // ... to H + E
    EXPECT_NEAR(HorizontalDistance(leg->bounds.GetCenter()), 0.3f, 1e-5f);
  }
  EXPECT_EQ(centre.y, 0.0f);

  machine->Iterations = 2;
  after = BuildWith(*machine, 777);
  // The second ring repeats the pattern of one count draw and three draws.
  EXPECT_EQ(after, SeedSteps(777, 1 + 3 + 1 + 3));
  const auto arms = OfIteration(*machine, 1);
  ASSERT_EQ(arms.size(), static_cast<size_t>(n));
  ASSERT_EQ(OfIteration(*machine, 0).size(), static_cast<size_t>(n));
  // The first arm ring: from -E up to h1 - E, radius from the first distance range's high end.
  state = SeedSteps(777, 4);
  const float h1 = 1.0f + SeedDrawFloat(state) * 1.5f;
  for (const ObjInstance* arm : arms) {
    EXPECT_NEAR(arm->bounds.min.y, -1.0f, 1e-5f);
    EXPECT_NEAR(arm->bounds.max.y, h1 - 1.0f, 1e-5f);
    EXPECT_NEAR(HorizontalDistance(arm->bounds.GetCenter()), 1.0f, 1e-5f);
  }
}

TEST_F(TerraformTest, RingsStackAndTheLastUsesTheFinalRanges) {
  machine->Iterations = 5;
  // Degenerate final ranges: the last ring's shape does not depend on its draws.
  machine->ArmRadiusRangef = glm::vec2(0.3f, 0.3f);
  machine->ArmDistanceRangef = glm::vec2(0.7f, 0.7f);
  machine->ArmHeightRangef = glm::vec2(0.5f, 0.5f);
  const uint32_t after = BuildWith(*machine, 31337);
  // 29 draws: 8 for the legs and the first ring, then 4 + 3 for each of the three rings above.
  EXPECT_EQ(after, SeedSteps(31337, 8 + 3 * (4 + 3)));
  float base = 0.0f;
  for (const ObjInstance* arm : OfIteration(*machine, 1)) base = std::max(base, arm->bounds.max.y);
  // 3 is the default Chassis Height, which the parameter test asserts. Whatever the first ring
  // leaves of it is shared by the rings above.
  float remaining = 3.0f - base;
  for (int32_t i = 2; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const auto ring = OfIteration(*machine, i);
    ASSERT_GE(ring.size(), 3u);
    ASSERT_LE(ring.size(), 8u);
    const float bottom = ring[0]->bounds.min.y, height = ring[0]->bounds.GetExtent().y;
    EXPECT_NEAR(bottom, base, 1e-4f) << "each ring sits on the one below";
    if (i == 4) {
      // The last ring takes the fixed fraction 0.5 of what is left. For example, if 1.2 remains,
      // its height is 0.6.
      EXPECT_NEAR(height, 0.5f * remaining, 1e-4f);
      EXPECT_NEAR(HorizontalDistance(ring[0]->bounds.GetCenter()), 0.7f, 1e-5f);
      EXPECT_NEAR(ring[0]->bounds.GetExtent().x, 0.3f, 1e-5f);  // the first part of a ring is not turned
      EXPECT_NEAR(ring[0]->bounds.GetExtent().z, 0.3f, 1e-5f);
    }
    remaining -= height;
    base += height;
  }
}

TEST_F(TerraformTest, LegCompressionAndTurns) {
  machine->Iterations = 3;
  BuildWith(*machine, 5);
  // Rotation 0, so these updates only compress the legs.
  machine->ChassisRotation = 0.0f;
  glm::mat4 world(1.0f);
  const struct {
    float compression, distance, factor;
  } cases[] = {{1.0f, 0.5f, 0.5f}, {-1.0f, 0.5f, 2.0f}, {0.0f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.75f},
               // The fraction 1 leaves no radius at full compression, and no stretch to divide by.
               {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.compression << " of " << c.distance);
    machine->ChassisCompression = c.compression;
    machine->ChassisCompressionDistance = c.distance;
    machine->UpdateInstance(world);
    ASSERT_TRUE(AllFinite(*machine));
    for (const ObjInstance* leg : OfIteration(*machine, 0))
      EXPECT_NEAR(HorizontalDistance(leg->placement[3]), HorizontalDistance(leg->basePlacement[3]) * c.factor, 1e-5f);
  }

  // Turns accumulate: two frames of 1 s at -0.2 rad/s turn the legs by -0.4 about y; the first arm
  // ring never turns; ring i turns (i - 1) times as fast as ring 2.
  machine->ChassisCompression = 0.0f;
  // The rebuild that follows starts the turns from zero, with compression off.
  machine->ChassisRotation = -0.2f;
  machine->ArmRotation = 0.5f;
  BuildWith(*machine, 5);
  machine->delta = 1.0f;
  machine->UpdateInstance(world);
  machine->UpdateInstance(world);
  for (const ObjInstance* instance : machine->instances) {
    SCOPED_TRACE(instance->iteration);
    // Legs turn by -0.2 × 2 s = -0.4 and ring 2 by 0.5 × 2 s = 1.0. With three iterations there is
    // no ring 3.
    const float angle = instance->iteration == 0 ? -0.4f : (instance->iteration == 1 ? 0.0f : 1.0f);
    const glm::mat4 expected = glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0, 1, 0)) * instance->basePlacement;
    // Only rows 0 to 2 are compared, which covers the axes and the xyz of the translation.
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 3; ++row) EXPECT_NEAR(instance->placement[col][row], expected[col][row], 1e-4f);
  }
  // A paused item (step 0, SystemTime off) turns nothing; SystemTime takes the wall-clock step.
  const glm::mat4 held = machine->instances[0]->placement;
  machine->delta = 0.0f;
  FrameDelta = 0.5f;
  machine->UpdateInstance(world);
  // With delta 0 and SystemTime off, the FrameDelta of 0.5 is ignored.
  EXPECT_EQ(machine->instances[0]->placement, held);
  machine->SystemTime = true;
  machine->UpdateInstance(world);
  EXPECT_NE(machine->instances[0]->placement, held);

  // Legs on the axis stay there, without 0/0.
  machine->ChassisDistance = 0.0f;
  machine->ChassisCompression = 1.0f;
  BuildWith(*machine, 5);
  machine->UpdateInstance(world);
  EXPECT_TRUE(AllFinite(*machine));
}

TEST_F(TerraformTest, ArmCompressionFromTheBuiltPlacement) {
  machine->Iterations = 3;
  machine->ArmRotation = 0.0f;
  BuildWith(*machine, 8);
  const auto ring = OfIteration(*machine, 2);
  ASSERT_FALSE(ring.empty());
  glm::mat4 world(1.0f);
  // The built placement of one ring-2 arm; every case is measured against it.
  const glm::mat4 b = ring[0]->basePlacement;
  const struct {
    float compression, scale, height, columnFactor, yFactor;
  } cases[] = {{1.0f, 0.5f, 0.5f, 0.5f, 0.5f},
               {-1.0f, 0.5f, 0.25f, 2.0f, 1.0f / 0.75f},
               {0.0f, 0.5f, 0.5f, 1.0f, 1.0f},
               {-1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};  // nothing left to stretch from: unchanged
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.compression << " " << c.scale << " " << c.height);
    machine->ArmCompression = c.compression;
    machine->ArmCompressionScale = c.scale;
    machine->ArmCompressionHeight = c.height;
    // Twice: the compression never accumulates.
    machine->UpdateInstance(world);
    machine->UpdateInstance(world);
    ASSERT_TRUE(AllFinite(*machine));
    const glm::mat4& m = ring[0]->placement;
    for (int row = 0; row < 4; ++row) EXPECT_NEAR(m[2][row], b[2][row] * c.columnFactor, 1e-5f);
    EXPECT_NEAR(m[3].y, b[3].y * c.yFactor, 1e-5f);
    // The first column is never touched.
    EXPECT_EQ(m[0], b[0]);
  }
  // A ring of height 0 keeps its (empty) column rather than take 0/0.
  machine->ArmHeightRangei = machine->ArmHeightRangef = glm::vec2(0.0f);
  machine->ArmCompression = 1.0f;
  BuildWith(*machine, 8);
  machine->UpdateInstance(world);
  EXPECT_TRUE(AllFinite(*machine));
}

TEST_F(TerraformTest, LaserStroke) {
  RenderBuffer buffer;
  // The display is owned by the buffer, while layer keeps a reference for reading the emitted
  // lines.
  auto owned = std::make_unique<VectorDisplay>();
  VectorDisplay& layer = *owned;
  buffer.displays[kDisplayVector] = std::move(owned);
  RenderBuffer* const savedCurrent = RenderBuffer::Current;
  // The laser draws into RenderBuffer::Current, so the test buffer is installed here and restored
  // at the end.
  RenderBuffer::Current = &buffer;

  machine->Iterations = 2;
  // Size 3 makes the normalising matrix differ from the identity, so the test can show the laser
  // ignores it.
  machine->Size = 3.0f;
  machine->Regenerate();
  ASSERT_NE(machine->normalisingMatrix, glm::mat4(1.0f));
  machine->Transform.translation = glm::vec3(1, 2, 3);
  machine->TransformLocal.translation = glm::vec3(0.5f, 0, 0);
  machine->UpdateWorldTransform();
  glm::mat4 world = machine->worldTransform.matrix * machine->normalisingMatrix;

  // A height of 0 or less emits no lines.
  for (float height : {0.0f, -2.0f}) {
    machine->LaserHeight = height;
    machine->UpdateInstance(world);
    EXPECT_EQ(layer.lines.count, 0) << height;
  }
  machine->LaserHeight = 4.0f;
  machine->LaserThickness = 2.5f;
  machine->LaserOffset = glm::vec3(0, -1, 0);
  machine->LaserColorBase = glm::vec4(1, 0.5f, 0, 1);
  machine->LaserColorTop = glm::vec4(0, 0, 1, 0.25f);
  machine->UpdateInstance(world);
  // Four vertices, of which data[1] is the foot and data[2] is the top.
  ASSERT_EQ(layer.lines.count, 4);
  const VectorVertex& foot = layer.lines.data[1];
  const VectorVertex& top = layer.lines.data[2];
  // Transform × TransformLocal alone: the normalising matrix plays no part.
  EXPECT_EQ(foot.position, glm::vec3(1.5f, 1, 3));
  EXPECT_EQ(top.position, glm::vec3(1.5f, 5, 3));
  EXPECT_EQ(foot.color, glm::vec3(1, 0.5f, 0));
  EXPECT_EQ(top.color, glm::vec3(0, 0, 1));
  EXPECT_EQ(foot.width, 2.5f);
  EXPECT_EQ(top.width, 2.5f);
  EXPECT_EQ(static_cast<uint32_t>(foot.flags), 0u);
  // The flags are (65535 - floor(alpha·65535)) << 16. For alpha 0.25: 0.25 × 65535 = 16383.75, so
  // 16383 is used. Alpha 1 gives 0.
  EXPECT_EQ(static_cast<uint32_t>(top.flags), (65535u - 16383u) << 16);

  // Alphas from a file outside [0, 1] are clamped, never a negative shift.
  const struct {
    float alpha;
    uint32_t flags;
  } alphas[] = {{1.5f, 0u}, {-0.5f, 0xFFFF0000u}, {0.0f, 0xFFFF0000u}, {1.0f, 0u}, {std::nanf(""), 0xFFFF0000u}};
  for (const auto& a : alphas) EXPECT_EQ(static_cast<uint32_t>(TerraformLaserFlags(a.alpha)), a.flags) << a.alpha;

  RenderBuffer::Current = savedCurrent;
}

TEST_F(TerraformTest, OnlySeedIterationsAndSizeRebuild) {
  machine->Seed = 0.4f;
  machine->Regenerate();
  glm::mat4 world(1.0f);
  machine->delta = 1.0f;
  // One second at the default Chassis Rotation turns the first leg away from its base.
  machine->UpdateInstance(world);
  const glm::mat4 turned = machine->instances[0]->placement;
  ASSERT_NE(turned, machine->instances[0]->basePlacement);
  // These are shape, laser and turn keys, yet none of them rebuilds: the turned placement
  // survives.
  for (const char* key : {"Chassis Height", "Arm RadiusRangei", "Laser Height", "Chassis Rotation"}) {
    machine->OnPropertyChanged(machine->descriptor->FindParam(key));
    EXPECT_EQ(machine->instances[0]->placement, turned) << key;
  }
  // Iterations rebuilds, which brings placement back to basePlacement.
  machine->OnPropertyChanged(machine->descriptor->FindParam("Iterations"));
  EXPECT_EQ(machine->instances[0]->placement, machine->instances[0]->basePlacement);
}

// ---- the terrarium ----

namespace {

// The same ordering as TerraformTest: the terrarium is made after the catalogue and freed before
// it.
class TerrariumTest : public CityMachinesTest {
 protected:
  void SetUp() override {
    CityMachinesTest::SetUp();
    machine = std::make_unique<fxObjTerrarium>(DescOf<fxObjTerrarium>());
  }
  void TearDown() override {
    machine.reset();
    CityMachinesTest::TearDown();
  }
  std::unique_ptr<fxObjTerrarium> machine;
};

}  // namespace

TEST_F(TerrariumTest, OnePerRingWithTheFeetHalfATurnAway) {
  // One pillar gives one per ring: chassis, plateau, one foot, one arm and one pillar, in
  // iterations 0 to 4.
  machine->PillarCount = 1;
  glm::vec3 centre;
  const uint32_t after = BuildWith(*machine, 2024, &centre);
  // 10 draws: one for the feet tilt, then three in each of three groups.
  EXPECT_EQ(after, SeedSteps(2024, 1 + 3 * 3));
  EXPECT_EQ(centre, glm::vec3(0.0f));
  ASSERT_EQ(machine->instances.size(), 5u);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(machine->instances[static_cast<size_t>(i)]->iteration, i);
  EXPECT_EQ(machine->instances[0]->part->name, "Chassis");
  EXPECT_EQ(machine->instances[1]->part->name, "Plateau");
  EXPECT_TRUE(machine->instances[2]->part->flags & kPartHull);
  // Arm and pillar at +z (phase 0), the foot half a turn away at -z on the column's rim.
  EXPECT_NEAR(machine->instances[3]->bounds.GetCenter().z, 1.0f, 1e-5f);
  EXPECT_NEAR(machine->instances[4]->bounds.GetCenter().z, 1.0f, 1e-5f);
  EXPECT_NEAR(machine->instances[2]->bounds.GetCenter().z, -0.2f, 1e-5f);
  EXPECT_NEAR(machine->instances[2]->bounds.GetCenter().x, 0.0f, 1e-5f);
  // The feet tilt is uniform in [-ObjOrient, ObjOrient).
  uint32_t state = 2024;
  // For example, r = 0.75 gives a tilt of 0.15 - 0.1 = 0.05.
  EXPECT_FLOAT_EQ(machine->feetTilt, 0.1f * 2.0f * SeedDrawFloat(state) - 0.1f);
}

TEST_F(TerrariumTest, ChassisPillarLiftsEverythingButTheColumnFoot) {
  BuildWith(*machine, 61);
  std::vector<glm::vec3> low;
  for (const ObjInstance* instance : machine->instances) low.push_back(instance->bounds.GetCenter());
  // By default the chassis starts on the ground and the plateau's top is at 0.2.
  EXPECT_NEAR(machine->instances[0]->bounds.min.y, 0.0f, 1e-6f);
  EXPECT_NEAR(machine->instances[1]->bounds.max.y, 0.2f, 1e-6f);
  // The pillar value raises the chassis to 0.5 to 0.6 and stretches the column to reach 0.7, while
  // every instance from index 2 on rises by 0.5.
  machine->ChassisPillar = 0.5f;
  BuildWith(*machine, 61);
  ASSERT_EQ(machine->instances.size(), low.size());
  EXPECT_NEAR(machine->instances[0]->bounds.min.y, 0.5f, 1e-6f);
  EXPECT_NEAR(machine->instances[0]->bounds.max.y, 0.6f, 1e-6f);
  EXPECT_NEAR(machine->instances[1]->bounds.min.y, 0.0f, 1e-6f) << "the column always starts on the ground";
  EXPECT_NEAR(machine->instances[1]->bounds.max.y, 0.7f, 1e-6f);
  for (size_t i = 2; i < low.size(); ++i)
    EXPECT_NEAR(machine->instances[i]->bounds.GetCenter().y, low[i].y + 0.5f, 1e-5f) << i;
}

TEST_F(TerrariumTest, OrientRatiosTiltAboutTheHinges) {
  // A nonzero plateau orientation makes the random feet tilt nonzero, and a pillar orientation
  // gives the pillar hinge something to undo.
  machine->PlateauObjOrient = 0.4f;
  machine->PillarOrient = 0.3f;
  BuildWith(*machine, 90210);
  ASSERT_NE(machine->feetTilt, 0.0f);
  glm::mat4 world(1.0f);
  // Ratios 1: every placement is its built one.
  machine->UpdateInstance(world);
  for (const ObjInstance* instance : machine->instances) EXPECT_EQ(instance->placement, instance->basePlacement);

  // Feet ratio 0 takes the random tilt back: the feet face as a build without it would have them.
  machine->OrientRatioFeet = 0.0f;
  machine->OrientRatioPillar = 0.0f;
  machine->UpdateInstance(world);
  machine->UpdateInstance(world);  // recomputed, not accumulated
  // A second terrarium built from the same seed with the plateau orientation at 0 shows what
  // untilted feet look like.
  fxObjTerrarium level(DescOf<fxObjTerrarium>());
  level.PlateauObjOrient = 0.0f;
  level.PillarOrient = 0.3f;
  BuildWith(level, 90210);
  ASSERT_EQ(level.instances.size(), machine->instances.size());
  for (size_t i = 0; i < machine->instances.size(); ++i) {
    const ObjInstance& a = *machine->instances[i];
    if (a.iteration != kTerrariumFeet) continue;
    for (int col = 0; col < 3; ++col) {
      // Only directions are compared, so scale on the axes does not matter.
      const glm::vec3 got = glm::normalize(glm::vec3(a.placement[col]));
      const glm::vec3 want = glm::normalize(glm::vec3(level.instances[i]->basePlacement[col]));
      EXPECT_NEAR(glm::dot(got, want), 1.0f, 1e-4f) << i << " column " << col;
    }
    // The hinge, at ObjSize z / 2 along the third axis, stays where it was.
    const glm::mat4& b = a.basePlacement;
    // The hinge lies 0.05 along the normalised third axis, half of a 0.1 depth. It is expressed in
    // the base frame and must map to the same point under the new placement.
    const glm::vec3 hinge = glm::vec3(b[3]) + glm::normalize(glm::vec3(b[2])) * 0.05f;
    const glm::vec3 local = glm::vec3(glm::inverse(b) * glm::vec4(hinge, 1.0f));
    EXPECT_NEAR(glm::distance(glm::vec3(a.placement * glm::vec4(local, 1.0f)), hinge), 0.0f, 1e-5f);
  }
  // Pillar ratio 0 turns each pillar a further Pillar Orient about its first axis.
  for (const ObjInstance* pillar : OfIteration(*machine, kTerrariumPillars)) {
    const glm::vec3 before = glm::normalize(glm::vec3(pillar->basePlacement[1]));
    const glm::vec3 after = glm::normalize(glm::vec3(pillar->placement[1]));
    // The second axis turns by 0.3, while the first axis keeps its length and direction, so that
    // axis is the hinge.
    EXPECT_NEAR(std::acos(std::clamp(glm::dot(before, after), -1.0f, 1.0f)), 0.3f, 1e-3f);
    EXPECT_NEAR(glm::dot(glm::vec3(pillar->placement[0]), glm::vec3(pillar->basePlacement[0])),
                glm::dot(glm::vec3(pillar->basePlacement[0]), glm::vec3(pillar->basePlacement[0])), 1e-5f);
  }
  // Arms, body and column never move.
  for (int32_t it : {kTerrariumBody, kTerrariumColumn, kTerrariumArms})
    for (const ObjInstance* instance : OfIteration(*machine, it)) EXPECT_EQ(instance->placement, instance->basePlacement);
}

TEST_F(TerrariumTest, AZeroSizeComponentSkipsTheTilt) {
  machine->OrientRatioFeet = 0.0f;
  machine->OrientRatioPillar = 0.0f;
  glm::mat4 world(1.0f);
  // Each axis is zeroed in turn, so that no zero-length axis can be normalised into NaN.
  for (const glm::vec3 size : {glm::vec3(0, 0.1f, 0.1f), glm::vec3(0.1f, 0, 0.1f), glm::vec3(0.1f, 0.1f, 0)}) {
    SCOPED_TRACE(testing::Message() << size.x << " " << size.y << " " << size.z);
    machine->PlateauObjSize = size;
    machine->PillarSize = size;
    BuildWith(*machine, 3);
    machine->UpdateInstance(world);
    EXPECT_TRUE(AllFinite(*machine));
  }
}

TEST_F(TerrariumTest, ShapeEditsRebuildRatiosDoNot) {
  machine->Seed = 0.61f;
  machine->Regenerate();
  const size_t count = machine->instances.size();
  // PillarCount is changed without a rebuild, so any key that rebuilds would change the count.
  machine->PillarCount = 2;
  for (const char* key : {"OrientRatio Feet", "OrientRatio Pillar", "SystemTime", "Thickness"}) {
    machine->OnPropertyChanged(machine->descriptor->FindParam(key));
    EXPECT_EQ(machine->instances.size(), count) << key;
  }
  machine->OnPropertyChanged(machine->descriptor->FindParam("Pillar Count"));
  // Pillar Count rebuilds: 2 + 3 × 2 = 8 instances, for the chassis, the plateau, and one foot,
  // arm and pillar per ring.
  EXPECT_EQ(machine->instances.size(), 2u + 3u * 2u);
  for (const char* key : {"Chassis Lod", "Plateau ObjSize", "Arm Orient"}) {
    // Each shape key rebuilds at 3 pillars and then again at 2, so the next key starts from a
    // known count.
    machine->PillarCount = 3;
    machine->OnPropertyChanged(machine->descriptor->FindParam(key));
    EXPECT_EQ(machine->instances.size(), 2u + 3u * 3u) << key;
    machine->PillarCount = 2;
    machine->OnPropertyChanged(machine->descriptor->FindParam(key));
  }
}

// ---- parameters ----

TEST(CityMachineParams, KeysDefaultsAndRanges) {
  fxObjBase::InitClassDesc();
  struct Case {
    ClassDesc* desc;
    const char* key;
    float min, max;
  };
  // Each case names a descriptor, a key and its editor range.
  const Case cases[] = {
      {fxObjRoad::InitClassDesc(), "Barrier Height", 0, 2},    {fxObjRoad::InitClassDesc(), "Bridge Orient", -1, 1},
      {fxObjTerraform::InitClassDesc(), "Chassis Height", 0, 2}, {fxObjTerraform::InitClassDesc(), "Arm Rotation", -1, 1},
      {fxObjTerrarium::InitClassDesc(), "Chassis RadiusDown", 0, 1},
      {fxObjTerrarium::InitClassDesc(), "Pillar Orient", -1, 1}};
  for (const Case& c : cases) {
    const ParamDesc* param = c.desc->FindParam(c.key);
    ASSERT_NE(param, nullptr) << c.key;
    ASSERT_TRUE(param->range) << c.key;
    EXPECT_EQ(param->range->min, c.min) << c.key;
    EXPECT_EQ(param->range->max, c.max) << c.key;
  }
  for (ClassDesc* desc : {fxObjRoad::InitClassDesc(), fxObjTerraform::InitClassDesc(), fxObjTerrarium::InitClassDesc()}) {
    // The three machines share one colour and an empty category.
    EXPECT_EQ(desc->color, 0xff1c3b5au);
    EXPECT_TRUE(desc->category.empty());
  }
  // Defaults outside their editor ranges are kept.
  fxObjTerraform terraform(fxObjTerraform::InitClassDesc());
  // Chassis Height defaults to 3, above its range of [0, 2], and Chassis RadiusDown to 1.1, above
  // [0, 1]; the defaults are not clamped.
  EXPECT_EQ(terraform.ChassisHeight, 3.0f);
  fxObjTerrarium terrarium(fxObjTerrarium::InitClassDesc());
  EXPECT_EQ(terrarium.ChassisRadiusDown, 1.1f);
  EXPECT_EQ(fxObjTerrarium::InitClassDesc()->FindParam("Pillar Count")->range->maxInt, 8);
  // Declared once however often the declaration runs.
  const size_t n = fxObjRoad::InitClassDesc()->params.size();
  EXPECT_EQ(fxObjRoad::InitClassDesc()->params.size(), n);
}

// ---- our catalogue ----

TEST(ShowCityMachines, TwoHundredSeedsBuildAndTerminate) {
  ReleasePartCatalogue();
  SeedManager::DeleteAllForTests();
  DataArchiveScope archiveScope;
  // Loads the real archive; its catalogue must hold 30 parts.
  archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  ASSERT_TRUE(GetDataArchive().failure.empty()) << GetDataArchive().failure;
  PartStatus status;
  LoadPartCatalogue(status);
  ASSERT_EQ(PartCatalogue.size(), 30u);
  {
    fxObjRoad road(DescOf<fxObjRoad>());
    fxObjTerraform terraform(DescOf<fxObjTerraform>());
    fxObjTerrarium terrarium(DescOf<fxObjTerrarium>());
    road.SpeedZ = -3.0f;
    road.delta = 0.7f;
    terraform.delta = 0.1f;
    terraform.ChassisCompression = 0.5f;
    terraform.ArmCompression = -0.5f;
    terrarium.OrientRatioFeet = terrarium.OrientRatioPillar = 0.3f;
    glm::mat4 world(1.0f);
    size_t rings = 0;
    for (uint32_t i = 0; i < 200; ++i) {
      // Seeds are i/200 + 0.00137, used by their bit patterns.
      const float seed = static_cast<float>(i) / 200.0f + 0.00137f;
      SCOPED_TRACE(testing::Message() << "seed " << seed);
      BuildWith(road, Bits(seed));
      // The road always gives 30 barrier pieces and 7 bridge pieces.
      ASSERT_EQ(road.instances.size(), 37u);
      // Iterations cycle through 2 to 10. At least 3 legs and 3 arms give the minimum of 6.
      terraform.Iterations = 2 + static_cast<int32_t>(i % 9);
      BuildWith(terraform, Bits(seed));
      ASSERT_GE(terraform.instances.size(), 6u) << "legs and the first arm ring of hulls";
      rings += terraform.instances.size();
      BuildWith(terrarium, Bits(seed));
      // 2 + 3 × 5 = 17 instances with the default pillar count.
      ASSERT_EQ(terrarium.instances.size(), 2u + 3u * 5u);
      for (int frame = 0; frame < 3; ++frame) {
        road.UpdateInstance(world);
        terraform.UpdateInstance(world);
        terrarium.UpdateInstance(world);
      }
      for (const fxObjBase* object : {static_cast<fxObjBase*>(&road), static_cast<fxObjBase*>(&terraform),
                                      static_cast<fxObjBase*>(&terrarium)}) {
        EXPECT_TRUE(AllFinite(*object));
        // Three frames of streaming, compression and tilt must keep every placement finite and the
        // bounds within 60 units.
        EXPECT_LT(glm::length(object->GetBounds().GetExtent()), 60.0f);
      }
    }
    std::printf("[ShowCityMachines] terraformer: %.1f instances on average\n", static_cast<double>(rings) / 200.0);
  }
  archiveScope.Leave();
  ReleasePartCatalogue();
}
