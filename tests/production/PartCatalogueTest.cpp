// The part catalogue as the vector objects fill it and the ship editor reloads and saves it: parts
// read from an encrypted archive through the data layer, the editor's status line (never the log),
// the designer's originals under ".work/", saving to the disk under the data folder, the exit
// release, and the show's own 30 part files in the archive the build packs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "core/StaticObjects.h"
#include "production/PartCatalogue.h"
#include "production/ProductionStaticObjects.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// A part of n points in a row with one connector, as a file.
std::string PartFile(int32_t points, const char* connector, uint32_t kind = 0) {
  ObjPart part("file", 0);
  for (int32_t i = 0; i < points; ++i) part.points.emplace_back(static_cast<float>(i), 0.0f, 0.0f, 1.0f);
  part.triangles = {0, 1, 2};
  glm::mat4 frame(1.0f);
  frame[2] = glm::vec4(0, 1, 0, 0);
  part.AddConnector(connector, frame, kind);
  std::ostringstream out;
  part.Write(out);
  return out.str();
}

std::string ReadDiskFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PartCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleasePartCatalogue();
    archiveScope.Enter("DataFarvoyage", "./fixture.sts", scratch.path());
  }
  void TearDown() override {
    archiveScope.Leave();
    ReleasePartCatalogue();
  }
  void Pack(const std::map<std::string, std::string>& packed) {
    for (const auto& [path, content] : packed) scratch.Write("pack/DataFarvoyage/mood/Spaceship/" + path, content);
    ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/fixture.sts", kDataArchivePassword));
    ASSERT_TRUE(GetDataArchive().failure.empty()) << GetDataArchive().failure;
  }

  ScratchDir scratch;
  DataArchiveScope archiveScope;
  PartStatus status;
};

}  // namespace

TEST_F(PartCatalogueTest, FilledOnceWithEveryEntryNamed) {
  Pack({{"07.Bracket Engine.part", PartFile(5, "Mount", kConnectorReactor)}});
  const size_t logStart = CopyLogText(GetLog()).size();
  LoadPartCatalogue(status);
  // Only entry 7 has a file: the missing ones stay empty, each said once with its file; 7 says nothing.
  const std::string log = CopyLogText(GetLog()).substr(logStart);
  for (int32_t i = 0; i < 30; ++i) {
    const std::string line = "[Parts] Can't read part " + std::to_string(i) + " from " +
                             PartFilePath(i, kPartCatalogueNames[i], false) +
                             ": not in the data archive; the part stays as it was\n";
    const size_t at = log.find(line);
    EXPECT_EQ(at != std::string::npos, i != 7) << line;
    if (at != std::string::npos) {
      EXPECT_EQ(log.find(line, at + 1), std::string::npos) << line;
    }
  }
  EXPECT_EQ(log.find("part 7 "), std::string::npos) << log;
  EXPECT_EQ(status.text, "Part 7 Loaded");
  EXPECT_EQ(status.countdown, 256);
  ASSERT_EQ(PartCatalogue.size(), 30u);
  for (int32_t i = 0; i < 30; ++i) {
    ASSERT_NE(PartCatalogue[i], nullptr);
    EXPECT_EQ(PartCatalogue[i]->name, kPartCatalogueNames[i]);
    EXPECT_EQ(PartCatalogue[i]->catalogueIndex, i);
    EXPECT_EQ(PartCatalogue[i]->points.empty(), i != 7) << i;
  }
  EXPECT_EQ(kPartCatalogueNames[0], std::string("hull.knuckle"));
  EXPECT_EQ(kPartCatalogueNames[29], std::string("Fore-Bridge"));
  const ObjPart& engine = *PartCatalogue[7];
  EXPECT_EQ(engine.points.size(), 5u);
  EXPECT_EQ(engine.pointCodes.size(), 5u);
  ASSERT_EQ(engine.connectors.size(), 1u);
  EXPECT_EQ(engine.connectors[0].name, "Mount");
  EXPECT_EQ(engine.flags, kPartHasReactor);

  // A second object's start finds it filled and changes nothing.
  PartCatalogue[7]->points.clear();
  const std::vector<ObjPart*> entries = PartCatalogue;
  status = PartStatus();
  const size_t secondStart = CopyLogText(GetLog()).size();
  LoadPartCatalogue(status);
  EXPECT_EQ(CopyLogText(GetLog()).size(), secondStart);
  EXPECT_EQ(PartCatalogue, entries);
  EXPECT_TRUE(PartCatalogue[7]->points.empty());
  EXPECT_TRUE(status.text.empty());
}

TEST_F(PartCatalogueTest, ReloadResetAndMissingFiles) {
  Pack({{"07.Bracket Engine.part", PartFile(5, "Mount")},
        {".work/07.Bracket Engine.part", PartFile(3, "Original")},
        {"03.hull.lump.part", PartFile(4, "Cut").substr(0, 30)}});
  LoadPartCatalogue(status);
  ObjPart& engine = *PartCatalogue[7];
  engine.anchor = glm::mat4(3.0f);

  ASSERT_TRUE(LoadPart(status, 7, "Bracket Engine", true));
  EXPECT_EQ(status.text, "Part 7 Reset");
  EXPECT_EQ(status.countdown, 256);
  EXPECT_EQ(engine.points.size(), 3u);
  ASSERT_EQ(engine.connectors.size(), 1u);
  EXPECT_EQ(engine.connectors[0].name, "Original");
  EXPECT_EQ(engine.anchor, glm::mat4(1.0f));
  EXPECT_EQ(engine.name, "Bracket Engine");

  ASSERT_TRUE(LoadPart(status, 7, "Bracket Engine", false));
  EXPECT_EQ(status.text, "Part 7 Loaded");
  EXPECT_EQ(engine.points.size(), 5u);
  EXPECT_EQ(engine.connectors.size(), 1u);

  // A missing file keeps the entry and the status as they were.
  status = PartStatus{"earlier", 5};
  EXPECT_FALSE(LoadPart(status, 7, "Nothing Here", false));
  EXPECT_FALSE(LoadPart(status, 12, "hull.beard", true));
  EXPECT_EQ(status.text, "earlier");
  EXPECT_EQ(status.countdown, 5);
  EXPECT_EQ(engine.points.size(), 5u);
  EXPECT_EQ(engine.name, "Bracket Engine");

  // A damaged file keeps what was whole and says so.
  ASSERT_TRUE(LoadPart(status, 3, "hull.lump", false));
  EXPECT_EQ(status.text, "Part 3 Loaded (damaged)");
  EXPECT_TRUE(PartCatalogue[3]->connectors.empty());
}

// Every way a part file can fail gives one log line that names the file and the cause; what was
// whole is kept, and the status line marks a damaged read.
TEST_F(PartCatalogueTest, UnreadablePartFilesSayWhichAndWhy) {
  std::string negativePoints = PartFile(4, "A");
  // Version, flags, connector count 1, name length 1, name, 16 floats, kind: then the point count.
  const size_t pointCount = 4 * 4 + 1 + 16 * 4 + 4;
  const int32_t minusOne = -1;
  negativePoints.replace(pointCount, 4, reinterpret_cast<const char*>(&minusOne), 4);
  std::string strayFace = PartFile(3, "A");
  const size_t firstTriangleIndex = pointCount + 4 + 3 * 12 + 4 + 4;
  const uint32_t farPoint = 99;
  strayFace.replace(firstTriangleIndex, 4, reinterpret_cast<const char*>(&farPoint), 4);
  Pack({{"00.hull.knuckle.part", PartFile(4, "A")},
        {"01.empty.part", ""},
        {"02.header.part", PartFile(4, "A").substr(0, 6)},
        {"03.points.part", PartFile(4, "A").substr(0, pointCount + 4 + 12 + 5)},
        {"04.negative.part", negativePoints},
        {"05.stray.part", strayFace},
        {"06.crc.part", PartFile(4, "A")}});
  ASSERT_TRUE(DamageEntryData(scratch.path() + "/fixture.sts", "DataFarvoyage/mood/Spaceship/06.crc.part"));
  const struct {
    int32_t index;  // the file's two digits
    const char* name;
    bool read;  // the file was read (damaged) rather than not at all
    const char* line;
  } rows[] = {
      {1, "missing", false, "Can't read part 1 from mood/Spaceship/01.missing.part: not in the data archive"},
      {1, "empty", false, "Can't read part 1 from mood/Spaceship/01.empty.part: the file is empty"},
      {2, "header", true,
       "Part 2 from mood/Spaceship/02.header.part is damaged: it ends early or holds an impossible count in its "
       "header"},
      {3, "points", true,
       "Part 3 from mood/Spaceship/03.points.part is damaged: it ends early or holds an impossible count in its "
       "point list"},
      {4, "negative", true,
       "Part 4 from mood/Spaceship/04.negative.part is damaged: it ends early or holds an impossible count in its "
       "point list"},
      {5, "stray", true,
       "Part 5 from mood/Spaceship/05.stray.part is damaged: it has faces that name points it does not have"},
      {6, "crc", false, "Can't read part 6 from mood/Spaceship/06.crc.part: damaged entry (its CRC-32 does not match)"},
  };
  for (const auto& row : rows) {
    // The entries before the row's index are made first (their files are not the point here).
    ReleasePartCatalogue();
    for (int32_t i = 0; i < row.index; ++i) LoadPart(status, i, i == 0 ? "hull.knuckle" : "filler", false);
    status = PartStatus{"earlier", 5};
    const size_t logStart = CopyLogText(GetLog()).size();
    EXPECT_EQ(LoadPart(status, row.index, row.name, false), row.read) << row.name;
    const std::string log = CopyLogText(GetLog()).substr(logStart);
    const std::string line = std::string("[Parts] ") + row.line;
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("[Parts]", log.find("[Parts]") + 1), std::string::npos) << "said twice:\n" << log;
    EXPECT_EQ(status.text, row.read ? "Part " + std::to_string(row.index) + " Loaded (damaged)" : "earlier")
        << row.name;
  }
}

TEST_F(PartCatalogueTest, OnlyTheNextEntryCanBeMadeAndOnlyTwoDigitIndices) {
  Pack({{"00.hull.knuckle.part", PartFile(4, "A")}, {"01.Extra.part", PartFile(4, "B")}});
  EXPECT_EQ(PartFilePath(7, "Bracket Engine", false), "mood/Spaceship/07.Bracket Engine.part");
  EXPECT_EQ(PartFilePath(29, "Fore-Bridge", true), "mood/Spaceship/.work/29.Fore-Bridge.part");
  EXPECT_EQ(PartFilePath(100, "x", false), "");
  EXPECT_EQ(PartFilePath(-1, "x", false), "");

  EXPECT_FALSE(LoadPart(status, 1, "Extra", false));  // past the end of the empty catalogue
  EXPECT_FALSE(LoadPart(status, -1, "hull.knuckle", false));
  EXPECT_FALSE(LoadPart(status, 0, nullptr, false));
  EXPECT_TRUE(PartCatalogue.empty());
  ASSERT_TRUE(LoadPart(status, 0, "hull.knuckle", false));
  ASSERT_TRUE(LoadPart(status, 1, "Extra", false));
  ASSERT_EQ(PartCatalogue.size(), 2u);
  EXPECT_EQ(PartCatalogue[1]->name, "Extra");
  EXPECT_EQ(PartCatalogue[1]->catalogueIndex, 1);
  // A missing file still makes the entry, empty and named.
  EXPECT_FALSE(LoadPart(status, 2, "Missing", false));
  ASSERT_EQ(PartCatalogue.size(), 3u);
  EXPECT_EQ(PartCatalogue[2]->name, "Missing");
  EXPECT_TRUE(PartCatalogue[2]->points.empty());
  EXPECT_EQ(status.text, "Part 1 Loaded");
}

TEST_F(PartCatalogueTest, SaveWritesUnderTheDataFolderAndReadsBack) {
  Pack({{"07.Bracket Engine.part", PartFile(5, "Mount")}});
  LoadPartCatalogue(status);
  ObjPart& engine = *PartCatalogue[7];
  glm::mat4 frame(1.0f);
  frame[2] = glm::vec4(0, 0, -1, 0);
  engine.AddConnector("Keel", frame, kConnectorReactor);
  const std::string folder = scratch.path() + "/DataFarvoyage/mood/Spaceship";
  const std::string path = folder + "/07.Bracket Engine.part";

  // No folder to write into: nothing written, nothing said.
  status = PartStatus();
  EXPECT_FALSE(SavePart(status, 7, "Bracket Engine"));
  EXPECT_TRUE(status.text.empty());
  EXPECT_FALSE(fs::exists(path));

  fs::create_directories(folder);
  ASSERT_TRUE(SavePart(status, 7, "Bracket Engine"));
  EXPECT_EQ(status.text, "Part 7 Saved");
  EXPECT_EQ(status.countdown, 256);
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder), {}), std::vector<fs::path>{path});
  ObjPart back("back", 7);
  std::istringstream in(ReadDiskFile(path));
  ASSERT_TRUE(back.Read(in));
  EXPECT_EQ(back.points, engine.points);
  ASSERT_EQ(back.connectors.size(), 2u);
  EXPECT_EQ(back.connectors[1].name, "Keel");
  EXPECT_EQ(back.connectors[1].kind, kConnectorReactor | kConnectorZNeg);
  EXPECT_EQ(back.flags, kPartHasReactor);

  status = PartStatus();
  EXPECT_FALSE(SavePart(status, 30, "Beyond"));
  EXPECT_FALSE(SavePart(status, -1, "Before"));
  EXPECT_FALSE(SavePart(status, 7, nullptr));
  EXPECT_TRUE(status.text.empty());
}

TEST_F(PartCatalogueTest, ExitReleaseEmptiesTheCatalogue) {
  Pack({{"07.Bracket Engine.part", PartFile(5, "Mount")}});
  LoadPartCatalogue(status);
  ASSERT_EQ(PartCatalogue.size(), 30u);
  StaticObjectRegistry registry;
  RegisterProductionStaticObjects(registry);
  ASSERT_TRUE(registry.HasRelease(StaticObject::ObjPartCatalogue));
  registry.ReleaseAll();
  EXPECT_TRUE(PartCatalogue.empty());
  EXPECT_EQ(PartCatalogue.capacity(), 0u);
  // Filled again by the next object that starts.
  LoadPartCatalogue(status);
  EXPECT_EQ(PartCatalogue.size(), 30u);
}

// The show's parts: every file is in the archive, reads whole with points, faces and connectors,
// and is exactly what the program's writer makes of it.
TEST(ShowParts, AllThirtyLoadFromThePackedArchive) {
  ReleasePartCatalogue();
  DataArchiveScope archiveScope;
  archiveScope.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  ASSERT_TRUE(GetDataArchive().failure.empty()) << GetDataArchive().failure;
  PartStatus status;
  LoadPartCatalogue(status);
  EXPECT_EQ(status.text, "Part 29 Loaded");
  ASSERT_EQ(PartCatalogue.size(), 30u);
  int32_t hulls = 0, leaves = 0, reactorParts = 0;
  for (int32_t i = 0; i < 30; ++i) {
    SCOPED_TRACE(kPartCatalogueNames[i]);
    EXPECT_TRUE(DataFileExists(PartFilePath(i, kPartCatalogueNames[i], false)));
    ObjPart& part = *PartCatalogue[i];
    EXPECT_GE(part.points.size(), 6u);
    EXPECT_EQ(part.pointCodes.size(), part.points.size());
    EXPECT_FALSE(part.quads.empty() && part.triangles.empty() && part.polygons.empty());
    EXPECT_FALSE(part.edges.empty());
    const bool hasReactor = std::any_of(part.connectors.begin(), part.connectors.end(),
                                        [](const ObjConnector& c) { return (c.kind & kConnectorReactor) != 0; });
    EXPECT_TRUE(std::any_of(part.connectors.begin(), part.connectors.end(), [](const ObjConnector& c) {
      return (c.kind & (kConnectorReactor | kConnectorLight)) == 0;
    })) << "a part that nothing can attach";
    EXPECT_EQ((part.flags & kPartHasReactor) != 0, hasReactor);
    EXPECT_GE(part.flags, 0);
    hulls += (part.flags & kPartHull) != 0;
    leaves += (part.flags & kPartLeaf) != 0;
    reactorParts += hasReactor;

    int32_t bytes = 0;
    char* data = GetDataArchive().ReadFile(PartFilePath(i, kPartCatalogueNames[i], false), bytes);
    ASSERT_NE(data, nullptr);
    const std::string file(data, static_cast<size_t>(bytes));
    std::free(data);
    std::ostringstream out;
    ASSERT_TRUE(part.Write(out));
    EXPECT_EQ(out.str(), file);
  }
  EXPECT_GE(hulls, 5);
  EXPECT_GE(leaves, 5);
  EXPECT_GE(reactorParts, 5);
  archiveScope.Leave();
  ReleasePartCatalogue();
}
