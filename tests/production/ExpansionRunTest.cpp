// The line and virus expansion timelines of the packed show data, loaded and played as the player
// does after the production's setup: their loads read what the data packer lists for them, the line
// routes grow from the seed line, and the colony spreads over the seed's continent map, another one
// for another demo seed. The virus seeds get the img/virus/ pictures here, whatever the shipped
// seed configuration lists.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gpu/Texture.h"
#include "model/SafeJson.h"
#include "model/Seed.h"
#include "model/Variable.h"
#include "LoadingListFixture.h"
#include "TimelineRunFixture.h"
#include "support/TestPaths.h"

namespace {

constexpr int kShotWidth = 256;
constexpr int kShotHeight = 144;

class ExpansionRun : public TimelineRunTest {
 protected:
  ExpansionRun() : TimelineRunTest(kShotWidth, kShotHeight, true) {}

  // The virus seeds' slots filled from the pictures our script makes, then generated for the demo
  // seed in force; returns the chosen map's file name.
  std::string ConfigureVirusSeeds() {
    std::string texs[2];
    for (int k = 0; k < 8; ++k) {
      const std::string n = std::to_string(k % 4);
      texs[0] += std::string(k ? "," : "") + R"({"file": "img/virus/map)" + n + R"(.png", "slot": )" +
                 std::to_string(k) + "}";
      texs[1] += std::string(k ? "," : "") + R"({"file": "img/virus/logo)" + n + R"(.png", "slot": )" +
                 std::to_string(k) + "}";
    }
    Json::Value root;
    EXPECT_TRUE(JsonParse(R"([{"Name": "Virus_TexMap", "Default": 0, "Texs": [)" + texs[0] +
                              R"(]}, {"Name": "Virus_TexLogo", "Default": 0, "Texs": [)" + texs[1] + "]}]",
                          root));
    SeedManager::LoadEntries(root);
    for (const char* name : {"Virus_TexMap", "Virus_TexLogo"})
      if (SeedItem* seed = FindSeed(name, nullptr)) seed->Apply();
    int32_t component = 0;
    VariableItem* map = FindVariable("Virus_TexMap", &component);
    return map && map->textureValues ? map->textureValues[0].settings.fileName : std::string();
  }
  void LoadMatchingTheList(const char* timeline, const std::string& list) {
    bool loaded = false;
    const std::vector<std::string> read = loading_list::LoadAndRecord(root, timeline, loaded);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(std::ifstream(BinaryDir() + "/tests/production/" + list + "-stage/DataFarvoyage/csv/" + list + ".csv"))
        << "the build writes the list";
    EXPECT_EQ(read, loading_list::Built(list));
  }
  // Frames of 1/60 s up to `count`; the last picture.
  std::vector<uint8_t> Play(int count) {
    std::vector<uint8_t> picture;
    for (int i = 0; i < count; ++i) picture = Frame(1.0f / 60.0f);
    return picture;
  }
};

// Pixels where the colony's tint (green well above red and blue) shows.
int Colony(const std::vector<uint8_t>& p) {
  int n = 0;
  for (size_t i = 0; i < p.size(); i += 4)
    if (p[i + 1] > 120 && p[i + 1] > p[i] + 40 && p[i + 1] > p[i + 2] + 40) ++n;
  return n;
}

int Lit(const std::vector<uint8_t>& p) {
  int n = 0;
  for (size_t i = 0; i < p.size(); i += 4)
    if (p[i] + p[i + 1] + p[i + 2] > 60) ++n;
  return n;
}

TEST_F(ExpansionRun, LineRoutesGrowFromTheSeedLine) {
  LoadMatchingTheList("seq/LineExpansion.seq", "lines");
  root.Start();
  const std::vector<uint8_t> first = Play(2);
  const std::vector<uint8_t> later = Play(240);
  Shot("NOCTURN_EXPANSION_SHOT", first, "-lines-start");
  Shot("NOCTURN_EXPANSION_SHOT", later, "-lines-later");
  // A thin seed line at first; four seconds on, routes cover a good part of the picture.
  EXPECT_GT(Lit(first), 0);
  EXPECT_LT(Lit(first), kShotWidth * kShotHeight / 100);
  EXPECT_GT(Lit(later), kShotWidth * kShotHeight / 20);
}

TEST_F(ExpansionRun, TheColonySpreadsOverTheSeedsMapAndDiffersWithTheSeed) {
  std::vector<uint8_t> pictures[2];
  std::string maps[2];
  for (int run = 0; run < 2; ++run) {
    if (run == 1) {
      // As "-seed 1A2B" sets it before the seeds are generated.
      root.Clear();
      DemoSeed = 0x1A2B;
    }
    maps[run] = ConfigureVirusSeeds();
    LoadMatchingTheList("seq/VirusExpansion.seq", "virus");
    root.Start();
    const std::vector<uint8_t> early = Play(30);
    pictures[run] = Play(270);
    Shot("NOCTURN_EXPANSION_SHOT", early, "-virus" + std::to_string(run) + "-early");
    Shot("NOCTURN_EXPANSION_SHOT", pictures[run], "-virus" + std::to_string(run) + "-later");
    EXPECT_GT(Colony(early), 0) << run;
    EXPECT_GT(Colony(pictures[run]), 3 * Colony(early)) << run << ": the colony spreads";
  }
  EXPECT_NE(maps[0], maps[1]) << "the two seeds pick two maps";
  EXPECT_NE(pictures[0], pictures[1]);
}

}  // namespace
