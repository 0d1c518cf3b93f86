// The geometry builders, the spaceship and the satellite on a small synthetic catalogue: mesh counts,
// the catalogue pick, fitted, ring and attached placements, the ship's growth, orientation and
// "Var_Ship", the satellite's arms; golden files pin every seed draw; then our catalogue's 30 parts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "GoldenFile.h"
#include "core/DataArchive.h"
#include "model/ExpressionDriver.h"
#include "model/KeyFrameDriver.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "model/Variable.h"
#include "production/PartCatalogue.h"
#include "production/fxObjBase.h"
#include "production/fxObjSatellite.h"
#include "production/fxObjSpaceship.h"
#include "MachineBuildFixture.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace {

// A connector to be made on a synthetic part. The direction may have any length, since MakePart
// normalises it, and kind stays 0 unless a special connector such as a light or reactor is wanted.
struct ConnectorDesc {
  const char* name;
  glm::vec3 position;
  glm::vec3 direction;
  uint32_t kind = 0;
};

// A box part of half extents half around centre, with connectors.
ObjPart* MakePart(const char* name, int32_t flags, const glm::vec3& centre, const glm::vec3& half,
                  const std::vector<ConnectorDesc>& connectors) {
  // The part takes the catalogue's current size as its index, which is the slot it lands in when
  // the caller pushes it straight after; MakePart never pushes the part itself.
  auto* part = new ObjPart(name, static_cast<int32_t>(PartCatalogue.size()));
  part->flags = flags;
  // Each corner's signs come from the bits of i: bit 0 picks the x sign, bit 1 the y sign, bit 2
  // the z sign. So i = 5 (binary 101) is (+x, -y, +z), and corner 0 is the all-negative one.
  for (int i = 0; i < 8; ++i)
    part->points.emplace_back(centre.x + (i & 1 ? 1 : -1) * half.x, centre.y + (i & 2 ? 1 : -1) * half.y,
                              centre.z + (i & 4 ? 1 : -1) * half.z, 1.0f);
  // Six faces of four corner indices each, 24 in all, using the bit layout above: 0, 1, 3, 2 are
  // the four corners with negative z, so they form the bottom face.
  part->quads = {0, 1, 3, 2, 4, 6, 7, 5, 0, 4, 5, 1, 2, 3, 7, 6, 0, 2, 6, 4, 1, 5, 7, 3};
  part->BuildEdges();
  part->BuildPointCodes();
  for (const ConnectorDesc& c : connectors) {
    // The frame is built from the unit direction, then its scale is stripped. ConnectorFrame
    // leaves its axes unnormalised, as the ConnectorFrame test shows.
    const glm::mat4 frame = RemoveMatrixScale(ConnectorFrame(glm::normalize(c.direction), c.position));
    part->AddConnector(c.name, frame, c.kind);
  }
  return part;
}

// The unit axes used as connector directions in the synthetic parts.
const glm::vec3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// Six parts that exercise every rule: two hulls, a rolling wing leaf, an engine with a reactor (kept
// level), a leaf turret and a pitching strut.
void InstallSyntheticCatalogue() {
  // Starting from an empty catalogue makes indices 0 to 5 follow the push order.
  // PickCatalogPartSteps relies on this, with the hulls at 0 and 5.
  ReleasePartCatalogue();
  // hull.a has a connector on each of its six faces, with Keel the only one pointing down. It is a
  // hull that may also pitch.
  PartCatalogue.push_back(MakePart("hull.a", kPartHull | kPartCanPitch, {0, 0, 0}, {1, 1.5f, 0.5f},
                                   {{"Port", {-1, 0, 0}, -kX},
                                    {"Starboard", {1, 0, 0}, kX},
                                    {"Fore", {0, -1.5f, 0}, -kY},
                                    {"Aft", {0, 1.5f, 0}, kY},
                                    {"Top", {0, 0, 0.5f}, kZ},
                                    {"Keel", {0, 0, -0.5f}, -kZ}}));
  // The wing runs from x = 0 to 2.4. Root sits at its inner end facing -x, so the wing grows
  // outward from whatever it joins. Tip is a light connector.
  PartCatalogue.push_back(MakePart("wing", kPartLeaf | kPartCanRoll, {1.2f, 0, 0}, {1.2f, 0.6f, 0.05f},
                                   {{"Root", {0, 0, 0}, -kX}, {"Tip", {2.4f, 0, 0}, kX, kConnectorLight}}));
  // The engine's fourth connector is its reactor. OpenConnectorsSkipReactorsAndLights expects
  // AddOpenConnector to drop it.
  PartCatalogue.push_back(MakePart("engine", kPartHasReactor, {0, 0, 0}, {0.5f, 1, 0.5f},
                                   {{"Fore", {0, -1, 0}, -kY},
                                    {"Top", {0, 0, 0.5f}, kZ},
                                    {"Side", {0.5f, 0, 0}, kX},
                                    {"Reactor", {0, 1, 0}, kY, kConnectorReactor}}));
  // The turret's only connector is at its base facing down, so it can only sit on an upward
  // connector.
  PartCatalogue.push_back(
      MakePart("turret", kPartLeaf, {0, 0, 0.2f}, {0.3f, 0.3f, 0.2f}, {{"Mount", {0, 0, 0}, -kZ}}));
  // The strut runs from x = 0 to 2, with connectors at both ends and one underneath.
  PartCatalogue.push_back(MakePart("strut", kPartCanPitch, {1, 0, 0}, {1, 0.2f, 0.2f},
                                   {{"Root", {0, 0, 0}, -kX}, {"End", {2, 0, 0}, kX}, {"Under", {1, 0, -0.2f}, -kZ}}));
  // The second hull has no keel, so all five of its connectors face sideways, forward, aft or up.
  PartCatalogue.push_back(MakePart("hull.b", kPartHull, {0, 0, 0}, {0.8f, 2, 0.6f},
                                   {{"Fore", {0, -2, 0}, -kY},
                                    {"Aft", {0, 2, 0}, kY},
                                    {"Port", {-0.8f, 0, 0}, -kX},
                                    {"Starboard", {0.8f, 0, 0}, kX},
                                    {"Top", {0, 0, 0.6f}, kZ}}));
}

// The float's bit pattern becomes the seed state. memcpy does this without breaking strict
// aliasing.
uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return u;
}

// A value rounded to a thousandth, without a negative zero: the same text on every machine.
std::string Rounded(float v) {
  // The value is scaled to thousandths in double and rounded. The sign is printed only when the
  // rounded integer is negative, so -0.0004 gives r = 0 and prints "0.000", while -1.2346 gives r
  // = -1235 and prints "-1.235". The %03ld pads, so 0.05 prints "0.050".
  long r = std::lround(static_cast<double>(v) * 1000.0);
  char text[32];
  std::snprintf(text, sizeof text, "%s%ld.%03ld", r < 0 ? "-" : "", std::labs(r) / 1000, std::labs(r) % 1000);
  return text;
}

// Writes one line per instance: part name, iteration, parent part and connector, own connector,
// then twelve placement numbers. These are the first three rows of each of the four columns,
// leaving out the homogeneous row. A dash stands in for a null part or parent.
std::string Describe(const fxObjBase& object) {
  std::ostringstream out;
  for (const ObjInstance* instance : object.instances) {
    out << "  " << (instance->part ? instance->part->name : "-") << " it " << instance->iteration << " parent "
        << (instance->parentPart ? instance->parentPart->name : "-") << ":" << instance->parentConnector << " own "
        << instance->ownConnector << " |";
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 3; ++r) out << ' ' << Rounded(instance->placement[c][r]);
    out << '\n';
  }
  return out.str();
}

// Build advances the seed it is given. The returned value is the state after the build, which
// tests compare with SeedSteps counts to pin how many draws a build makes.
uint32_t BuildWith(fxObjBase& object, uint32_t seed, glm::vec3* centre = nullptr) {
  ResetForBuild(object);
  glm::vec3 c(0.0f);
  object.Build(seed, c);
  if (centre) *centre = c;
  return seed;
}

// The base descriptor is set up before the ship's. The parameter is added only when absent, so
// calling this once per test never registers it twice.
ClassDesc* ShipDesc() {
  fxObjBase::InitClassDesc();
  ClassDesc* desc = fxObjSpaceship::InitClassDesc();
  // The production's setup adds it; the tests make the same descriptor.
  if (!desc->FindParam("AutoOrientDelay"))
    desc->AddParam(ParamFloat, "AutoOrientDelay", NOCTURN_FIELD_OFFSET(fxObjSpaceship, AutoOrientDelay));
  return desc;
}

// Same order as ShipDesc: the base class descriptor first, then the satellite's.
ClassDesc* SatelliteDesc() {
  fxObjBase::InitClassDesc();
  return fxObjSatellite::InitClassDesc();
}

class BuildersTest : public ::testing::Test {
 protected:
  // The seed and variable managers are cleared before the catalogue is installed. The fixture
  // object is then reset, so every test starts with empty instance and connector lists.
  void SetUp() override {
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    InstallSyntheticCatalogue();
    object = std::make_unique<fxObjBase>(fxObjBase::InitClassDesc());
    ResetForBuild(*object);
  }
  // The object goes first, so no instance outlives the catalogue parts it points to. The managers
  // are cleared last.
  void TearDown() override {
    object.reset();
    ReleasePartCatalogue();
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
  }
  // A linear search by name. It gives nullptr when a test has replaced the catalogue and the name
  // is gone.
  ObjPart* Part(const char* name) {
    for (ObjPart* p : PartCatalogue)
      if (p->name == name) return p;
    return nullptr;
  }
  std::unique_ptr<fxObjBase> object;
};

}  // namespace

// ---- generated meshes ----

TEST_F(BuildersTest, WheelSegmentsAndCounts) {
  // Detail is clamped: -5 gives the 16 segments of detail 0, and 250 gives the 64 of detail 100.
  // In between, 50 gives 40.
  const struct {
    int32_t detail;
    uint32_t n;
  } cases[] = {{-5, 16}, {0, 16}, {50, 40}, {100, 64}, {250, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    EXPECT_EQ(BuilderSegments(c.detail), static_cast<int32_t>(c.n));
    const size_t before = object->parts.size();
    ObjPart* wheel = object->BuildWheel(2.0f, 1.0f, 0.5f, 0.3f, c.detail);
    ASSERT_EQ(object->parts.size(), before + 1);
    EXPECT_EQ(object->parts.back(), wheel);
    EXPECT_EQ(wheel->name, "wheel");
    EXPECT_EQ(static_cast<uint32_t>(wheel->flags), 0x80000048u);
    EXPECT_EQ(wheel->catalogueIndex, static_cast<int32_t>(PartCatalogue.size()));
    // Six rings of n points plus two hub centres, with 5n quads and 2n triangles stored as flat
    // index lists. For n = 16 that is 98 points, 320 quad indices and 96 triangle indices.
    EXPECT_EQ(wheel->points.size(), 6 * c.n + 2);
    EXPECT_EQ(wheel->quads.size(), 4 * 5 * c.n);
    EXPECT_EQ(wheel->triangles.size(), 3 * 2 * c.n);
    EXPECT_EQ(wheel->pointCodes.size(), wheel->points.size());
    // Quads only reach ring points below 6n, because the hub centres at 6n and 6n + 1 appear only
    // in the triangles.
    for (uint32_t index : wheel->quads) EXPECT_LT(index, 6 * c.n);  // the hub centres are in triangles only
    // The hub rim sits half a segment out of phase; the last two points are the hub centres.
    const float half = 3.14159265f / static_cast<float>(c.n);
    EXPECT_NEAR(wheel->points[4 * c.n].y, std::cos(half), 1e-5f);
    // The hub centres sit at plus and minus the fourth BuildWheel argument, here 0.3, on x.
    EXPECT_EQ(wheel->points[6 * c.n], glm::vec4(0.3f, 0, 0, 1));
    EXPECT_EQ(wheel->points[6 * c.n + 1], glm::vec4(-0.3f, 0, 0, 1));
    // The last tread quad wraps back to the first points.
    EXPECT_EQ(wheel->quads[4 * (c.n - 1) + 2], 1u);
  }
  // The object owns the wheels and releases them with its part list.
  object->ReleaseParts();
}

TEST_F(BuildersTest, BoxCylinderAndFlagGrid) {
  // Sizes 2, 4 and 6 give half extents 1, 2 and 3. The bounds check below pins this.
  std::unique_ptr<ObjPart> box(BuildBox("crate", 2, 4, 6));
  EXPECT_EQ(box->name, "crate");
  EXPECT_EQ(static_cast<uint32_t>(box->flags), 0x80000100u);
  EXPECT_EQ(box->points.size(), 8u);
  EXPECT_EQ(box->quads.size(), 24u);
  EXPECT_TRUE(box->triangles.empty());
  // Twelve box edges, each stored as a pair of point indices.
  EXPECT_EQ(box->edges.size(), 2 * 12u);
  const ObjBounds b = GetPartBounds(box.get(), glm::mat4(1.0f));
  EXPECT_EQ(b.min, glm::vec3(-1, -2, -3));
  EXPECT_EQ(b.max, glm::vec3(1, 2, 3));

  // Radius 1 at y = 0 narrowing to 0.5 at y = 2. Detail 0 gives 16 segments, as for the wheel.
  // Ring points alternate top then bottom, and index 2n + 1 = 33 is the bottom cap centre at the
  // origin.
  std::unique_ptr<ObjPart> cone(BuildCylinder("cone", 1.0f, 0.5f, 0.0f, 2.0f, 0));
  EXPECT_EQ(static_cast<uint32_t>(cone->flags), 0x80000080u);
  EXPECT_EQ(cone->points.size(), 2 * 16u + 2);
  EXPECT_EQ(cone->quads.size(), 4 * 16u);
  EXPECT_EQ(cone->triangles.size(), 3 * 2 * 16u);
  EXPECT_EQ(cone->points[0], glm::vec4(0.5f, 2.0f, 0.0f, 1.0f));
  EXPECT_EQ(cone->points[1], glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(cone->points[33], glm::vec4(0, 0, 0, 1));
  // The second index of the last side quad wraps to point 0, closing the ring.
  EXPECT_EQ(cone->quads[4 * 15 + 1], 0u);  // the last side quad closes the ring

  // Point counts per side are clamped to at least 2. So 1 x 1 and 2 x 2 both give a single quad,
  // and -4 x 3 gives the same count as 3 x 2. Edges are horizontal plus vertical: for 3 x 2 that
  // is 2 * 2 + 3 * 1 = 7.
  const struct {
    int32_t columns, rows;
    size_t points, quads, edges;
  } grids[] = {{1, 1, 4, 1, 4}, {2, 2, 4, 1, 4}, {3, 2, 6, 2, 7}, {-4, 3, 6, 2, 7}};
  for (const auto& g : grids) {
    SCOPED_TRACE(testing::Message() << g.columns << "x" << g.rows);
    std::unique_ptr<ObjPart> flag(BuildFlagRect(0.5f, 0.25f, g.columns, g.rows));
    EXPECT_EQ(flag->name, "FlagRect");
    EXPECT_EQ(static_cast<uint32_t>(flag->flags), 0x80000200u);
    EXPECT_EQ(flag->points.size(), g.points);
    EXPECT_EQ(flag->quads.size(), 4 * g.quads);
    EXPECT_EQ(flag->edges.size(), 2 * g.edges);
    // Columns are spaced by the first argument and rows step down from y = 1 by the second. With 3
    // rows the last point sits at y = 1 - 2 * 0.25 = 0.5.
    EXPECT_EQ(flag->points[1], glm::vec4(0.5f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(flag->points.back().y, 1.0f - static_cast<float>(std::max(g.rows, 2) - 1) * 0.25f);
  }

  // Every point in one place: codes at the cube's corner.
  std::unique_ptr<ObjPart> dot(BuildBox("dot", 0, 0, 0));
  for (uint32_t code : dot->pointCodes) EXPECT_EQ(code & 0xFFFFFF00u, 0u);
}

// ---- the catalogue pick, fitted placement and the ring ----

TEST_F(BuildersTest, PickCatalogPartSteps) {
  // A mask that no synthetic part carries still costs one seed step and yields nullptr.
  uint32_t seed = 12345;
  EXPECT_EQ(PickCatalogPart(seed, 0x40000, PartCatalogue.data(), PartCatalogue.size()), nullptr);
  EXPECT_EQ(seed, SeedSteps(12345, 1));
  seed = 12345;
  // A null or empty catalogue returns before any draw, so the seed stays 12345.
  EXPECT_EQ(PickCatalogPart(seed, 0, nullptr, 0), nullptr);
  EXPECT_EQ(seed, 12345u);
  // One part: no step, matched or not.
  EXPECT_EQ(PickCatalogPart(seed, kPartLeaf, PartCatalogue.data(), 1), nullptr);
  EXPECT_EQ(PickCatalogPart(seed, kPartHull, PartCatalogue.data(), 1), PartCatalogue[0]);
  EXPECT_EQ(seed, 12345u);
  // A mask takes the first matching part from the drawn index on, wrapping.
  for (uint32_t start = 0; start < 40; ++start) {
    uint32_t a = start, b = start;
    const int32_t k = RandomIntRange(&a, 0, 5);
    ObjPart* any = PickCatalogPart(b, 0, PartCatalogue.data(), 6);
    EXPECT_EQ(any, PartCatalogue[k]);
    b = start;
    ObjPart* hull = PickCatalogPart(b, kPartHull, PartCatalogue.data(), 6);
    EXPECT_EQ(hull, PartCatalogue[k == 0 ? 0 : 5]);  // the hulls are at 0 and 5
  }
}

// The box is 2 x 4 x 8. Sizes (1, 1, 0) fit x to 1 around the frame's x = 10 and y to 1 spanning 0
// to 1, while the zero z keeps the part's own depth of 8. A fitted instance has no connectors (-1
// on both sides), and its base placement equals its placement.
TEST_F(BuildersTest, FittedInstanceScalesCentresAndKeepsZeroAxes) {
  std::unique_ptr<ObjPart> box(BuildBox("b", 2, 4, 8));
  const glm::mat4 frame = glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0));
  ObjInstance* a = object->AddFittedInstance(3, box.get(), glm::mat4(1.0f), {1, 1, 0}, {0, -0.5f, 0}, frame);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->iteration, 3);
  EXPECT_EQ(a->parentConnector, -1);
  EXPECT_EQ(a->ownConnector, -1);
  EXPECT_EQ(a->basePlacement, a->placement);
  EXPECT_EQ(a->bounds.min, glm::vec3(9.5f, 0.0f, -4.0f));  // z kept at 8 deep
  EXPECT_EQ(a->bounds.max, glm::vec3(10.5f, 1.0f, 4.0f));
  // A null part adds nothing and returns nullptr, so the instance count stays at one.
  EXPECT_EQ(object->AddFittedInstance(0, nullptr, glm::mat4(1.0f), {1, 1, 1}, {}, glm::mat4(1.0f)), nullptr);
  EXPECT_EQ(object->instances.size(), 1u);
}

// A ring always costs three steps once a part is found: the pick and two coins, even when count 0
// places nothing.
TEST_F(BuildersTest, InstanceRingDrawsBothCoinsAndSpacesCopies) {
  uint32_t seed = 99;
  object->AddInstanceRing(seed, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0);
  EXPECT_EQ(seed, SeedSteps(99, 3));  // pick, two coins; nothing placed
  EXPECT_TRUE(object->instances.empty());

  seed = 99;
  // Four hull copies at height 1 and radius 3, spaced a quarter turn apart. Copy i is centred at
  // (3 sin(iπ/2), 1, 3 cos(iπ/2)), so copy 1 is at (3, 1, 0).
  object->AddInstanceRing(seed, 2, 4, kPartHull, 1.0f, 3.0f, 1, 1, 1, 0.0f, 0.0f);
  EXPECT_EQ(seed, SeedSteps(99, 3));
  ASSERT_EQ(object->instances.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const glm::vec3 c = object->instances[i]->bounds.GetCenter();
    const float angle = static_cast<float>(i) * 1.5707964f;
    EXPECT_NEAR(c.x, 3.0f * std::sin(angle), 1e-4f);
    EXPECT_NEAR(c.y, 1.0f, 1e-4f);
    EXPECT_NEAR(c.z, 3.0f * std::cos(angle), 1e-4f);
    EXPECT_EQ(object->instances[i]->iteration, 2);
  }
  seed = 99;
  const size_t before = object->instances.size();
  // With a mask that finds no part only the pick's step is taken: the two coins are skipped and
  // nothing is placed.
  object->AddInstanceRing(seed, 0, 3, 0x40000, 0, 0, 1, 1, 1, 0, 0);
  EXPECT_EQ(seed, SeedSteps(99, 1));
  EXPECT_EQ(object->instances.size(), before);
}

// ---- open connectors and attachment ----

TEST_F(BuildersTest, OpenConnectorsSkipReactorsAndLights) {
  // Connectors 0 to 3 and a nonexistent index 9 are offered. Only three are kept: the reactor at
  // index 3 and index 9 are dropped. Each open connector copies the part-space matrix of its
  // connector.
  ObjPart* engine = Part("engine");
  for (int32_t i = 0; i < 4; ++i) object->AddOpenConnector(2, engine, i);
  object->AddOpenConnector(2, engine, 9);
  ASSERT_EQ(object->openConnectors.size(), 3u);
  EXPECT_EQ(object->openConnectors[2]->connector, 2);
  EXPECT_EQ(object->openConnectors[2]->iteration, 2);
  EXPECT_EQ(object->openConnectors[2]->matrix, engine->connectors[2].matrix);
}

TEST(ConnectorFrame, AxesAreNotNormalised) {
  // The direction (1.2, 0, 1.6) has length 2. Y × d = (1.6, 0, -1.2) keeps that length, so the
  // frame carries the direction's scale.
  const glm::mat4 f = ConnectorFrame(glm::vec3(0.6f, 0.0f, 0.8f) * 2.0f, glm::vec3(1, 2, 3));
  EXPECT_EQ(glm::vec3(f[0]), glm::vec3(1.6f, 0.0f, -1.2f));  // Y × d
  EXPECT_EQ(glm::vec3(f[3]), glm::vec3(1, 2, 3));
  // For d = -Y the product Y × d is zero, so the y axis comes from d × X = (0, 0, 1).
  const glm::mat4 g = ConnectorFrame(glm::vec3(0, -1, 0), glm::vec3(0));
  EXPECT_EQ(glm::vec3(g[1]), glm::vec3(0, 0, 1));  // d × X
  // RemoveMatrixScale normalises each axis column but leaves a zero-scaled axis at zero, and keeps
  // the translation.
  const glm::mat4 m = RemoveMatrixScale(glm::scale(glm::translate(glm::mat4(1.0f), {4, 5, 6}), {2, 3, 0}));
  EXPECT_EQ(m[0], glm::vec4(1, 0, 0, 0));
  EXPECT_EQ(m[1], glm::vec4(0, 1, 0, 0));
  EXPECT_EQ(m[2], glm::vec4(0, 0, 0, 0));
  EXPECT_EQ(m[3], glm::vec4(4, 5, 6, 1));
}

namespace {

// One part with one connector at position facing +x, the only catalogue entry, open on a root.
struct AttachCase {
  float x;
  size_t expected;
};

}  // namespace

// The pod's Root connector is at its -x face, so it spans x to x + 1 from the root's connector. A
// connector at 0.5 adds one instance. At 3 a mirrored copy spans -x - 1 to -x as well.
TEST_F(BuildersTest, AttachMirrorsOffTheCentrePlane) {
  for (const AttachCase c : {AttachCase{0.5f, 1}, AttachCase{3.0f, 2}}) {
    SCOPED_TRACE(c.x);
    ReleasePartCatalogue();
    PartCatalogue.push_back(
        MakePart("root", kPartHull, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, {{"Side", {c.x, 0, 0}, kX}}));
    PartCatalogue.push_back(MakePart("pod", 0, {0.5f, 0, 0}, {0.5f, 0.5f, 0.5f}, {{"Root", {0, 0, 0}, -kX}}));
    ResetForBuild(*object);
    // The root: no parent, no connectors on either side, identity placement.
    object->AddAttachedInstance(0, nullptr, -1, PartCatalogue[0], -1, glm::mat4(1.0f));
    object->AddOpenConnector(0, PartCatalogue[0], 0);
    AttachRequest request;
    request.Mirror = true;
    // Refusing hulls leaves the pod as the only candidate. request.part and partConnector report
    // what was drawn.
    request.partFlagsRefused = kPartHull;
    uint32_t seed = 7;
    EXPECT_EQ(object->AttachRandomPart(4, seed, request), static_cast<int32_t>(c.expected));
    ASSERT_EQ(object->instances.size(), 1 + c.expected);
    EXPECT_TRUE(object->openConnectors.empty());
    const ObjInstance& pod = *object->instances[1];
    EXPECT_EQ(pod.iteration, 4);
    EXPECT_EQ(pod.parentPart, PartCatalogue[0]);
    EXPECT_EQ(pod.parentConnector, 0);
    EXPECT_EQ(pod.ownConnector, 0);
    EXPECT_NEAR(pod.bounds.min.x, c.x, 1e-5f);
    EXPECT_NEAR(pod.bounds.max.x, c.x + 1.0f, 1e-5f);
    EXPECT_EQ(request.part, PartCatalogue[1]);
    EXPECT_EQ(request.partConnector, 0);
    if (c.expected == 2) {
      EXPECT_NEAR(object->instances[2]->bounds.max.x, -c.x, 1e-5f);
      EXPECT_NEAR(object->instances[2]->bounds.min.x, -c.x - 1.0f, 1e-5f);
    }
  }
}

// The starboard connector sits at x = 1 facing +x. At MinScale 1 the 2.4 long wing overhangs the
// ±2 limit, so nothing is placed. Both duplicate iteration-0 entries are still consumed, while the
// iteration-1 entry stays. request.part records the wing even though none was placed.
TEST_F(BuildersTest, AttachConsumesTheConnectorWhenNothingFits) {
  ObjPart* hull = Part("hull.a");
  object->AddAttachedInstance(0, nullptr, -1, hull, -1, glm::mat4(1.0f));
  object->AddOpenConnector(0, hull, 1);  // starboard
  object->AddOpenConnector(0, hull, 1);  // the same one twice: both go
  object->AddOpenConnector(1, hull, 4);  // another iteration stays
  AttachRequest request;
  request.connectorKindsRequired = kConnectorXPos;
  request.partFlagsRequired = kPartCanRoll;  // the wing
  request.MinScale = 1.0f;
  request.Limit.Extend(glm::vec3(-2.0f, -2.0f, -2.0f));
  request.Limit.Extend(glm::vec3(2.0f, 2.0f, 2.0f));  // the 2.4 long wing overhangs at x = 1
  uint32_t seed = 1;
  EXPECT_EQ(object->AttachRandomPart(1, seed, request), 0);
  EXPECT_EQ(object->instances.size(), 1u);
  ASSERT_EQ(object->openConnectors.size(), 1u);
  EXPECT_EQ(object->openConnectors[0]->connector, 4);
  EXPECT_EQ(request.part, Part("wing"));

  // A smaller smallest scale finds a fit within the draws.
  object->AddOpenConnector(0, hull, 1);
  request.MinScale = 0.1f;
  seed = 1;
  EXPECT_EQ(object->AttachRandomPart(1, seed, request), 1);
  ASSERT_EQ(object->instances.size(), 2u);
  EXPECT_EQ(request.Limit.Classify(object->instances[1]->bounds), 0);

  // No open connector passes the masks: nothing drawn beyond the first pick, nothing consumed.
  request.connectorKindsRequired = kConnectorYNeg;
  seed = 1;
  EXPECT_EQ(object->AttachRandomPart(1, seed, request), 0);
  EXPECT_EQ(seed, 1u);  // one open connector: no step
  EXPECT_EQ(object->openConnectors.size(), 1u);
}

// Three iteration-2 hulls at x = 0, 10 and 20, plus one of iteration 1. Requiring a leaf and
// refusing rolling parts leaves only the turret.
TEST_F(BuildersTest, AttachVisitsEveryInstanceOfTheIterationOnce) {
  ObjPart* hull = Part("hull.a");
  // Three instances of iteration 2 along x, one of iteration 1.
  for (int i = 0; i < 3; ++i)
    object->AddAttachedInstance(2, nullptr, -1, hull, -1, glm::translate(glm::mat4(1.0f), {10.0f * i, 0, 0}));
  object->AddAttachedInstance(1, nullptr, -1, hull, -1, glm::mat4(1.0f));
  object->AddOpenConnector(2, hull, 4);  // top
  AttachRequest request;
  request.partFlagsRequired = kPartLeaf;
  request.partFlagsRefused = kPartCanRoll;  // the turret
  uint32_t seed = 5;
  // Three turrets are added, one per iteration-2 hull, each on its Top connector.
  EXPECT_EQ(object->AttachRandomPart(3, seed, request), 3);
  ASSERT_EQ(object->instances.size(), 7u);
  // Visited from the last to the first.
  EXPECT_NEAR(object->instances[4]->placement[3].x, 20.0f, 1e-5f);
  EXPECT_NEAR(object->instances[6]->placement[3].x, 0.0f, 1e-5f);
  EXPECT_NEAR(object->instances[6]->placement[3].z, 0.5f, 1e-5f);
}

// ---- golden seeds ----

namespace {

// Seeds are given as floats and turned into states with Bits. The same list drives the builder,
// ship and satellite golden files.
const float kGoldenSeeds[] = {0.0f, 0.678f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9999f, 0.333f, 0.42f, 0.8227f, 0.01f, 0.6f};

// Eight zero-padded hex digits, so states line up in the golden text.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

}  // namespace

// For each seed: pick a hull, lay a ring of three hulls, open all of the first ring instance's
// connectors, then run four mirrored attach rounds within ±4 at MinScale 0.3. The state is written
// after every step, so any extra or missing draw changes the golden file.
TEST_F(BuildersTest, GoldenBuilderSeedSequence) {
  std::ostringstream out;
  for (float s : kGoldenSeeds) {
    uint32_t seed = Bits(s);
    ResetForBuild(*object);
    out << "seed " << Rounded(s) << " " << Hex(seed) << '\n';
    out << " pick hull " << PickCatalogPart(seed, kPartHull, PartCatalogue.data(), 6)->name << ' ' << Hex(seed) << '\n';
    object->AddInstanceRing(seed, 0, 3, kPartHull, 1.0f, 2.0f, 1.0f, 0.5f, 2.0f, 0.3f, 0.25f);
    out << " ring " << Hex(seed) << '\n';
    ObjPart* root = object->instances[0]->part;
    for (size_t c = 0; c < root->connectors.size(); ++c) object->AddOpenConnector(0, root, static_cast<int32_t>(c));
    for (int32_t it = 1; it <= 4; ++it) {
      AttachRequest request;
      request.Mirror = true;
      request.MinScale = 0.3f;
      request.Limit.Extend(glm::vec3(-4.0f));
      request.Limit.Extend(glm::vec3(4.0f));
      const int32_t added = object->AttachRandomPart(it, seed, request);
      out << " attach " << added << ' ' << (request.part ? request.part->name : "-") << ' ' << Hex(seed) << '\n';
      // A placed non-leaf part opens all its connectors at that round's iteration, for the next
      // round to use.
      if (request.part && !(request.part->flags & kPartLeaf))
        for (size_t c = 0; c < request.part->connectors.size(); ++c)
          object->AddOpenConnector(it, request.part, static_cast<int32_t>(c));
    }
    out << Describe(*object);
  }
  golden::Check("builders.txt", out.str());
}

// One ship and one satellite are reused across seeds. BuildWith resets their lists each time. Each
// seed builds the ship at 3, 8 and 14 iterations and the satellite once.
TEST_F(BuildersTest, GoldenShipsAndSatellites) {
  fxObjSpaceship ship(ShipDesc());
  fxObjSatellite satellite(SatelliteDesc());
  std::ostringstream ships, satellites;
  for (float s : kGoldenSeeds) {
    for (int32_t iterations : {3, 8, 14}) {
      ship.Iterations = iterations;
      glm::vec3 centre;
      const uint32_t after = BuildWith(ship, Bits(s), &centre);
      ships << "seed " << Rounded(s) << " iterations " << iterations << " state " << Hex(after) << " centre "
            << Rounded(centre.x) << ' ' << Rounded(centre.y) << ' ' << Rounded(centre.z) << " instances "
            << ship.instances.size() << '\n'
            << Describe(ship);
    }
    const uint32_t after = BuildWith(satellite, Bits(s));
    satellites << "seed " << Rounded(s) << " state " << Hex(after) << " arms " << satellite.armCount << " panels "
               << satellite.panelCount << '\n'
               << Describe(satellite);
  }
  golden::Check("ships.txt", ships.str());
  golden::Check("satellites.txt", satellites.str());
}

// ---- the spaceship ----

TEST_F(BuildersTest, ShipRootAloneAndItsCentre) {
  // By default the ship has no white texture and no auto-orientation delay. With one iteration
  // only the root is placed.
  fxObjSpaceship ship(ShipDesc());
  EXPECT_FALSE(ship.whiteTexture);
  EXPECT_EQ(ship.AutoOrientDelay, 0.0f);
  ship.Iterations = 1;
  glm::vec3 centre;
  BuildWith(ship, 1234, &centre);
  ASSERT_EQ(ship.instances.size(), 1u);
  const ObjInstance& root = *ship.instances[0];
  EXPECT_TRUE(root.part->flags & kPartHull);
  EXPECT_EQ(root.placement, glm::mat4(1.0f));
  // The build centre is the middle of the root's x and y extent at its lowest z.
  EXPECT_EQ(centre, glm::vec3(root.bounds.GetCenter().x, root.bounds.GetCenter().y, root.bounds.min.z));
  // Connectors pointing down steeper than 60° stay closed at the root.
  for (const OpenConnector* open : ship.openConnectors) {
    EXPECT_EQ(open->iteration, 0);
    EXPECT_GE(open->matrix[2].z, -0.5f);
  }
  // Every connector with a z-axis component of at least -0.5 is open, and no other. The count
  // comparison proves there is nothing extra.
  size_t upward = 0;
  for (const ObjConnector& c : root.part->connectors) upward += c.matrix[2].z >= -0.5f;
  EXPECT_EQ(ship.openConnectors.size(), upward);
}

// Over 30 seeds the root is always the plain hull, whichever part is drawn first.
TEST_F(BuildersTest, ShipRedrawsALeafRootAndEndsWithoutHull) {
  fxObjSpaceship ship(ShipDesc());
  ship.Iterations = 1;
  // A leaf that is also a hull comes first at every other draw; it is never kept.
  ReleasePartCatalogue();
  PartCatalogue.push_back(MakePart("leafhull", kPartHull | kPartLeaf, {}, {1, 1, 1}, {{"Top", {0, 0, 1}, kZ}}));
  PartCatalogue.push_back(MakePart("hull", kPartHull, {}, {1, 1, 1}, {{"Top", {0, 0, 1}, kZ}}));
  for (uint32_t seed = 0; seed < 30; ++seed) {
    BuildWith(ship, seed);
    ASSERT_EQ(ship.instances.size(), 1u);
    EXPECT_EQ(ship.instances[0]->part->name, "hull");
  }
  // Leaves only: the capped attempts end the build empty.
  ReleasePartCatalogue();
  PartCatalogue.push_back(MakePart("leafhull", kPartHull | kPartLeaf, {}, {1, 1, 1}, {{"Top", {0, 0, 1}, kZ}}));
  PartCatalogue.push_back(MakePart("leaf", kPartLeaf, {}, {1, 1, 1}, {{"Top", {0, 0, 1}, kZ}}));
  // With leaves only, every root attempt is rejected. The centre is overwritten with zero, which
  // is why it starts at 5.
  ship.Iterations = 20;
  glm::vec3 centre(5.0f);
  BuildWith(ship, 77, &centre);
  EXPECT_TRUE(ship.instances.empty());
  EXPECT_EQ(centre, glm::vec3(0.0f));
  // No hull at all, and an empty catalogue.
  ReleasePartCatalogue();
  // A catalogue with no hull, and then an empty one, both leave no instances.
  PartCatalogue.push_back(MakePart("pod", 0, {}, {1, 1, 1}, {{"Top", {0, 0, 1}, kZ}}));
  BuildWith(ship, 77);
  EXPECT_TRUE(ship.instances.empty());
  ReleasePartCatalogue();
  BuildWith(ship, 77);
  EXPECT_TRUE(ship.instances.empty());
}

// Ten iterations still give only the root, and its single connector stays open, because no part
// ever faces it.
TEST_F(BuildersTest, ShipConnectorsThatNeverMeetEndTheBuild) {
  fxObjSpaceship ship(ShipDesc());
  ship.Iterations = 10;
  // Both connectors point up: a part can never face the root's.
  ReleasePartCatalogue();
  PartCatalogue.push_back(MakePart("hull", kPartHull, {}, {1, 1, 1}, {{"Top", {0, 0, 1}, kZ}}));
  PartCatalogue.push_back(MakePart("pod", 0, {}, {1, 1, 1}, {{"Top", {0, 0, 1}, kZ}}));
  BuildWith(ship, 3);
  ASSERT_EQ(ship.instances.size(), 1u);
  EXPECT_EQ(ship.openConnectors.size(), 1u);
}

// Only the connector at 2.0 is far enough from the centre plane to get a mirrored pod at -2.0. The
// checks hold for seeds 1, 2 and 3. The pod's Root is at its origin, so its placement x equals the
// connector's.
TEST_F(BuildersTest, ShipMirrorsPartsOffTheCentrePlane) {
  fxObjSpaceship ship(ShipDesc());
  ship.Iterations = 2;
  for (const AttachCase c : {AttachCase{0.0f, 1}, AttachCase{0.9f, 1}, AttachCase{2.0f, 2}}) {
    SCOPED_TRACE(c.x);
    ReleasePartCatalogue();
    PartCatalogue.push_back(MakePart("hull", kPartHull, {}, {0.5f, 0.5f, 0.5f}, {{"Side", {c.x, 0, 0}, kX}}));
    PartCatalogue.push_back(MakePart("pod", kPartLeaf, {0.5f, 0, 0}, {0.5f, 0.5f, 0.5f}, {{"Root", {}, -kX}}));
    for (uint32_t seed : {1u, 2u, 3u}) {
      BuildWith(ship, seed);
      ASSERT_EQ(ship.instances.size(), 1 + c.expected);
      EXPECT_NEAR(ship.instances[1]->placement[3].x, c.x, 1e-5f);
      EXPECT_EQ(ship.instances[1]->iteration, 1);
      EXPECT_EQ(ship.instances[1]->parentPart, PartCatalogue[0]);
      if (c.expected == 2) {
        EXPECT_NEAR(ship.instances[2]->placement[3].x, -c.x, 1e-5f);
      }
    }
  }
}

// The slanted connector's direction is (0, 1, 0.8). The engine's y axis comes out exactly world y,
// and its x and z axes have no y component, so any pitch from the slant is removed. The
// translation is the connector position, with y = 1.
TEST_F(BuildersTest, ShipKeepsEnginesLevel) {
  fxObjSpaceship ship(ShipDesc());
  ship.Iterations = 2;
  ReleasePartCatalogue();
  // A slanted connector; the engine (reactor part) keeps only its turn about y.
  PartCatalogue.push_back(MakePart("hull", kPartHull, {}, {1, 1, 1}, {{"Slant", {0, 1, 0}, {0, 1, 0.8f}}}));
  PartCatalogue.push_back(MakePart("engine", kPartHasReactor, {}, {0.5f, 0.5f, 0.5f}, {{"Fore", {}, -kY}}));
  BuildWith(ship, 11);
  ASSERT_EQ(ship.instances.size(), 2u);
  const glm::mat4& f = ship.instances[1]->placement;
  EXPECT_EQ(glm::vec3(f[1]), glm::vec3(0, 1, 0));
  EXPECT_EQ(f[0].y, 0.0f);
  EXPECT_EQ(f[2].y, 0.0f);
  EXPECT_NEAR(f[3].y, 1.0f, 1e-5f);
}

namespace {

// FramesPerSecond is a global, so it is saved and restored. It is set to 60 so that key frames at
// 600 mean 10 s. The ship is regenerated from seed 0.678 at Size 2 with six iterations, and its
// world transform is updated before any test reads it.
class ShipFrameTest : public BuildersTest {
 protected:
  void SetUp() override {
    BuildersTest::SetUp();
    savedFramesPerSecond = FramesPerSecond;
    FramesPerSecond = 60.0f;
    ship = std::make_unique<fxObjSpaceship>(ShipDesc());
    ship->Iterations = 6;
    ship->Size = 2.0f;
    ship->Seed = 0.678f;
    ship->Regenerate();
    ship->UpdateWorldTransform();
  }
  void TearDown() override {
    ship.reset();
    FramesPerSecond = savedFramesPerSecond;
    BuildersTest::TearDown();
  }
  // The key's parameter is switched to an expression driver; the cast must succeed. The text is
  // compiled after it is set.
  void Drive(const char* key, const char* expression) {
    auto* driver = dynamic_cast<ExpressionDriver*>(ship->SetDriverType(ship->descriptor->FindParam(key), DriverExpression));
    ASSERT_NE(driver, nullptr);
    driver->_sExpression = expression;
    driver->Compile();
  }
  // Two keys: a straight path from value a at frame 0 to b at frame 600 (10 s at 60 frames a second).
  void Keys(const char* key, float a, float b) {
    // The two key entries give frame f, value v and an id of 1 and 2.
    NoneDriver* driver = ship->SetDriverType(ship->descriptor->FindParam(key), DriverKeyframe);
    ASSERT_NE(driver, nullptr);
    Json::Value object;
    object["_eInterpolation"] = 1;
    for (int k = 0; k < 2; ++k) {
      Json::Value entry;
      entry["f"] = 600 * k;
      entry["v"] = k == 0 ? a : b;
      entry["id"] = k + 1;
      object["_aKeys"].append(entry);
    }
    driver->Load(object);
  }
  std::unique_ptr<fxObjSpaceship> ship;
  float savedFramesPerSecond = 0.0f;
};

}  // namespace

// Fifteen components: right, up and at columns, then centre, then half size.
TEST_F(ShipFrameTest, VarShipFromTheWorldMatrix) {
  auto* full = CreateVariableFloat(
      "Var_Ship", "RightX|RightY|RightZ|UpX|UpY|UpZ|AtX|AtY|AtZ|CenterX|CenterY|CenterZ|SizeX|SizeY|SizeZ");
  ASSERT_NE(full, nullptr);
  const glm::mat4 computed = glm::translate(glm::mat4(1.0f), {1, 2, 3}) * ship->normalisingMatrix;
  glm::mat4 world = computed;
  // With AutoOrientDelay 0 the matrix passes through unchanged. Its columns fill components 0 to
  // 8: the checks read RightX, UpY and AtZ from the diagonal.
  ship->UpdateInstance(world);
  EXPECT_EQ(world, computed);  // AutoOrientDelay 0
  EXPECT_EQ(full->floatValues[0], computed[0][0]);
  EXPECT_EQ(full->floatValues[4], computed[1][1]);
  EXPECT_EQ(full->floatValues[8], computed[2][2]);
  // The centre is the middle of the ship's box: half its depth above the build centre (the middle
  // of its x and y extent at its lowest z), which the normalising matrix puts at the translation.
  const glm::vec3 half = ship->bounds.GetExtent() * 0.5f * ship->normalisingScale;
  ASSERT_GT(half.z, 0.1f);
  // The at column carries the normalising scale, so dividing by it leaves the ship's own up
  // direction. The ship's box sits half its depth above the translation.
  const glm::vec3 centre = glm::vec3(1, 2, 3) + glm::vec3(computed[2]) / ship->normalisingScale * half.z;
  EXPECT_NEAR(centre.z, 3.0f + half.z, 1e-5f);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(full->floatValues[9 + k], centre[k], 1e-5f) << k;
  const glm::vec3 boxCentre(computed * glm::vec4(ship->bounds.GetCenter(), 1.0f));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(full->floatValues[9 + k], boxCentre[k], 1e-5f) << k;
  // Size components are the normalised half extents. Their length equals Size = 2.
  EXPECT_EQ(full->floatValues[12], half.x);
  EXPECT_EQ(full->floatValues[14], half.z);
  EXPECT_NEAR(glm::length(half), 2.0f, 1e-4f);  // the ship's half diagonal is its Size
}

TEST_F(ShipFrameTest, ASmallerVarShipGetsItsComponentsOnly) {
  // Only four components exist. UpdateInstance must write those and stop.
  auto* small = CreateVariableFloat("Var_Ship", "RightX|RightY|RightZ|UpX");
  ASSERT_NE(small, nullptr);
  // The matrix is twice the identity with w = 1, so RightX is 2 and UpX, an off-diagonal term, is
  // 0.
  glm::mat4 world(2.0f);
  world[3][3] = 1.0f;
  ship->UpdateInstance(world);  // a buffer overrun shows under the address sanitiser
  EXPECT_EQ(small->floatValues[0], 2.0f);
  EXPECT_EQ(small->floatValues[3], 0.0f);
}

// With the delay set, the keys move the ship along +x at 3 units a second (30 over 10 s). The
// orientation is built from that path.
TEST_F(ShipFrameTest, AutoOrientationFollowsAStraightPath) {
  CreateVariableFloat("Var_Ship", "RightX|RightY|RightZ|UpX|UpY|UpZ|AtX|AtY|AtZ|CenterX|CenterY|CenterZ");
  ship->AutoOrientDelay = 0.25f;
  ship->localTime = 2.0f;
  // Flying along +x with y up: the parts' aft axis (+y) points back along -x, their top (+z) up.
  Keys("Transform.Pos.x", 0.0f, 30.0f);
  ship->Transform.translation.x = 6.0f;
  ship->UpdateWorldTransform();
  glm::mat4 world = ship->worldTransform.matrix * ship->normalisingMatrix;
  ship->UpdateInstance(world);
  // The normalising matrix is removed to read the orientation itself. Back along +x gives f = (-1,
  // 0, 0), up gives (0, 1, 0), and f × up = (0, 0, -1).
  const glm::mat4 oriented = world * glm::inverse(ship->normalisingMatrix);
  EXPECT_NEAR(oriented[1].x, -1.0f, 1e-5f);  // f: back along the path
  EXPECT_NEAR(oriented[2].y, 1.0f, 1e-5f);   // u: up
  EXPECT_NEAR(oriented[0].z, -1.0f, 1e-5f);  // s = f × up
  // The position keeps the translation set by hand, 6, not the keyed one.
  EXPECT_NEAR(oriented[3].x, 6.0f, 1e-5f);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(world[c][r]));

  // A path along the up axis, and a ship at rest: W stays as computed, and no NaN reaches Var_Ship.
  for (const char* key : {"Transform.Pos.y", "Transform.Pos.x"}) {
    SCOPED_TRACE(key);
    ship->ClearAttribDrivers();
    if (std::strcmp(key, "Transform.Pos.y") == 0) Drive(key, "x*3");
    glm::mat4 kept = glm::translate(glm::mat4(1.0f), {1, 2, 3});
    const glm::mat4 before = kept;
    ship->UpdateInstance(kept);
    EXPECT_EQ(kept, before);
    VariableItem* var = FindVariable("Var_Ship", nullptr);
    for (int k = 0; k < 12; ++k) EXPECT_TRUE(std::isfinite(var->floatValues[k])) << k;
  }
}

// ---- the satellite ----

TEST_F(BuildersTest, SatelliteArmsPanelsAndChassis) {
  // A new satellite has no white texture.
  fxObjSatellite satellite(SatelliteDesc());
  EXPECT_FALSE(satellite.whiteTexture);
  // Find seeds for one and five arms.
  for (int32_t wanted : {1, 5}) {
    // Search for the first seed whose first draw from 1 to 5 equals the wanted arm count. The
    // build then takes five steps in all.
    uint32_t seed = 0;
    for (;; ++seed) {
      uint32_t probe = seed;
      if (RandomIntRange(&probe, 1, 5) == wanted) break;
    }
    SCOPED_TRACE(wanted);
    const uint32_t after = BuildWith(satellite, seed);
    EXPECT_EQ(after, SeedSteps(seed, 5));
    ASSERT_EQ(satellite.armCount, wanted);
    const int32_t panels = satellite.panelCount;
    // One chassis, then per arm a shoulder, an arm box and the panels.
    ASSERT_EQ(satellite.instances.size(), static_cast<size_t>(1 + wanted * (2 + panels)));
    const ObjInstance& chassis = *satellite.instances[0];
    EXPECT_TRUE(chassis.part->flags & kPartHull);
    // The chassis is 0.4 wide and 0.7 deep. With the default offset its centre sits at 0.175, a
    // quarter of its depth above the arms' plane.
    EXPECT_NEAR(chassis.bounds.GetExtent().x, 0.4f, 1e-5f);
    EXPECT_NEAR(chassis.bounds.GetExtent().z, 0.7f, 1e-5f);
    EXPECT_NEAR(chassis.bounds.GetCenter().z, 0.7f * 0.5f * 0.5f, 1e-5f);
    for (int32_t j = 0; j < wanted; ++j) {
      const size_t first = 1 + static_cast<size_t>(j * (2 + panels));
      // Arm j points along (-sin a, cos a) at angle a = 2πj / arms. The shoulder is centred 0.15
      // out, the arm box 0.4, and panel k at 0.5 + 0.2(k + 0.5). So panels are 0.2 wide and laid
      // end to end: 0.6, 0.8 and so on.
      const float angle = static_cast<float>(j) * 6.2831855f / static_cast<float>(wanted);
      const glm::vec2 along(-std::sin(angle), std::cos(angle));
      const ObjInstance& shoulder = *satellite.instances[first];
      EXPECT_EQ(shoulder.iteration, 1);
      const glm::vec3 sc = shoulder.bounds.GetCenter();
      EXPECT_NEAR(glm::dot(glm::vec2(sc), along), 0.15f, 1e-4f);
      EXPECT_EQ(satellite.instances[first + 1]->iteration, 2);
      const glm::vec3 ac = satellite.instances[first + 1]->bounds.GetCenter();
      EXPECT_NEAR(glm::dot(glm::vec2(ac), along), 0.3f + 0.1f, 1e-4f);
      for (int32_t k = 0; k < panels; ++k) {
        const ObjInstance& panel = *satellite.instances[first + 2 + k];
        // Iterations run 1 for the shoulder, 2 for the arm box, then 3 + k for panel k.
        EXPECT_EQ(panel.iteration, 3 + k);
        const glm::vec3 pc = panel.bounds.GetCenter();
        EXPECT_NEAR(glm::dot(glm::vec2(pc), along), 0.5f + 0.2f * (k + 0.5f), 1e-4f);
        EXPECT_NEAR(pc.z, 0.0f, 1e-5f);
        EXPECT_NEAR(panel.bounds.GetExtent().z, 0.025f, 1e-5f);
      }
    }
  }
  // Offset 0 centres the chassis on the arms' plane.
  satellite.ChassisOffset = 0.0f;
  BuildWith(satellite, 3);
  EXPECT_NEAR(satellite.instances[0]->bounds.GetCenter().z, 0.0f, 1e-5f);
  satellite.ChassisOffset = 1.0f;
  BuildWith(satellite, 3);
  EXPECT_NEAR(satellite.instances[0]->bounds.GetCenter().z, 0.35f, 1e-5f);
}

TEST_F(BuildersTest, SatelliteWithoutCatalogueBuildsArmsOnly) {
  fxObjSatellite satellite(SatelliteDesc());
  ReleasePartCatalogue();
  // Without a catalogue there is no chassis and no shoulder. The build takes three steps instead
  // of five and places only arm boxes and panels.
  const uint32_t after = BuildWith(satellite, 42);
  EXPECT_EQ(after, SeedSteps(42, 3));
  EXPECT_EQ(satellite.instances.size(), static_cast<size_t>(satellite.armCount * (1 + satellite.panelCount)));
  // Its arm box is a generated part it owns.
  EXPECT_EQ(satellite.parts.size(), 1u);
  EXPECT_EQ(satellite.parts[0]->name, "ArmBox");
}

TEST_F(BuildersTest, SatelliteShapeEditsRebuild) {
  fxObjSatellite satellite(SatelliteDesc());
  satellite.Seed = 0.3f;
  satellite.Regenerate();
  // Reach is the sum of the x and y extents, so it grows with the arms at any arm count.
  const float reach = satellite.bounds.GetExtent().x + satellite.bounds.GetExtent().y;
  // Another property leaves the build as it was, even with a shape field changed behind its back.
  satellite.ArmLength = 0.9f;
  satellite.OnPropertyChanged(satellite.descriptor->FindParam("Thickness"));
  EXPECT_EQ(satellite.bounds.GetExtent().x + satellite.bounds.GetExtent().y, reach);
  for (const char* key : {"Arm Length", "Chassis Radius", "Shoulder Height", "Panel Width"}) {
    SCOPED_TRACE(key);
    // ArmLength grows again before each notification, so each shape key's rebuild must give a
    // longer reach than the first build.
    satellite.ArmLength += 0.05f;
    satellite.OnPropertyChanged(satellite.descriptor->FindParam(key));
    EXPECT_GT(satellite.bounds.GetExtent().x + satellite.bounds.GetExtent().y, reach);
  }
}

// ---- our catalogue ----

TEST(ShowShips, TwoHundredSeedsGrowWell) {
  // The real catalogue is loaded from the archive; a failure stops the test with the archive's
  // message.
  ReleasePartCatalogue();
  SeedManager::DeleteAllForTests();
  DataArchiveScope archiveScope;
  archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  ASSERT_TRUE(GetDataArchive().failure.empty()) << GetDataArchive().failure;
  PartStatus status;
  LoadPartCatalogue(status);
  ASSERT_EQ(PartCatalogue.size(), 30u);
  {
    fxObjSpaceship ship(ShipDesc());
    fxObjSatellite satellite(SatelliteDesc());
    // The grown and mirrored counts start afresh for each iteration count, and each is checked
    // against its own threshold.
    for (int32_t iterations : {8, 10}) {
    int32_t mirrored = 0, grown = 0;
    size_t placed = 0;
    for (uint32_t i = 0; i < 200; ++i) {
      // 200 seeds evenly spread below 1, offset by 0.00137 so that none is exactly 0.
      const float seed = static_cast<float>(i) / 200.0f + 0.00137f;
      ship.Iterations = iterations;
      BuildWith(ship, Bits(seed));
      SCOPED_TRACE(testing::Message() << "seed " << seed << " iterations " << iterations);
      placed += ship.instances.size();
      ASSERT_TRUE(ship.instances[0]->part->flags & kPartHull);
      // Every iteration places at least one instance: iteration numbers run up to Iterations - 1.
      int32_t last = 0;
      for (const ObjInstance* instance : ship.instances) last = std::max(last, instance->iteration);
      grown += last == ship.Iterations - 1;
      // The instance count must lie between Iterations - 2 and 2 * Iterations.
      EXPECT_GE(static_cast<int32_t>(ship.instances.size()), ship.Iterations - 2);
      EXPECT_LE(ship.instances.size(), 2u * static_cast<size_t>(ship.Iterations));
      bool pair = false;
      // A mirrored pair is two consecutive instances with the same part and iteration whose
      // placement x values sum to near zero.
      for (size_t k = 1; k < ship.instances.size(); ++k)
        pair = pair || (ship.instances[k]->part == ship.instances[k - 1]->part &&
                        ship.instances[k]->iteration == ship.instances[k - 1]->iteration &&
                        std::fabs(ship.instances[k]->placement[3].x + ship.instances[k - 1]->placement[3].x) < 1e-4f);
      mirrored += pair;
      const ObjBounds box = ship.GetBounds();
      EXPECT_LT(glm::length(box.GetExtent()), 40.0f);

      BuildWith(satellite, Bits(seed));
      ASSERT_FALSE(satellite.instances.empty());
      EXPECT_TRUE(satellite.instances[0]->part->flags & kPartHull);
      EXPECT_EQ(satellite.instances.size(),
                static_cast<size_t>(1 + satellite.armCount * (2 + satellite.panelCount)));
    }
    // Nearly every ship grows in every iteration, and most carry a mirrored pair.
    EXPECT_GE(grown, 190);
    EXPECT_GE(mirrored, 150);
    std::printf("[ShowShips] %d iterations: %d of 200 grown in every iteration, %d with a mirrored pair, %.2f "
                "instances on average\n",
                iterations, grown, mirrored, static_cast<double>(placed) / 200.0);
    }
  }
  // The archive is left and the catalogue released, so later tests start without the real parts.
  archiveScope.Leave();
  ReleasePartCatalogue();
}
