// The configuration files and the word list read the way the player reads them: from an encrypted
// archive through the data layer (no test reader installed).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "SeedTestSupport.h"
#include "core/DataArchive.h"
#include "model/SeedString.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace {

// Each test packs its files into an encrypted archive in a scratch directory. The data layer then
// reads from that archive through the scope.
class SeedArchive : public SeedFixture {
 protected:
  void SetUp() override {
    SeedFixture::SetUp();
    // The reader is cleared so reads go to the archive instead of a test reader.
    SetDataTextReader(nullptr);
    // The scope is entered before Pack writes the archive. Each test packs before it reads any
    // data.
    archiveScope.Enter("DataFarvoyage", "./fixture.sts", scratch.path());
  }
  void TearDown() override {
    // The steps run in reverse of SetUp: leave the archive, then run the base teardown.
    archiveScope.Leave();
    SeedFixture::TearDown();
  }
  void Pack(const std::map<std::string, std::string>& packed) {
    // Every file goes under the DataFarvoyage folder, the same name the scope enters.
    for (const auto& [path, content] : packed) scratch.Write("pack/DataFarvoyage/" + path, content);
    // A failed ASSERT here returns only from Pack. The test itself carries on.
    ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/fixture.sts", kDataArchivePassword));
  }

  ScratchDir scratch;
  DataArchiveScope archiveScope;
};

}  // namespace

TEST_F(SeedArchive, ConfigurationAndWordListComeFromTheArchive) {
  // CRLF line ends appear in both the JSON and the word list.
  Pack({{"VariableConfig.json", "[{\"Name\": \"Fog\",\r\n \"01\": 0.5}]\r\n"},
        {"SeedConfig.json", R"([{"Name": "Hue", "Default": 2}])"},
        {"font/common-syllables.txt", "ka\r\nro\r\n"}});
  VariableFloat* fog = CreateVariableFloat("Fog", "near|far");
  SeedFloat* hue = CreateSeedFloat("Hue", "");
  auto* names = new SeedString("Names", "");
  SeedManager::Register(names);
  names->LoadWordList("font/common-syllables.txt");
  // "ka\r\n" is 4 bytes long, so "ro" starts at offset 4.
  EXPECT_EQ(names->lineStarts, (std::vector<uint32_t>{0, 4}));

  ASSERT_TRUE(VariableManager::LoadConfig());
  EXPECT_EQ(fog->values[1], 0.5f);
  ASSERT_TRUE(SeedManager::LoadConfig());
  EXPECT_EQ(hue->seedNumber, 2);
  // Default 2 sets the seed number to 2. The first value is the float drawn from the state after
  // stepping from 2.
  EXPECT_EQ(hue->values[0], ReferenceFloat(ReferenceNext(2)));
}

TEST_F(SeedArchive, MissingFilesChangeNothing) {
  Pack({{"other.txt", "x"}});
  SeedFloat* hue = CreateSeedFloat("Hue", "");
  auto* names = new SeedString("Names", "");
  SeedManager::Register(names);
  names->LoadWordList("font/common-syllables.txt");
  EXPECT_TRUE(names->text.empty());
  // With the configuration files missing from the archive, both loads fail, hue keeps 0 and
  // ParamsChanged stays false.
  EXPECT_FALSE(VariableManager::LoadConfig());
  EXPECT_FALSE(SeedManager::LoadConfig());
  EXPECT_EQ(hue->values[0], 0.0f);
  EXPECT_FALSE(ParamsChanged);
}

// The show's own data: both configurations parse and generate, and the word list makes names.
TEST_F(SeedArchive, ShowDataConfiguresAndGenerates) {
  // The real show data is read from the source tree and packed as it is.
  const std::string dataDir = SourceDir() + "/data/DataFarvoyage";
  std::map<std::string, std::string> packed;
  for (const char* path : {"VariableConfig.json", "SeedConfig.json", "font/common-syllables.txt"}) {
    std::ifstream in(dataDir + "/" + path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    packed[path] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  Pack(packed);
  SeedFloat* seed = CreateSeedFloat("Any", "");
  auto* names = new SeedString("Planet_String", "intro");
  SeedManager::Register(names);
  names->LoadWordList("font/common-syllables.txt");
  EXPECT_GT(names->lineStarts.size(), 50u);
  EXPECT_TRUE(VariableManager::LoadConfig());
  EXPECT_TRUE(SeedManager::LoadConfig());
  EXPECT_NE(seed->values[0], 0.0f);
  // A name of 4 to 10 characters is generated for salt 0 and must be all uppercase letters.
  const std::string name = names->GenerateText(0, 4, 10);
  EXPECT_GE(name.size(), 4u);
  EXPECT_LE(name.size(), 10u);
  for (char c : name) EXPECT_TRUE(c >= 'A' && c <= 'Z') << name;
}
