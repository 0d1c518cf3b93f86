// The vector objects with the part catalogue and on real GL: the catalogue loaded once by the first
// object that starts (from the archive, status on the object, never the log; also in a played
// timeline), reset from ".work", saves that fail said so; the show's 30 parts after a start with
// their flags; and parts drawn into a created vector layer and read back, as lines, as lit
// textured faces, and as a mirror copy lit like its original's mirror image.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "EffectDrawFixture.h"
#include "TimelineRunFixture.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "display/VectorDisplay.h"
#include "gpu/Texture.h"
#include "model/SafeJson.h"
#include "production/PartCatalogue.h"
#include "production/fxObjBase.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// A machine that places the given parts (by catalogue index, or a part of its own) at the origin.
class PlacingObject : public fxObjBase {
 public:
  using fxObjBase::fxObjBase;
  bool Build(uint32_t& /*seed*/, glm::vec3& /*centre*/) override {
    for (int32_t index : catalogueIndices)
      if (index < static_cast<int32_t>(parts.size())) AddAttachedInstance(0, nullptr, -1, parts[index], -1, glm::mat4(1.0f));
    if (ownPart && ownPlacements.empty()) AddAttachedInstance(0, nullptr, -1, ownPart, -1, glm::mat4(1.0f));
    for (const glm::mat4& placement : ownPlacements) AddAttachedInstance(0, nullptr, -1, ownPart, -1, placement);
    return true;
  }
  std::vector<int32_t> catalogueIndices;
  ObjPart* ownPart = nullptr;
  std::vector<glm::mat4> ownPlacements;  // where ownPart goes, when not at the origin
};

std::string PartFile(int32_t points, const char* connector, int32_t flags) {
  ObjPart part("file", 0);
  for (int32_t i = 0; i < points; ++i) part.points.emplace_back(static_cast<float>(i), 1.0f, 0.0f, 1.0f);
  part.triangles = {0, 1, 2};
  part.flags = flags;
  part.AddConnector(connector, glm::mat4(1.0f), 0);
  std::ostringstream out;
  part.Write(out);
  return out.str();
}

class ObjCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleasePartCatalogue();
    archiveScope.Enter("DataFarvoyage", "./fixture.sts", scratch.path());
  }
  void TearDown() override {
    archiveScope.Leave();
    ReleasePartCatalogue();
  }

  ScratchDir scratch;
  DataArchiveScope archiveScope;
};

}  // namespace

TEST_F(ObjCatalogueTest, FirstStartLoadsOnceResetReadsWorkCopiesAndFailedSavesSaySo) {
  for (const auto& [path, content] :
       {std::pair<std::string, std::string>{"03.hull.lump.part", PartFile(4, "Top", kPartHull)},
        {"07.Bracket Engine.part", PartFile(5, "Mount", kPartLeaf)},
        {".work/07.Bracket Engine.part", PartFile(3, "Original", kPartLeaf | kPartCanPitch)}})
    scratch.Write("pack/DataFarvoyage/mood/Spaceship/" + path, content);
  ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/fixture.sts", kDataArchivePassword));

  const std::string logBefore = CopyLogText(GetLog());
  PlacingObject first(fxObjBase::InitClassDesc());
  first.catalogueIndices = {3};
  first.OnStartDemo();
  // Only the missing part files are said, one line each; the parts read say nothing.
  const std::string said = CopyLogText(GetLog()).substr(logBefore.size());
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 28) << said;
  EXPECT_NE(said.find("[Parts] Can't read part 12 from mood/Spaceship/12.hull.beard.part: not in the data archive"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("part 3 "), std::string::npos) << said;
  EXPECT_EQ(said.find("part 7 "), std::string::npos) << said;
  EXPECT_EQ(first.partStatus.text, "Part 7 Loaded");
  EXPECT_EQ(first.partStatus.countdown, 256);
  ASSERT_EQ(PartCatalogue.size(), 30u);
  EXPECT_EQ(first.parts, PartCatalogue);
  EXPECT_EQ(PartCatalogue[12]->name, "hull.beard");  // missing: named and empty
  EXPECT_TRUE(PartCatalogue[12]->points.empty());
  EXPECT_EQ(PartCatalogue[3]->flags, kPartHull);
  ASSERT_EQ(first.instances.size(), 1u);
  EXPECT_EQ(first.instances[0]->part, PartCatalogue[3]);
  EXPECT_EQ(first.transform, &first.worldTransform);
  EXPECT_EQ(first.gridMatrix[0][0], 10.0f);

  // A second object finds the catalogue filled: nothing read, nothing said.
  PartCatalogue[7]->points.clear();
  PlacingObject second(fxObjBase::InitClassDesc());
  second.OnStartDemo();
  EXPECT_TRUE(PartCatalogue[7]->points.empty());
  EXPECT_TRUE(second.partStatus.text.empty());

  // The editor's reset reads the designer's copy under ".work/".
  EXPECT_TRUE(second.LoadPart(7, "Bracket Engine", true));
  EXPECT_EQ(second.partStatus.text, "Part 7 Reset");
  EXPECT_EQ(PartCatalogue[7]->points.size(), 3u);
  EXPECT_EQ(PartCatalogue[7]->flags, kPartLeaf | kPartCanPitch);
  EXPECT_EQ(PartCatalogue[7]->connectors[0].name, "Original");
  // A missing file keeps the entry and the status.
  EXPECT_FALSE(second.LoadPart(12, "hull.beard", true));
  EXPECT_EQ(second.partStatus.text, "Part 7 Reset");

  // Saves go to the disk under the data folder, and fail out loud only by their result.
  const std::string folder = scratch.path() + "/DataFarvoyage/mood/Spaceship";
  second.partStatus = PartStatus();
  EXPECT_FALSE(second.SavePart(7, "Bracket Engine")) << "no folder";
  fs::create_directories(folder + "/07.Bracket Engine.part");  // a folder where the file should go
  EXPECT_FALSE(second.SavePart(7, "Bracket Engine"));
  EXPECT_TRUE(second.partStatus.text.empty());
  fs::remove(folder + "/07.Bracket Engine.part");
  if (geteuid() != 0) {  // the superuser writes into read-only folders
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(second.SavePart(7, "Bracket Engine")) << "read-only folder";
    EXPECT_TRUE(second.partStatus.text.empty());
    fs::permissions(folder, fs::perms::owner_all);
  }
  EXPECT_TRUE(second.SavePart(7, "Bracket Engine"));
  EXPECT_EQ(second.partStatus.text, "Part 7 Saved");
  EXPECT_TRUE(fs::exists(folder + "/07.Bracket Engine.part"));
}

// The show's parts, as the first object's start reads them from the packed archive: all 30, each
// with the flags its file holds.
TEST(ShowPartsAfterStart, AllThirtyWithTheirFlags) {
  ReleasePartCatalogue();
  DataArchiveScope archiveScope;
  archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  ASSERT_TRUE(GetDataArchive().failure.empty()) << GetDataArchive().failure;
  PlacingObject object(fxObjBase::InitClassDesc());
  object.OnStartDemo();
  EXPECT_EQ(object.partStatus.text, "Part 29 Loaded");
  ASSERT_EQ(PartCatalogue.size(), 30u);
  int32_t hulls = 0;
  for (int32_t i = 0; i < 30; ++i) {
    SCOPED_TRACE(kPartCatalogueNames[i]);
    const ObjPart& part = *PartCatalogue[i];
    EXPECT_EQ(part.name, kPartCatalogueNames[i]);
    EXPECT_FALSE(part.points.empty());
    int32_t bytes = 0;
    char* data = GetDataArchive().ReadFile(PartFilePath(i, kPartCatalogueNames[i], false), bytes);
    ASSERT_NE(data, nullptr);
    ASSERT_GE(bytes, 8);
    int32_t fileFlags = 0;
    std::memcpy(&fileFlags, data + 4, 4);
    std::free(data);
    EXPECT_EQ(part.flags, fileFlags);
    hulls += (part.flags & kPartHull) != 0;
  }
  EXPECT_GT(hulls, 0);
  archiveScope.Leave();
  ReleasePartCatalogue();
}

namespace {

class ObjDrawTest : public EffectDrawTest {
 protected:
  void SetUp() override {
    EffectDrawTest::SetUp();
    auto layer = std::make_unique<VectorDisplay>();
    ASSERT_TRUE(layer->Create("Test", kSize, kSize, nullptr)) << layer->errorText;
    layer->params.colorBrightness = 0.0f;  // no glow: only what is drawn lights pixels
    camera.displays[kDisplayVector] = std::move(layer);
    SetOrthoCamera(32.0f);  // one world unit per pixel
    std::vector<uint8_t> texels(4 * 4, 0);
    for (size_t i = 0; i < texels.size(); i += 4) texels[i + 1] = texels[i + 3] = 255;  // opaque green
    textures.push_back(MakeTexture(2, 2, texels));
    greenTexture.SetRawTexture(textures.back());
    object = std::make_unique<PlacingObject>(fxObjBase::InitClassDesc());
    object->Color = glm::vec3(1.0f, 0.0f, 0.0f);
    object->Thickness = 0.4f;
  }
  void TearDown() override {
    object.reset();
    camera.displays[kDisplayVector].reset();
    EffectDrawTest::TearDown();
    ReleasePartCatalogue();
  }

  VectorDisplay& Layer() { return *dynamic_cast<VectorDisplay*>(camera.displays[kDisplayVector].get()); }
  // The object's frame drawn and the layer rendered into the cleared target.
  void Draw() {
    Clear(0);
    ++FrameCounter;
    object->OnUpdate();
    Layer().Render(nullptr, false);
  }
  struct Census {
    int red = 0, green = 0;
    std::vector<int> greenLevels;
  };
  Census Count() {
    const std::vector<uint8_t> p = ReadPixels(0, 0, kSize, kSize);
    Census c;
    for (size_t i = 0; i < p.size(); i += 4) {
      if (p[i] > 100 && p[i + 1] < 60) ++c.red;
      if (p[i + 1] > 40 && p[i] < p[i + 1] / 2) {
        ++c.green;
        c.greenLevels.push_back(p[i + 1] / 16);
      }
    }
    return c;
  }
  static int Distinct(std::vector<int> levels) {
    std::sort(levels.begin(), levels.end());
    return static_cast<int>(std::unique(levels.begin(), levels.end()) - levels.begin());
  }

  Texture greenTexture;
  std::unique_ptr<PlacingObject> object;
};

}  // namespace

TEST_F(ObjDrawTest, TexturedQuadShowsItsTextureInsideAndItsEdgesInTheLineColour) {
  if (!window) GTEST_SKIP() << "no GL";
  ObjPart plate("plate", 0);
  plate.points = {{-20, -20, 0, 1}, {20, -20, 0, 1}, {20, 20, 0, 1}, {-20, 20, 0, 1}};
  plate.quads = {0, 1, 2, 3};
  plate.BuildEdges();
  plate.BuildPointCodes();
  object->ownPart = &plate;
  object->Regenerate();
  object->instances[0]->texture = &greenTexture;
  object->instances[0]->textureVariable = nullptr;
  Draw();
  const Pixel centre = At(32, 32);
  EXPECT_GT(centre.g, 60);
  EXPECT_LT(centre.r, centre.g / 2);
  EXPECT_EQ(At(3, 32).g, 0) << "outside the plate";
  EXPECT_GT(At(12, 32).r, 100) << "the left edge in the line colour";

  // Without a texture source the faces are plain: no green anywhere.
  object->instances[0]->texture = nullptr;
  Draw();
  EXPECT_EQ(Count().green, 0);
  EXPECT_GT(At(12, 32).r, 100);
}

TEST_F(ObjDrawTest, CataloguePartAsLinesAndAsLitTexturedFaces) {
  if (!window) GTEST_SKIP() << "no GL";
  ReleasePartCatalogue();
  DataArchiveScope archiveScope;
  archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  object->catalogueIndices = {0};
  object->Size = 24.0f;  // half its diagonal: well inside the 64-pixel view
  object->Transform.rotation = glm::vec3(-60.0f, 0.0f, 30.0f);  // seen from above and aside
  object->OnStartDemo();
  archiveScope.Leave();
  ASSERT_FALSE(object->instances.empty());
  ASSERT_FALSE(object->instances[0]->part->edges.empty());
  object->instances[0]->texture = &greenTexture;
  object->instances[0]->textureVariable = nullptr;

  object->DisplayPoly = false;
  Draw();
  const Census lines = Count();
  EXPECT_GT(lines.red, 60) << "the edges";
  EXPECT_EQ(lines.green, 0);

  // Faces without their outlines, so that what shows is the faces' own shading.
  object->DisplayPoly = true;
  Layer().params.thicknessFactor = 0.0f;
  Layer().params.thicknessMinMax = glm::vec2(0.0f, 0.0001f);
  Layer().params.ambientColor = glm::vec3(0.3f);
  Layer().params.lightDiffuse = 1.0f;
  Draw();
  const Census faces = Count();
  EXPECT_GT(faces.green, 200) << "the faces, textured";
  EXPECT_GE(Distinct(faces.greenLevels), 3) << "faces turned differently to the light shade differently";
}

// A part and its mirror copy (Sx × F) through x = 0, lit by a light that is itself symmetric in x:
// the copy must look like the original's mirror image, each face as bright as its twin. Drawn with
// the original's windings the copy would be turned inside out: its front faces culled, its back
// faces shown and lit from inside.
TEST_F(ObjDrawTest, AMirroredCopyIsLitAsTheMirrorImageOfItsOriginal) {
  if (!window) GTEST_SKIP() << "no GL";
  // A pyramid, not symmetric through its centre: its base seen from the front is lit otherwise
  // than its four sides.
  ObjPart pyramid("pyramid", 0);
  pyramid.points = {{-7, -7, -4, 1}, {7, -7, -4, 1}, {7, 7, -4, 1}, {-7, 7, -4, 1}, {0, 0, 4, 1}};
  pyramid.quads = {0, 3, 2, 1};
  pyramid.triangles = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
  pyramid.BuildEdges();
  pyramid.BuildPointCodes();
  const glm::mat4 identity(1.0f);
  const glm::mat4 f = glm::translate(identity, glm::vec3(14, 0, 0)) *
                      glm::rotate(identity, glm::radians(30.0f), glm::vec3(0, 1, 0)) *
                      glm::rotate(identity, glm::radians(-25.0f), glm::vec3(1, 0, 0));
  const glm::mat4 sx = glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, 1));
  object->ownPart = &pyramid;
  object->ownPlacements = {f, sx * f};
  object->Size = 24.0f;
  object->Regenerate();
  for (ObjInstance* instance : object->instances) {
    instance->texture = &greenTexture;
    instance->textureVariable = nullptr;
  }
  Layer().params.thicknessFactor = 0.0f;
  Layer().params.thicknessMinMax = glm::vec2(0.0f, 0.0001f);
  Layer().params.ambientColor = glm::vec3(0.2f);
  Layer().params.lightDiffuse = 1.0f;
  Layer().params.lightDirection = glm::vec3(0.0f, -0.5f, -1.0f);
  ASSERT_TRUE(Layer().params.triangleCulling);
  Draw();

  const std::vector<uint8_t> p = ReadPixels(0, 0, kSize, kSize);
  auto green = [&](int x, int y) { return static_cast<int>(p[static_cast<size_t>(4 * (y * kSize + x) + 1)]); };
  int lit = 0, differing = 0;
  std::vector<int> levels;
  for (int y = 0; y < kSize; ++y)
    for (int x = kSize / 2; x < kSize; ++x) {
      const int original = green(x, y), copy = green(kSize - 1 - x, y);
      if (original == 0 && copy == 0) continue;
      ++lit;
      if (original > 0) levels.push_back(original / 16);
      differing += std::abs(original - copy) > 12;
    }
  EXPECT_GT(lit, 150) << "both copies drawn";
  EXPECT_GE(Distinct(levels), 3) << "the sides turned differently to the light shade differently";
  // Only pixels on the faces' borders may be rasterised differently on the two sides.
  EXPECT_LT(differing, lit / 20) << differing << " of " << lit << " pixels differ from their mirror image";
}

namespace {

class ObjTimelineRun : public TimelineRunTest {
 protected:
  ObjTimelineRun() : TimelineRunTest(64, 64, true) {}
};

}  // namespace

// Two machine items in a played timeline with the production's setup: their properties load by
// their keys (emitter blocks and assembly included), the first to start fills the catalogue from
// the packed archive, the second finds it filled.
TEST_F(ObjTimelineRun, FirstObjectToStartLoadsTheCatalogueFromTheArchive) {
  if (!window) GTEST_SKIP() << "no GL";
  ReleasePartCatalogue();
  Json::Value timeline;
  ASSERT_TRUE(JsonParse(R"({"FramerateBPM": 120, "FramerateSubdiv": 30, "Tracks": [{"Items": [
      {"FrameStart": 0, "FrameEnd": 59, "FX": {"Class": "fxObjSpaceship", "Properties": {
        "Name": "Ship", "Seed": 0.3, "Iterations": 4, "Trays/CountMax": 50, "Reactors/ShapeType": 4,
        "Reactors/LifeTime.y": 1.5, "Assembly/Duration": 2.0, "Display Trays": true}}},
      {"FrameStart": 0, "FrameEnd": 59, "FX": {"Class": "fxObjBase", "Properties": {"Name": "Base"}}}]}]})",
                        timeline));
  root.LoadJson(timeline, true, true);
  auto* ship = dynamic_cast<fxObjBase*>(root.FindFx("Ship"));
  auto* base = dynamic_cast<fxObjBase*>(root.FindFx("Base"));
  ASSERT_NE(ship, nullptr);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(ship->Trays.maxCount, 50);
  EXPECT_EQ(ship->Reactors.shape, kShapeEllipsoid);
  EXPECT_EQ(ship->Reactors.life.y, 1.5f);
  EXPECT_EQ(ship->AssemblyDuration, 2.0f);
  EXPECT_EQ(ship->Iterations, 4);
  EXPECT_TRUE(ship->DisplayTrays);

  root.Start();
  Frame(1.0f / 60.0f);
  ASSERT_EQ(PartCatalogue.size(), 30u);
  for (const ObjPart* part : PartCatalogue) EXPECT_FALSE(part->points.empty()) << part->name;
  EXPECT_EQ(ship->partStatus.text, "Part 29 Loaded");
  EXPECT_TRUE(base->partStatus.text.empty()) << "the catalogue was already filled";
  EXPECT_EQ(ship->parts, PartCatalogue);
  EXPECT_EQ(base->parts, PartCatalogue);
  EXPECT_EQ(ship->builtSeed, 0.3f);
  EXPECT_EQ(ship->transform, &ship->worldTransform);
  root.Clear();
  ReleasePartCatalogue();
}
