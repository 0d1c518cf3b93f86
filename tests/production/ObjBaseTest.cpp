// The vector object base with a test machine whose Build is fixed: bounds, the seed rebuild (by
// edit, by driver, in the frame it moved), normalising, the line colour from "Hud_Color", emitters
// emptied on re-entry, and the drawing into a vector layer that is filled but never rendered:
// the assembly animation, primitives by display switch, the frame stamp, reactors and gizmos.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "display/VectorDisplay.h"
#include "effects/ParticleSettingParams.h"
#include "gpu/RenderBuffer.h"
#include "gpu/Texture.h"
#include "model/ExpressionDriver.h"
#include "model/Seed.h"
#include "production/PartCatalogue.h"
#include "production/fxObjBase.h"

namespace {

// A box of half extents half: 8 points, 6 quads, 12 edges.
std::unique_ptr<ObjPart> BoxPart(const glm::vec3& half) {
  // Builds the eight corners from the bits of i: bit 0 picks the sign of x, bit 1 of y, bit 2 of
  // z. For example, i = 5 (binary 101) gives (+half.x, -half.y, +half.z).
  auto part = std::make_unique<ObjPart>("box", 0);
  for (int i = 0; i < 8; ++i)
    part->points.emplace_back((i & 1 ? 1 : -1) * half.x, (i & 2 ? 1 : -1) * half.y, (i & 4 ? 1 : -1) * half.z, 1.0f);
  // Six faces of four corner indices each. Each face walks around its corners in order. For
  // example, 0,1,3,2 is the face where bit 2 is clear (z = -half.z): (-,-), (+,-), (+,+), (-,+) in
  // x and y.
  part->quads = {0, 1, 3, 2, 4, 6, 7, 5, 0, 4, 5, 1, 2, 3, 7, 6, 0, 2, 6, 4, 1, 5, 7, 3};
  // Edges are derived from the faces, so points and quads must be filled first. The drawing cases
  // below count 12 of them for this box.
  part->BuildEdges();
  // The point codes come back later as vertex flags, both on the transformed vertices and on the
  // textured triangle corners.
  part->BuildPointCodes();
  return part;
}

// A pure translation, so column 3 of the result is p. The assembly case reads positions back
// through [3].
glm::mat4 At(const glm::vec3& p) { return glm::translate(glm::mat4(1.0f), p); }

// A machine whose Build places a fixed list and records what it was given.
class TestObject : public fxObjBase {
 public:
  using fxObjBase::fxObjBase;

  // Records what Regenerate has left in place when it calls Build. A later case expects 1 part
  // (the catalogued one) and 0 instances and connectors, which shows generated content is cleared
  // before this call. The seed arrives as the bit pattern of Seed, compared through Bits.
  bool Build(uint32_t& seed, glm::vec3& centre) override {
    ++builds;
    seedAtBuild = seed;
    partsAtBuild = parts.size();
    instancesAtBuild = instances.size() + openConnectors.size();
    // Each placement becomes one attached instance, in list order, so instances[i] matches
    // placements[i].
    for (const auto& [part, iteration, placement] : placements)
      AddAttachedInstance(iteration, nullptr, -1, part, -1, placement);
    // The centre handed back is what the normalising matrix moves to the origin.
    centre = buildCentre;
    return true;
  }
  // Counts the calls, which shows one update per Frame and none from Regenerate alone.
  void UpdateInstance(glm::mat4& /*world*/) override { ++updates; }

  // One instance for Build to add: its part, its iteration and its placement matrix.
  struct Placement {
    ObjPart* part;
    int32_t iteration;
    glm::mat4 placement;
  };
  std::vector<Placement> placements;
  glm::vec3 buildCentre = glm::vec3(0.0f);
  int32_t builds = 0;
  int32_t updates = 0;
  uint32_t seedAtBuild = 0;
  size_t partsAtBuild = 0;
  size_t instancesAtBuild = 0;
};

// Gives each case a fresh object drawing into a vector layer of its own buffer, with frame number
// and global catalogues reset on both sides.
class ObjBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The catalogue is cleared here and in TearDown, so parts a case pushes into PartCatalogue
    // never reach the next case.
    ReleasePartCatalogue();
    // Seed variables such as Hud_Color or ObjW_Tex created by one case would otherwise change
    // colours and texture variables in the next.
    SeedManager::DeleteAllForTests();
    // FrameCounter is global. It is saved and set to a known 100, so frame stamps are predictable,
    // and restored afterwards.
    savedFrameCounter = FrameCounter;
    FrameCounter = 100;
    buffer.name = "Obj";
    buffer.displays[kDisplayVector] = std::make_unique<VectorDisplay>();
    // The object draws into whatever buffer is current. Making the fixture's buffer current is
    // what lets Layer() see the primitives.
    RenderBuffer::Current = &buffer;
    object = std::make_unique<TestObject>(fxObjBase::InitClassDesc());
  }
  void TearDown() override {
    // The object goes first, in the reverse order of SetUp, while the current buffer and seed
    // variables still exist.
    object.reset();
    RenderBuffer::Current = nullptr;
    FrameCounter = savedFrameCounter;
    SeedManager::DeleteAllForTests();
    ReleasePartCatalogue();
  }

  VectorDisplay& Layer() { return *dynamic_cast<VectorDisplay*>(buffer.displays[kDisplayVector].get()); }
  // One frame of the object: the next frame number, the layer emptied (as a render would), the
  // local time advanced by step, then its update.
  void Frame(float step = 0.05f) {
    // Without a new frame number an instance keeps the vertices it transformed earlier.
    // AnInstanceIsTransformedAtMostOncePerFrame relies on exactly this.
    ++FrameCounter;
    // Counts read from the layer then cover this frame only, not the sum of every frame so far.
    Layer().ClearPrimitives();
    object->delta = step;
    // Both the assembly animation and the fade read localTime, so each Frame moves them on by
    // step.
    object->localTime += step;
    object->OnUpdate();
  }
  void Place(ObjPart* part, const glm::mat4& placement, int32_t iteration = 0) {
    // The placement only takes effect at the next build, through Regenerate or a seed rebuild.
    object->placements.push_back({part, iteration, placement});
  }

  RenderBuffer buffer;
  std::unique_ptr<TestObject> object;
  int32_t savedFrameCounter = 0;
};

// Gives the raw bits of a float, which is how Build receives the seed. For example, 0.25f gives
// 0x3E800000.
uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return u;
}

}  // namespace

TEST(ObjBounds, ExtendCentreAndClassify) {
  ObjBounds box;
  EXPECT_TRUE(box.IsEmpty());
  EXPECT_EQ(box.GetCenter(), glm::vec3(0.0f));
  // The first Extend sets both min and max to the point, so the default corners of an empty box
  // never enter the result.
  box.Extend(glm::vec3(1, 2, 3));
  EXPECT_EQ(box.min, glm::vec3(1, 2, 3));
  EXPECT_EQ(box.max, glm::vec3(1, 2, 3));
  box.Extend(glm::vec3(-1, 4, 0));
  EXPECT_EQ(box.min, glm::vec3(-1, 2, 0));
  EXPECT_EQ(box.max, glm::vec3(1, 4, 3));
  // The centre is the midpoint of min and max: ((-1+1)/2, (2+4)/2, (0+3)/2) = (0, 3, 1.5).
  EXPECT_EQ(box.GetCenter(), glm::vec3(0, 3, 1.5f));
  // Only x and y decide emptiness.
  ObjBounds flatZ;
  // Here min.z is greater than max.z, yet the box is not empty, because only x and y are checked.
  flatZ.min = glm::vec3(0, 0, 1);
  flatZ.max = glm::vec3(1, 1, -1);
  EXPECT_FALSE(flatZ.IsEmpty());

  auto make = [](glm::vec3 lo, glm::vec3 hi) {
    ObjBounds b;
    b.min = lo;
    b.max = hi;
    return b;
  };
  const ObjBounds unit = make(glm::vec3(0), glm::vec3(10));
  // Classify returns 0 when the other box lies inside, borders included. It returns 1 when the
  // boxes overlap or only touch, as with x = 10 against max 10. It returns 2 when they are apart
  // or the other box is empty.
  const struct {
    ObjBounds other;
    int32_t expected;
    const char* what;
  } cases[] = {
      {make(glm::vec3(1), glm::vec3(9)), 0, "inside"},
      {make(glm::vec3(0), glm::vec3(10)), 0, "the same box, borders included"},
      {make(glm::vec3(5), glm::vec3(15)), 1, "overlapping"},
      {make(glm::vec3(-5, 1, 1), glm::vec3(5, 2, 2)), 1, "sticking out on x"},
      {make(glm::vec3(1, 1, 11), glm::vec3(2, 2, 12)), 2, "apart on z"},
      {make(glm::vec3(10, 0, 0), glm::vec3(12, 1, 1)), 1, "touching a face"},
      {ObjBounds(), 2, "empty"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unit.Classify(c.other), c.expected) << c.what;
  }
  // Classifying from an empty box also gives 2.
  EXPECT_EQ(ObjBounds().Classify(unit), 2);
}

TEST_F(ObjBaseTest, PropertiesInEditorOrderWithBothEmitterBlocks) {
  const ClassDesc* desc = fxObjBase::GetClassDesc();
  EXPECT_EQ(desc->className, "fxObjBase");
  EXPECT_EQ(desc->category, "_HIDDEN_");
  EXPECT_EQ(desc->color, 0xff57494au);
  std::vector<std::string> keys;
  for (const auto& param : desc->params) keys.push_back(param->name);
  // Counts 18 head keys, one block per emitter, and 4 assembly keys. The index checks below fix
  // kParticleSettingCount at 31: Trays runs from 18 to 48, Reactors from 49 to 79, and Assembly
  // from 80 to 83.
  ASSERT_EQ(keys.size(), 18u + 2u * kParticleSettingCount + 4u);
  const std::vector<std::string> head = {"\xEE\xA2\xB8 EDITOR", "Transform", "TransformLocal", "Size", "Thickness",
                                         "Color", "ColorHud", "Iterations", "Seed", "Display None", "Display Ship",
                                         "Display Poly", "Display Trays", "Display Lights", "Display Reactors",
                                         "Instanciate Reactors", "Mapping Enabled", "Mapping Scale"};
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 18), head);
  EXPECT_EQ(keys[18], "Trays/Debug");
  // Plane Rebound is the last key of the Trays block (18 + 30). ShapeType sits at offset 18 within
  // the Reactors block.
  EXPECT_EQ(keys[18 + 30], "Trays/Plane Rebound");
  EXPECT_EQ(keys[49], "Reactors/Debug");
  EXPECT_EQ(keys[49 + 18], "Reactors/ShapeType");
  EXPECT_EQ(keys[80], "Assembly/IterDelay");
  EXPECT_EQ(keys.back(), "Assembly/DistPow");
  EXPECT_EQ(desc->namePrefix, "");
  // The blocks write the two emitter records.
  const ParamDesc* count = desc->FindParam("Reactors/CountMax");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->type, ParamIntSlider);
  EXPECT_EQ(count->range->maxInt, 10000);
  // Writing through the descriptor shows the Reactors block is bound to the Reactors record: 77
  // lands in Reactors.maxCount, not in Trays.
  WriteParamScalar<int32_t>(object.get(), *count, 77);
  EXPECT_EQ(object->Reactors.maxCount, 77);
  const ParamDesc* shape = desc->FindParam("Trays/ShapeType");
  ASSERT_NE(shape, nullptr);
  // Nine shape names, so index 8 is the last one.
  EXPECT_EQ(shape->enumCount, 9);
  EXPECT_STREQ(shape->enumItems[8], "ScaledBall");
  WriteParamScalar<int32_t>(object.get(), *shape, kShapeDisk);
  EXPECT_EQ(object->Trays.shape, kShapeDisk);
  EXPECT_TRUE(desc->FindParam("Trays/LifeTime")->HasChildren());
  // Defaults of the object and its emitters.
  EXPECT_EQ(object->Seed, 0.678f);
  // Before any build builtSeed is -1. Regenerate sets it to Seed, as the next case shows.
  EXPECT_EQ(object->builtSeed, -1.0f);
  EXPECT_EQ(object->Iterations, 8);
  EXPECT_EQ(object->Thickness, 0.3f);
  EXPECT_TRUE(object->DisplayShip && object->DisplayPoly && object->MappingEnabled && object->DisplayLights);
  EXPECT_FALSE(object->DisplayNone || object->DisplayTrays || object->InstanciateReactors);
  EXPECT_EQ(object->Trays.maxCount, 1000);
  EXPECT_EQ(object->Reactors.rotation, glm::vec2(90.0f, 0.0f));
  // The EDITOR button flips the editor flag.
  object->EditorButton(object.get());
  EXPECT_TRUE(object->editorOpen);
  // The button set the flag to true. Toggling flips it back and returns the new value, false.
  EXPECT_FALSE(object->ToggleEditor());
}

TEST_F(ObjBaseTest, SeedMovesRebuildInTheSameFrameAndOnlySeedIterationsSizeEditsDo) {
  // A catalogued part is already in parts when Build runs, which is why partsAtBuild is 1.
  PartCatalogue.push_back(new ObjPart("catalogued", 0));
  auto box = BoxPart(glm::vec3(1.0f));
  Place(box.get(), At(glm::vec3(3, 0, 0)));
  object->Regenerate();
  ASSERT_EQ(object->builds, 1);
  EXPECT_EQ(object->seedAtBuild, Bits(0.678f));
  EXPECT_EQ(object->partsAtBuild, 1u);
  EXPECT_EQ(object->instancesAtBuild, 0u);
  EXPECT_EQ(object->builtSeed, 0.678f);

  // builtSeed equals Seed, so this frame only updates and does not build.
  Frame();
  EXPECT_EQ(object->builds, 1);
  EXPECT_EQ(object->updates, 1);
  // A new Seed (a seed step or a driver wrote it) is built before this frame draws anything.
  object->placements[0].placement = At(glm::vec3(-3, 0, 0));
  object->Seed = 0.25f;
  Frame();
  EXPECT_EQ(object->builds, 2);
  EXPECT_EQ(object->seedAtBuild, Bits(0.25f));
  ASSERT_EQ(object->instances.size(), 1u);
  EXPECT_EQ(object->instances[0]->placement, At(glm::vec3(-3, 0, 0)));
  ASSERT_GT(Layer().triangles.count, 0);
  // The box at x = -3 spans x from -4 to -2. A first vertex below -1.5 shows the frame drew from
  // the new build, not from the old one at +3.
  EXPECT_LT(Layer().triangles.data[0].v[0].position.x, -1.5f) << "drawn from the new build";
  // Writing the same value again leaves builtSeed matching, so no build happens.
  object->Seed = 0.25f;
  Frame();
  EXPECT_EQ(object->builds, 2);
  // A seed that is not a number rebuilds every frame.
  object->Seed = std::numeric_limits<float>::quiet_NaN();
  // A NaN seed rebuilds on each of the two frames, taking builds from 2 to 4. Returning to a
  // number rebuilds just once more, to 5.
  Frame();
  Frame();
  EXPECT_EQ(object->builds, 4);
  object->Seed = 0.5f;
  Frame();
  EXPECT_EQ(object->builds, 5);

  const struct {
    const char* key;
    bool rebuilds;
  } edits[] = {{"Seed", true}, {"Iterations", true}, {"Size", true}, {"Thickness", false},
               {"Color", false}, {"Display Poly", false}, {"Trays/CountMax", false}};
  for (const auto& edit : edits) {
    const int32_t before = object->builds;
    // The value is not changed here. A Seed, Iterations or Size edit rebuilds anyway, so this path
    // does not compare against builtSeed. The other keys never rebuild.
    object->OnPropertyChanged(object->descriptor->FindParam(edit.key));
    EXPECT_EQ(object->builds - before, edit.rebuilds ? 1 : 0) << edit.key;
  }
  // A null parameter must be accepted.
  object->OnPropertyChanged(nullptr);
}

TEST_F(ObjBaseTest, OfTheDriversOnlyOneThatMovesSeedRebuilds) {
  object->Regenerate();
  const struct {
    const char* key;
    const char* expression;
    bool rebuilds;
  } cases[] = {{"Size", "5", false}, {"Iterations", "3", false}, {"Seed", "0.125", true}, {"Seed", "0.125", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto* driver =
        dynamic_cast<ExpressionDriver*>(object->SetDriverType(object->descriptor->FindParam(c.key), DriverExpression));
    ASSERT_NE(driver, nullptr);
    driver->_sExpression = c.expression;
    // The expression is compiled after it is set and before ApplyDrivers evaluates it.
    driver->Compile();
    const int32_t before = object->builds;
    // The driver writes the value. The build, if any, happens in the Frame that follows.
    object->ApplyDrivers();
    Frame();
    EXPECT_EQ(object->builds - before, c.rebuilds ? 1 : 0);
  }
  EXPECT_EQ(object->Size, 5.0f);
  EXPECT_EQ(object->Iterations, 3);
  EXPECT_EQ(object->seedAtBuild, Bits(0.125f));
}

TEST_F(ObjBaseTest, NormalisingCentresAndScalesToSize) {
  // The box lies flat in z, with half extents 3 and 4 in x and y.
  auto box = BoxPart(glm::vec3(3, 4, 0));  // half diagonal 5
  const struct {
    std::vector<glm::vec3> places;
    glm::vec3 centre;
    float size;
    float scale;
    glm::vec3 buildCentreLandsAt;
  } cases[] = {
      {{glm::vec3(0)}, glm::vec3(0), 10.0f, 2.0f, glm::vec3(0)},
      {{glm::vec3(0)}, glm::vec3(1, 2, 3), 0.0f, 1.0f, glm::vec3(0)},
      {{glm::vec3(-3, 0, 0), glm::vec3(3, 0, 0)}, glm::vec3(0, 4, 0), 13.0f, 13.0f / std::sqrt(52.0f), glm::vec3(0)},
  };
  for (const auto& c : cases) {
    object->placements.clear();
    for (const glm::vec3& p : c.places) Place(box.get(), At(p));
    object->buildCentre = c.centre;
    object->Size = c.size;
    object->Regenerate();
    EXPECT_FLOAT_EQ(object->normalisingScale, c.scale);
    EXPECT_EQ(glm::vec3(object->normalisingMatrix * glm::vec4(c.centre, 1.0f)), c.buildCentreLandsAt);
  }
  // These are the bounds of the last case, two boxes side by side. z stays 0 because the box is
  // flat.
  EXPECT_EQ(object->bounds.min, glm::vec3(-6, -4, 0));
  EXPECT_EQ(object->bounds.max, glm::vec3(6, 4, 0));

  // Nothing built: identity, and the scale of the last build stays.
  object->placements.clear();
  object->buildCentre = glm::vec3(7.0f);
  object->Regenerate();
  EXPECT_TRUE(object->instances.empty());
  EXPECT_TRUE(object->bounds.IsEmpty());
  // With no instances the matrix is identity even though buildCentre is 7, while normalisingScale
  // keeps the last build's value.
  EXPECT_EQ(object->normalisingMatrix, glm::mat4(1.0f));
  EXPECT_FLOAT_EQ(object->normalisingScale, 13.0f / std::sqrt(52.0f));
  Frame();
  EXPECT_EQ(Layer().triangles.count + Layer().lines.count + Layer().dots.count, 0);

  // The base class itself builds nothing.
  fxObjBase base(fxObjBase::GetClassDesc());
  // The base class Build adds no instance, so its matrix stays identity.
  base.Regenerate();
  EXPECT_TRUE(base.instances.empty());
  EXPECT_EQ(base.normalisingMatrix, glm::mat4(1.0f));
}

TEST_F(ObjBaseTest, ColorHudBlendsTowardTheSecondHudColourOnlyWhenItHasOne) {
  auto box = BoxPart(glm::vec3(1.0f));
  Place(box.get(), glm::mat4(1.0f));
  // With polygons off only the edges are drawn, so the first line vertex carries the final colour.
  object->DisplayPoly = false;
  object->Color = glm::vec3(1.0f, 0.0f, 0.0f);
  object->Regenerate();
  // Draws one frame and returns the first line vertex colour, or (-1,-1,-1) when no line was
  // drawn.
  auto lineColour = [&]() {
    Frame();
    return Layer().lines.count > 0 ? Layer().lines.data[0].color : glm::vec3(-1.0f);
  };
  // No variable at all: black is the target.
  object->ColorHud = 0.5f;
  // There is no Hud_Color variable, so the target is black: red mixed halfway toward black gives
  // (0.5, 0, 0).
  EXPECT_EQ(lineColour(), glm::vec3(0.5f, 0.0f, 0.0f));

  SeedColor* one = CreateSeedColor("Hud_Color", "low");
  one->rgb = {0.0f, 0.0f, 1.0f};
  one->floatValues = one->rgb.data();
  // valueSize 12 bytes is three floats, one colour. At ColorHud 1 the target is again black, not a
  // second colour.
  one->valueSize = 12;
  object->ColorHud = 1.0f;
  EXPECT_EQ(lineColour(), glm::vec3(0.0f)) << "one colour only: black, nothing read past it";

  SeedManager::DeleteAllForTests();
  SeedColor* three = CreateSeedColor("Hud_Color", "low|mid|high");
  three->rgb = {9.0f, 9.0f, 9.0f, 0.0f, 1.0f, 0.5f, 9.0f, 9.0f, 9.0f};
  three->floatValues = three->rgb.data();
  // 36 bytes is nine floats, three colours. The second colour, floats 3 to 5, is the target. The
  // 9s around it would show up if the first or third colour were read.
  three->valueSize = 36;
  EXPECT_EQ(lineColour(), glm::vec3(0.0f, 1.0f, 0.5f));
  object->ColorHud = 0.5f;
  // The mix is Color·(1 − ColorHud) + target·ColorHud: (1, 0, 0)·0.5 + (0, 1, 0.5)·0.5 = (0.5,
  // 0.5, 0.25).
  EXPECT_EQ(lineColour(), glm::vec3(0.5f, 0.5f, 0.25f));
  object->ColorHud = 0.0f;
  EXPECT_EQ(lineColour(), glm::vec3(1.0f, 0.0f, 0.0f));
  // The fade scales the result.
  object->FadeIn = 1000;
  object->localTime = 0.0f;
  const glm::vec3 faded = lineColour();
  EXPECT_GT(object->fade, 0.0f);
  EXPECT_LT(object->fade, 1.0f);
  EXPECT_EQ(faded, glm::vec3(object->fade, 0.0f, 0.0f));
}

TEST_F(ObjBaseTest, InstancesWithoutTextureTakeTheObjectTextureVariable) {
  auto box = BoxPart(glm::vec3(1.0f));
  Place(box.get(), glm::mat4(1.0f));
  Place(box.get(), glm::mat4(1.0f));
  object->Regenerate();
  // Neither texture variable exists yet, so instances without a texture get none.
  EXPECT_EQ(object->instances[0]->textureVariable, nullptr) << "no such variable";
  SeedColor* white = CreateSeedColor("ObjW_Tex", "a");
  SeedColor* black = CreateSeedColor("ObjB_Tex", "a");
  object->Regenerate();
  // whiteTexture is on by default, so the instance takes the W variable. Turning it off and
  // rebuilding switches it to the B one.
  EXPECT_EQ(object->instances[1]->textureVariable, FindVariable("ObjW_Tex", nullptr));
  object->whiteTexture = false;
  object->Regenerate();
  EXPECT_EQ(object->instances[1]->textureVariable, FindVariable("ObjB_Tex", nullptr));
  // The two variables must differ, or the two checks above could not tell them apart.
  EXPECT_NE(FindVariable("ObjB_Tex", nullptr), FindVariable("ObjW_Tex", nullptr));
  (void)white;
  (void)black;
}

TEST_F(ObjBaseTest, GeneratedPartsAreReplacedAtEveryRebuildAndCatalogueOnesKept) {
  ObjPart* catalogued = new ObjPart("catalogued", 0);
  PartCatalogue.push_back(catalogued);
  object->Regenerate();
  auto* generated = new ObjPart("generated", 1);
  generated->flags = kPartGenerated;
  object->parts.push_back(generated);
  object->openConnectors.push_back(new OpenConnector());
  object->previewInstances.push_back(new ObjInstance());
  // Regenerate frees parts flagged kPartGenerated and every open connector, but keeps the
  // catalogued part.
  object->Regenerate();  // the sanitizer's leak check sees the generated part and connector freed
  ASSERT_EQ(object->parts.size(), 1u);
  EXPECT_EQ(object->parts[0], catalogued);
  EXPECT_TRUE(object->openConnectors.empty());
  // A generated leaf part is left in place so that destroying the object has to free it.
  object->parts.push_back(new ObjPart("again", 1));
  object->parts.back()->flags = kPartGenerated | kPartLeaf;
  object.reset();  // and the destructor frees the rest
}

TEST_F(ObjBaseTest, ReentryEmptiesEveryParticleSystem) {
  auto part = BoxPart(glm::vec3(1.0f));
  glm::mat4 nozzle(1.0f);
  // Column 2 is the connector's z axis, so the nozzle points along +y.
  nozzle[2] = glm::vec4(0, 1, 0, 0);
  part->AddConnector("Nozzle", nozzle, kConnectorReactor);
  Place(part.get(), glm::mat4(1.0f));
  object->DisplayTrays = true;
  object->InstanciateReactors = true;
  for (ParticleSystem* system : {&object->Trays, &object->Reactors}) {
    system->rate = 200;
    // A rate of 200 and a life of 10 mean no particle dies during the few frames of this case.
    system->life = glm::vec2(10.0f);
  }
  object->Regenerate();
  for (int i = 0; i < 3; ++i) Frame();
  ObjInstance& instance = *object->instances[0];
  EXPECT_FALSE(instance.tray.particles.empty());
  // The part has a single reactor connector, so its instance uses one own emitter.
  EXPECT_EQ(instance.reactorsInUse, 1);
  EXPECT_FALSE(instance.reactors[0].particles.empty());
  // The shared systems are filled by hand, so the re-entry check also covers them.
  object->Trays.particles.resize(3);
  object->Reactors.particles.resize(2);
  object->OnItemEnter();
  EXPECT_TRUE(instance.tray.particles.empty());
  EXPECT_TRUE(instance.reactors[0].particles.empty());
  EXPECT_TRUE(object->Trays.particles.empty());
  EXPECT_TRUE(object->Reactors.particles.empty());
  // They grow again from nothing.
  Frame();
  // One frame of 0.05 at rate 200 gives 200 × 0.05 = 10 particles, counted again from zero.
  EXPECT_EQ(instance.tray.particles.size(), 10u);
}

// ---- drawing ----

TEST_F(ObjBaseTest, AssemblyPartsFlyInIterationAfterIteration) {
  object->AssemblyDistance = 2.0f;
  object->AssemblyDuration = 1.0f;
  object->AssemblyIterDelay = 0.5f;
  object->AssemblyDistPow = 1.0f;
  // The three placed pieces sit 4 from the origin, and the fourth sits at the origin itself. Only
  // the iteration and position matter here, so no part is given.
  ObjInstance third(nullptr, 3, At(glm::vec3(0, 4, 0)));
  ObjInstance first(nullptr, 1, At(glm::vec3(0, 4, 0)));
  ObjInstance root(nullptr, 0, At(glm::vec3(0, 0, 4)));
  ObjInstance centre(nullptr, 3, glm::mat4(1.0f));
  auto distance = [&](const ObjInstance& instance, float t) {
    object->localTime = t;
    return glm::length(glm::vec3(object->GetAssemblyMatrix(instance)[3]));
  };
  const struct {
    const ObjInstance* instance;
    float time;
    float distance;
  } cases[] = {
      {&third, 0.0f, 6.0f}, {&third, 1.0f, 6.0f}, {&third, 1.5f, 5.0f}, {&third, 2.0f, 4.0f}, {&third, 9.0f, 4.0f},
      {&first, 0.0f, 6.0f}, {&first, 0.5f, 5.0f}, {&first, 1.0f, 4.0f}, {&root, 0.0f, 6.0f},  {&root, 1.0f, 4.0f},
      {&centre, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(distance(*c.instance, c.time), c.distance, 1e-5f) << "iteration " << c.instance->iteration << " at "
                                                                   << c.time;
  }
  // The way out is along the part's own direction from the origin.
  object->localTime = 0.0f;
  // The root at (0, 0, 4) is pushed outward along +z by the full 2.
  EXPECT_EQ(glm::vec3(object->GetAssemblyMatrix(root)[3]), glm::vec3(0, 0, 6));
  // Power 0: the full extra distance for ever.
  object->AssemblyDistPow = 0.0f;
  // (1 − progress)^0 is 1 at every time, so the extra 2 never shrinks.
  EXPECT_NEAR(distance(third, 50.0f), 6.0f, 1e-5f);
  // No distance or no duration: no animation.
  object->AssemblyDistPow = 1.0f;
  object->AssemblyDuration = 0.0f;
  // A duration of 0 leaves the piece at its placed distance from the start.
  EXPECT_EQ(distance(third, 0.0f), 4.0f);
}

TEST_F(ObjBaseTest, PrimitivesFollowTheDisplaySwitchesAndTheTextureSource) {
  // A box (6 quads, 12 edges) with two triangles and one pentagon added on other points.
  auto part = BoxPart(glm::vec3(1.0f));
  // Five points, indices 8 to 12, on a unit circle centred at x = 5, apart from the box.
  for (int i = 0; i < 5; ++i)
    part->points.emplace_back(std::cos(i * 1.2566f) + 5.0f, std::sin(i * 1.2566f), 0.0f, 1.0f);
  // Two triangles, 8-9-10 and 10-11-12.
  part->triangles = {8, 9, 10, 10, 11, 12};
  // Polygons are stored as a count followed by that many indices, here one pentagon.
  part->polygons = {5, 8, 9, 10, 11, 12};
  part->BuildEdges();
  part->BuildPointCodes();
  // Edges are stored as index pairs, so half the array length is the edge count.
  const int32_t edges = static_cast<int32_t>(part->edges.size() / 2);
  Place(part.get(), glm::mat4(1.0f));
  object->Regenerate();
  Texture texture;
  texture.SetRawTexture(42);

  const struct {
    bool poly, mapping, texture, ship, none;
    int32_t plain, textured, lineVertices;
  } cases[] = {
      {true, true, true, true, false, 3, 12 + 2, 0},           // quads and triangles textured, polygon a plain fan
      {true, true, false, true, false, 12 + 2 + 3, 0, 0},      // no texture source: everything plain
      {true, false, true, true, false, 12 + 2 + 3, 0, 0},      // mapping off
      {false, true, true, true, false, 0, 0, 4 * edges},       // edges only, untextured
      {true, true, true, false, false, 0, 0, 0},               // Display Ship off
      {true, true, true, true, true, 0, 0, 0},                 // Display None
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "poly " << c.poly << " mapping " << c.mapping << " texture " << c.texture
                                    << " ship " << c.ship << " none " << c.none);
    object->DisplayPoly = c.poly;
    object->MappingEnabled = c.mapping;
    object->DisplayShip = c.ship;
    object->DisplayNone = c.none;
    object->instances[0]->texture = c.texture ? &texture : nullptr;
    // Clearing the variable leaves the texture pointer as the only texture source.
    object->instances[0]->textureVariable = nullptr;
    Frame();
    EXPECT_EQ(Layer().triangles.count, c.plain);
    EXPECT_EQ(Layer().texturedTriangles.count, c.textured);
    EXPECT_EQ(Layer().lines.count, c.lineVertices);
  }

  // Textured faces: the point codes as flags, flag 4 on the third vertex of both quad halves, the
  // seed as UV offset and the mapping scale on the UV scale.
  object->DisplayPoly = object->MappingEnabled = object->DisplayShip = true;
  object->DisplayNone = false;
  object->instances[0]->texture = &texture;
  texture.SetupUV = glm::vec4(0.5f, 2.0f, 3.0f, 4.0f);
  object->MappingScale = 2.0f;
  object->Thickness = 0.25f;
  object->Color = glm::vec3(0.5f);
  Frame();
  VectorDisplay& layer = Layer();
  const uint32_t* q = part->quads.data();
  const VectorTriangle& a = layer.texturedTriangles.data[0];
  const VectorTriangle& b = layer.texturedTriangles.data[1];
  // The first quad is split into (q0, q1, q2) and (q2, q3, q0). Each half flags its third vertex
  // with PTF_TRIANGLE_DISCARDLINE on top of the point code.
  EXPECT_EQ(a.v[0].flags, static_cast<int32_t>(part->pointCodes[q[0]]));
  EXPECT_EQ(a.v[2].flags, static_cast<int32_t>(part->pointCodes[q[2]]) | PTF_TRIANGLE_DISCARDLINE);
  EXPECT_EQ(b.v[0].position, glm::vec3(part->points[q[2]]));
  EXPECT_EQ(b.v[2].flags, static_cast<int32_t>(part->pointCodes[q[0]]) | PTF_TRIANGLE_DISCARDLINE);
  // Textured triangle 12 is the first plain triangle 8-9-10. Its third vertex, point 10, has no
  // added flag.
  EXPECT_EQ(layer.texturedTriangles.data[12].v[2].flags, static_cast<int32_t>(part->pointCodes[10]));
  EXPECT_EQ(layer.materials[0].texture, 42u);
  // The seed goes into both offsets, and the scale is SetupUV.zw times MappingScale: (3·2, 4·2) =
  // (6, 8).
  EXPECT_EQ(layer.materials[0].setupUV, glm::vec4(object->Seed, object->Seed, 6.0f, 8.0f));
  EXPECT_NE(layer.materials[12].id, layer.materials[0].id) << "the triangles take a material of their own";
  // Vertex colour and width take the first two UV setup components as factors.
  EXPECT_EQ(a.v[0].color, glm::vec3(0.25f));
  EXPECT_EQ(a.v[0].width, 0.5f);
  // With keepTextureSetup the texture's own SetupUV passes through unchanged.
  object->instances[0]->keepTextureSetup = true;
  Frame();
  EXPECT_EQ(Layer().materials[0].setupUV, glm::vec4(0.5f, 2.0f, 3.0f, 4.0f));
  // The local Texture dies at the end of the body, before TearDown destroys the object.
  object->instances[0]->texture = nullptr;  // the texture goes before the object
}

TEST_F(ObjBaseTest, AnInstanceIsTransformedAtMostOncePerFrame) {
  auto box = BoxPart(glm::vec3(1.0f));
  Place(box.get(), glm::mat4(1.0f));
  object->DisplayPoly = false;
  object->Regenerate();
  Frame();
  ObjInstance& instance = *object->instances[0];
  ASSERT_EQ(instance.vertices.size(), 8u);
  EXPECT_EQ(instance.frameStamp, FrameCounter);
  // Corner 0 is (-1, -1, -1) under the identity placement.
  EXPECT_EQ(instance.vertices[0].position, glm::vec3(-1.0f));
  EXPECT_EQ(instance.vertices[5].flags, static_cast<int32_t>(box->pointCodes[5]));
  // A second render in the same frame: colour and width are new, the positions are not.
  instance.placement = At(glm::vec3(10, 0, 0));
  object->Color = glm::vec3(0.0f, 1.0f, 0.0f);
  object->Thickness = 1.5f;
  Layer().ClearPrimitives();
  // FrameCounter is unchanged, so the frame stamp matches and the old positions are kept. Colour
  // and width are applied again all the same.
  object->OnUpdate();
  EXPECT_EQ(instance.vertices[0].position, glm::vec3(-1.0f));
  EXPECT_EQ(instance.vertices[0].color, glm::vec3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(instance.vertices[0].width, 1.5f);
  // 12 edges at four line vertices each.
  EXPECT_EQ(Layer().lines.count, 4 * 12);
  Frame();
  // A new frame number re-transforms the vertices: (-1, -1, -1) + (10, 0, 0).
  EXPECT_EQ(instance.vertices[0].position, glm::vec3(9.0f, -1.0f, -1.0f));
}

TEST_F(ObjBaseTest, ReactorsSharedOrOwnTwoAtMostAndScaledByTheirConnector) {
  auto part = BoxPart(glm::vec3(1.0f));
  for (int i = 0; i < 3; ++i) {
    glm::mat4 frame = At(glm::vec3(static_cast<float>(i), 0, 0));
    // The length of the connector's x axis scales the reactor thickness, and the length of its y
    // axis its intensity. Below, width 0.5 × 2 = 1 and colour colorStart × 0.5 × 3.
    frame[0] *= 2.0f;  // thickness x2
    frame[1] *= 3.0f;  // intensity x3
    part->AddConnector("Reactor", frame, kConnectorReactor);
  }
  // A connector without kConnectorReactor gets no reactor.
  part->AddConnector("Mount", glm::mat4(1.0f), 0);
  Place(part.get(), glm::mat4(1.0f));
  object->DisplayShip = false;
  object->Reactors.rate = 100;
  object->Reactors.life = glm::vec2(10.0f);
  object->Reactors.thickness = 0.5f;
  object->Reactors.intensity = 0.5f;
  object->Regenerate();

  // Shared: simulated once a frame, drawn at all three reactors.
  Frame(0.1f);
  const size_t shared = object->Reactors.particles.size();
  // The shared system is simulated once: 100 × 0.1 = 10 particles, whatever the number of
  // connectors.
  EXPECT_EQ(shared, 10u);
  EXPECT_FLOAT_EQ(object->Reactors.totalTime, 0.1f);
  EXPECT_EQ(object->instances[0]->reactorsInUse, 0);
  // 10 particles × 3 reactors × 4 line vertices = 120.
  EXPECT_EQ(Layer().lines.count, static_cast<int32_t>(4 * 3 * shared));
  EXPECT_EQ(Layer().lines.data[0].width, 1.0f);
  EXPECT_EQ(Layer().lines.data[0].color, glm::vec3(object->Reactors.colorStart) * 1.5f);
  // The per-connector scaling is applied at drawing time. The shared record keeps its own
  // thickness and intensity.
  EXPECT_EQ(object->Reactors.thickness, 0.5f);
  EXPECT_EQ(object->Reactors.intensity, 0.5f);

  // Display None hides geometry and trays, never the reactors.
  object->DisplayNone = true;
  Frame(0.1f);
  EXPECT_GT(Layer().lines.count, 0);
  object->DisplayNone = false;

  // Own emitters: the first two reactors only.
  object->InstanciateReactors = true;
  Frame(0.1f);
  ObjInstance& instance = *object->instances[0];
  EXPECT_EQ(instance.reactorsInUse, 2);
  const size_t own = instance.reactors[0].particles.size() + instance.reactors[1].particles.size();
  // Only the first two of the three reactor connectors get an emitter, each growing 10 particles
  // in 0.1: 20 in all, drawn as 80 vertices.
  EXPECT_EQ(own, 20u);
  EXPECT_EQ(Layer().lines.count, static_cast<int32_t>(4 * own));
  // Emitter 1 sits at connector 1, placed at x = 1.
  EXPECT_EQ(instance.reactors[1].position, glm::vec3(1, 0, 0));
  EXPECT_EQ(instance.reactors[0].thickness, 0.5f);
  // With the editor open the shared one serves again.
  object->editorOpen = true;
  Frame(0.1f);
  // With the editor open, own emitters drop back to the shared one.
  EXPECT_EQ(instance.reactorsInUse, 0);
  // Reactors off: nothing.
  object->editorOpen = false;
  object->DisplayReactors = false;
  Frame(0.1f);
  // With DisplayReactors off nothing at all is drawn, since the ship is off too.
  EXPECT_EQ(Layer().lines.count, 0);
}

TEST_F(ObjBaseTest, TraysSitUnderEachPartAlongTheObjectUpAxis) {
  auto box = BoxPart(glm::vec3(2, 1, 3));
  Place(box.get(), At(glm::vec3(10, 0, 0)));
  object->DisplayShip = false;
  object->DisplayReactors = false;
  object->DisplayTrays = true;
  object->Trays.rate = 100;
  object->Trays.life = glm::vec2(10.0f);
  // x and z of the tray size are replaced by the part's half extents, 2 and 3, while y keeps the
  // configured 0.25.
  object->Trays.size = glm::vec3(0.5f, 0.25f, 0.5f);
  // Turning the object 90 degrees about x moves its up axis. Gravity must follow column 1 of the
  // transform, not world y.
  object->Transform.rotation = glm::vec3(90.0f, 0.0f, 0.0f);
  object->Regenerate();
  Frame(0.1f);
  const ParticleSystem& tray = object->instances[0]->tray;
  EXPECT_EQ(tray.size.x, 2.0f);
  EXPECT_EQ(tray.size.y, 0.25f);
  EXPECT_EQ(tray.size.z, 3.0f);
  EXPECT_NEAR(glm::distance(tray.gravityDirection, glm::vec3(object->Transform.matrix[1])), 0.0f, 1e-6f);
  EXPECT_EQ(tray.particles.size(), 10u);
  // 10 particles at four line vertices each.
  EXPECT_EQ(Layer().lines.count, 40);
  object->DisplayNone = true;
  Frame(0.1f);
  EXPECT_EQ(Layer().lines.count, 0);
  // DisplayNone hides the trays but keeps simulating them: 10 more particles in the next 0.1.
  EXPECT_EQ(tray.particles.size(), 20u) << "simulated, not drawn";
}

TEST_F(ObjBaseTest, ConnectorGizmosOnlyWithTheEditorOpen) {
  auto part = BoxPart(glm::vec3(1.0f));
  part->AddConnector("Mount", At(glm::vec3(1, 0, 0)), 0);
  part->AddConnector("Lamp", At(glm::vec3(-1, 0, 0)), kConnectorLight);
  // Iteration 2 is what the open connector below must match.
  Place(part.get(), glm::mat4(1.0f), 2);
  object->DisplayShip = false;
  object->Regenerate();
  Frame();
  // With the editor closed no gizmo is drawn.
  EXPECT_EQ(Layer().lines.count, 0);

  object->editorOpen = true;
  object->gizmoRadius = 1.0f;
  object->gizmoIntensity = 2.0f;
  Frame();
  // The light connector only: eleven strokes, half size, cyan.
  ASSERT_EQ(Layer().lines.count, 11 * 4);
  auto v = [&](int i) -> const VectorVertex& { return Layer().lines.data[i]; };
  EXPECT_EQ(v(0).flags, PTF_LINE_STRIPSTART);
  EXPECT_EQ(v(3).flags, PTF_LINE_STRIPEND);
  EXPECT_EQ(v(0).color, glm::vec3(0.0f, 0.5f, 0.5f));
  // The light connector sits at x = -1, so its half-size gizmo starts 0.5 left and below it.
  EXPECT_EQ(v(0).position, glm::vec3(-1.5f, -0.5f, 0.0f));
  // Vertex 19 ends the fifth stroke, at the apex 1 along the connector's z.
  EXPECT_EQ(v(4 * 4 + 3).position, glm::vec3(-1.0f, 0.0f, 1.0f)) << "the apex, along the connector's z";

  // An open connector of this part and iteration shows its gizmo too, highlighted when selected.
  auto* open = new OpenConnector();
  open->part = part.get();
  open->connector = 0;
  open->iteration = 2;
  object->openConnectors.push_back(open);
  object->selectedConnector = 0;
  Frame();
  ASSERT_EQ(Layer().lines.count, 2 * 11 * 4);
  // The open connector's gizmo comes first in the layer. It is highlighted in yellow with width 4
  // and drawn at full size: (1, 0, 0) + (-1, -1, 0).
  EXPECT_EQ(v(0).color, glm::vec3(1.0f, 1.0f, 0.0f));
  EXPECT_EQ(v(0).width, 4.0f);
  EXPECT_EQ(v(0).position, glm::vec3(0.0f, -1.0f, 0.0f));
  // The open connector no longer matches the instance's iteration, so only the light gizmo is
  // left.
  open->iteration = 1;
  Frame();
  EXPECT_EQ(Layer().lines.count, 11 * 4);
  // A selected part shows every connector.
  object->selectedPart = 0;
  Frame();
  EXPECT_EQ(Layer().lines.count, 2 * 11 * 4);
}
