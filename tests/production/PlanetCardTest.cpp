// The planet card: the seven texts for known seed numbers and source values (worked out once by an
// independent script of the seed step and the formats), what every seed's card holds, the suffix
// spread, the card without source seeds or without syllables, what it leaves alone, and its
// rebuild by the seed registry (configuration load, seed keys, Apply) once the setup wired it.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/LogConsole.h"
#include "effects/FxClassRegistry.h"
#include "model/Seed.h"
#include "model/SeedString.h"
#include "model/Sequence.h"
#include "model/VariableDataSource.h"
#include "platform/KeyState.h"
#include "production/DemoHooks.h"
#include "production/PlanetCard.h"
#include "production/SetupDemo.h"
#include "support/GlTestWindow.h"

namespace {

const char* const kComponents = "intro|analysis|laboratory|planet|seed|system|nextseed";
const char* const kSyllables = "ka\nro\nven\ntal\nmir\nsun\no-la\nzeb\n";

// The seven source values the card reads.
struct Sources {
  float water, mountain, cloud, atmosphere, sunNb, moonNb, ringNb;
};

class PlanetCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    DemoSeed = BaseSeed = kDemoBaseSeed;
    SeedGroupBase = 0;
    LoopMode = false;
    ClearLog();
  }
  void TearDown() override {
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    DemoSeed = BaseSeed = 0;
  }
  // The source seeds as the setup makes them (before the string, as in the registry's order).
  void MakeSources() {
    shape = CreateSeedFloat("Planet_Shape",
                            "seed|ratio_size|ratio_water|ratio_mountain|ratio_cloud|atmosphere_size|atmosphere_pow|"
                            "sun_pow|floor_height|floor_bump|horizon_scatter|mountain_smooth||||||");
    space = CreateSeedFloat("Space_Shape",
                            "color_r|color_g|color_b|color_pow|mask_pow|sun_nb|sun_dx|sun_dy|sun_dz|sun1_i|sun2_i|"
                            "sun1_seed|sun2_seed|stars_amount|asteroids|");
    moon = CreateSeedFloat("Planet_Moon", "nb|moon1|moon2|moon3|height1|height2|height3|rot1|rot2|rot3");
    ring = CreateSeedFloat("Planet_Ring", "nb|start|end|scale|offset|land_rotx|land_rotz");
  }
  void SetSources(const Sources& s) {
    shape->values[2] = s.water;
    shape->values[3] = s.mountain;
    shape->values[4] = s.cloud;
    shape->values[5] = s.atmosphere;
    space->values[5] = s.sunNb;
    moon->values[0] = s.moonNb;
    ring->values[0] = s.ringNb;
  }
  SeedString* MakeCard(int32_t number, const char* syllables = kSyllables, const char* spec = kComponents) {
    auto* card = new SeedString("Planet_String", spec);
    card->seedNumber = number;
    card->SetWordListText(syllables);
    card->changeCallback = &BuildPlanetCard;
    SeedManager::Register(card);
    return card;
  }

  SeedFloat* shape = nullptr;
  SeedFloat* space = nullptr;
  SeedFloat* moon = nullptr;
  SeedFloat* ring = nullptr;
};

TEST_F(PlanetCardTest, TheSevenTextsOfKnownSeeds) {
  struct Case {
    int32_t number;
    Sources sources;
    std::array<const char*, 7> texts;
  };
  const Case cases[] = {
      {8,
       {0.734f, 0.29f, 0.05f, 0.999f, 0.2f, 0.2f, 0.2f},
       {"Planet\n  O-LAZEB\n    0x202b\xC2\xA6",
        "PLANET\n------\nO-LAZEB\nID: 0x202b\nCoord: DAT-DSH\nRadius: 0.85R\nWeight: 0.10M\nGravity: 1.97G\n\n"
        "SYSTEM\n------\nName: KAMIR VI\nSuns: 2\nRings: 1\nSatellites: 2\n\n"
        "SURFACE\n-------\nLiquid: 73%\nClouds: 05%\nMountains: 29%\nAtmosphere: 99%\n",
        "Virus\n  Research\n   Laboratory\xC2\xA6", "O-LAZEB", "x202B", "KAMIR VI", "x202C"}},
      {43,
       {0.0f, 0.5f, 0.125f, 0.42f, 0.9f, 0.05f, 0.1f},
       {"Planet\n  ROO-LA\n    0x204e\xC2\xA6",
        "PLANET\n------\nROO-LA\nID: 0x204e\nCoord: ATB-XBO\nRadius: 0.21R\nWeight: 0.41M\nGravity: 2.37G\n\n"
        "SYSTEM\n------\nName: TAL III\nSuns: 1\nRings: 2\nSatellites: 3\n\n"
        "SURFACE\n-------\nLiquid: 00%\nClouds: 12%\nMountains: 50%\nAtmosphere: 42%\n",
        "Virus\n  Research\n   Laboratory\xC2\xA6", "ROO-LA", "x204E", "TAL III", "x204F"}},
      // The identifier at the top of the word range: the next seed wraps to 0.
      {-8228,
       {0.31f, 0.07f, 0.66f, 0.01f, 0.01f, 0.7f, 0.9f},
       {"Planet\n  SUNKAKAMIR\n    0xffffffff\xC2\xA6",
        "PLANET\n------\nSUNKAKAMIR\nID: 0xffffffff\nCoord: MAR-ZFL\nRadius: 0.21R\nWeight: 0.15M\nGravity: 0.73G\n\n"
        "SYSTEM\n------\nName: KASUNV\nSuns: 3\nRings: 0\nSatellites: 0\n\n"
        "SURFACE\n-------\nLiquid: 31%\nClouds: 66%\nMountains: 07%\nAtmosphere: 01%\n",
        "Virus\n  Research\n   Laboratory\xC2\xA6", "SUNKAKAMIR", "xFFFFFFFF", "KASUNV", "x0"}},
  };
  MakeSources();
  for (const Case& c : cases) {
    SetSources(c.sources);
    SeedString* card = MakeCard(c.number);
    card->Apply();
    ASSERT_EQ(card->values.size(), 7u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(card->values[i], c.texts[i]) << "seed " << c.number << " text " << i;
  }
}

// Over many seeds: the identifier texts agree with each other, the names keep their lengths and
// upper case, and each of the four suffixes comes about once in 21 seeds.
TEST_F(PlanetCardTest, EverySeedsIdentifierNamesAndSuffixes) {
  SeedString* card = MakeCard(0);
  std::map<std::string, int> suffixes;
  const int32_t kSeeds = 21000;
  for (int32_t n = 0; n < kSeeds; ++n) {
    card->seedNumber = n;
    card->Apply();
    const std::vector<std::string>& t = card->values;
    const uint32_t identifier = static_cast<uint32_t>(kDemoBaseSeed + n);
    ASSERT_EQ(t[4][0], 'x');
    ASSERT_EQ(std::strtoul(t[4].c_str() + 1, nullptr, 16), identifier) << t[4];
    ASSERT_EQ(std::strtoul(t[6].c_str() + 1, nullptr, 16), identifier + 1) << t[6];
    const size_t id = t[1].find("\nID: 0x");
    ASSERT_NE(id, std::string::npos);
    ASSERT_EQ(std::strtoul(t[1].c_str() + id + 7, nullptr, 16), identifier) << t[1];
    ASSERT_GE(t[3].size(), 4u);
    ASSERT_LE(t[3].size(), 10u);
    ASSERT_EQ(t[3].find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << t[3];
    const size_t blank = t[5].find(' ');
    const std::string system = t[5].substr(0, blank);
    ASSERT_GE(system.size(), 3u) << t[5];
    ASSERT_LE(system.size(), 6u) << t[5];
    ++suffixes[blank == std::string::npos ? "" : t[5].substr(blank)];
  }
  ASSERT_EQ(suffixes.size(), 5u);
  for (const char* suffix : {" II", " III", " IV", " VI"}) {
    EXPECT_NEAR(suffixes[suffix], kSeeds / 21, kSeeds / 21 / 10) << suffix;
  }
  EXPECT_NEAR(suffixes[""], kSeeds * 17 / 21, kSeeds / 21 / 5);
}

// Without the source seeds every value reads 0: no surface, and the most suns, rings and moons.
TEST_F(PlanetCardTest, MissingSourcesReadAsZero) {
  SeedString* card = MakeCard(8);
  card->Apply();
  const std::string& analysis = card->values[1];
  EXPECT_NE(analysis.find("\nSuns: 3\nRings: 2\nSatellites: 3\n"), std::string::npos) << analysis;
  EXPECT_NE(analysis.find("\nLiquid: 00%\nClouds: 00%\nMountains: 00%\nAtmosphere: 00%\n"), std::string::npos)
      << analysis;
  EXPECT_NE(analysis.find("\nCoord: DAT-DSH\n"), std::string::npos) << "the rest comes from the seed alone";
}

// A list that gives no syllable (missing, empty, or only line breaks) names planet and system
// UNKNOWN; the rest of the card is whole.
TEST_F(PlanetCardTest, WithoutSyllablesTheNamesReadUnknown) {
  for (const char* list : {"", "\n\n\r\n", "no line break"}) {
    SeedString* card = MakeCard(8, list);
    card->Apply();
    EXPECT_EQ(card->values[0], "Planet\n  UNKNOWN\n    0x202b\xC2\xA6") << '"' << list << '"';
    EXPECT_EQ(card->values[3], "UNKNOWN");
    EXPECT_EQ(card->values[5], "UNKNOWN VI");  // the suffix comes from the number alone
    EXPECT_NE(card->values[1].find("PLANET\n------\nUNKNOWN\nID: 0x202b\n"), std::string::npos);
    EXPECT_EQ(card->values[6], "x202C");
  }
}

// Only the components the variable has are written, none of a locked one, and another kind of
// variable is left alone with a log line.
TEST_F(PlanetCardTest, WritesOnlyWhatTheVariableAllows) {
  SeedString* shorter = MakeCard(8, kSyllables, "intro|analysis|laboratory");
  shorter->Apply();
  ASSERT_EQ(shorter->values.size(), 3u);
  EXPECT_EQ(shorter->componentCount, 3);
  EXPECT_EQ(shorter->values[2], "Virus\n  Research\n   Laboratory\xC2\xA6");

  SeedString* locked = MakeCard(8);
  locked->values.assign(7, "kept");
  locked->flags |= kVariableFlagLocked;
  BuildPlanetCard(locked);
  EXPECT_EQ(locked->values, std::vector<std::string>(7, "kept"));

  VariableFloat other("Planet_String", "=7");
  BuildPlanetCard(&other);
  BuildPlanetCard(nullptr);
  EXPECT_EQ(other.values, std::vector<float>(7, 0.0f));
  EXPECT_NE(CopyLogText(GetLog()).find("[PlanetCard] Planet_String is not a string seed"), std::string::npos);
}

// Through the seed registry: the same number gives the same card in a fresh registry, a step
// forward changes it (the source seeds generated first), and a step back restores it.
TEST_F(PlanetCardTest, SameSeedSameCardAndSteppingBackRestoresIt) {
  auto makeAll = [this] {
    MakeSources();
    MakeCard(SeedStartNumber() + 5);
    for (SeedItem* seed : SeedManager::List()) seed->Apply();
    return static_cast<SeedString*>(SeedManager::List().back())->values;
  };
  const std::vector<std::string> first = makeAll();
  SeedManager::DeleteAllForTests();
  EXPECT_EQ(makeAll(), first);

  auto* card = static_cast<SeedString*>(SeedManager::List().back());
  SeedManager::NextSeed();
  EXPECT_NE(card->values, first);
  EXPECT_EQ(card->values[4], "x2029");
  // The card read the stepped shape value, not the one before the step.
  char liquid[32];
  std::snprintf(liquid, sizeof(liquid), "\nLiquid: %02d%%\n", static_cast<int>(shape->values[2] * 100.0f));
  EXPECT_NE(card->values[1].find(liquid), std::string::npos) << card->values[1];
  SeedManager::PreviousSeed();
  EXPECT_EQ(card->values, first);
}

// The setup wires the card to Planet_String: it is built when the seed configuration loads, again
// after a seed key, and after an Apply of the seed alone.
class PlanetCardSetupTest : public GlTest {
 protected:
  static void TearDownTestSuite() {}
  void SetUp() override {
    GlTest::SetUp();
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    DemoSeed = BaseSeed = kDemoBaseSeed;
    LoopMode = false;
    SetDataTextReader([](const std::string& path, std::string& text) {
      if (path == "font/common-syllables.txt") text = kSyllables;
      if (path == "SeedConfig.json") text = R"([{"Name": "Planet_String", "Default": 9}])";
      return !text.empty();
    });
  }
  void TearDown() override {
    platform::SetKeyStateOverride(nullptr);
    SetDataTextReader(nullptr);
    SeedManager::DeleteAllForTests();
    VariableManager::DeleteAllForTests();
    DemoSeed = BaseSeed = 0;
  }
};

TEST_F(PlanetCardSetupTest, TheCardFollowsConfigurationLoadSeedKeysAndApply) {
  SetupDemo(FxClassRegistry::Get());
  auto* card = dynamic_cast<SeedString*>(FindSeed("Planet_String", nullptr));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->changeCallback, &BuildPlanetCard);
  // Group base -1 plus Default 9: the card of number 8.
  ASSERT_EQ(card->seedNumber, 8);
  EXPECT_EQ(card->values[3], "O-LAZEB");
  EXPECT_EQ(card->values[4], "x202B");

  platform::SetKeyStateOverride([](int key) { return key == GLFW_KEY_PAGE_DOWN; });
  PollSeedKeys();
  EXPECT_EQ(card->values[4], "x202C");
  EXPECT_EQ(card->values[6], "x202D");

  card->values.assign(7, std::string());
  card->Apply();
  EXPECT_EQ(card->values[4], "x202C");
  EXPECT_EQ(card->values[2], "Virus\n  Research\n   Laboratory\xC2\xA6");
}

}  // namespace
