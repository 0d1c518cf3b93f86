// The variable and seed configuration files: entries per kind, seed numbers, missing and
// malformed files, and which object a name configures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SeedTestSupport.h"
#include "model/SafeJson.h"

using VariableConfig = SeedFixture;

namespace {
// A parse failure marks the test as failed, but the root read so far is still returned to the
// caller.
Json::Value Parse(const std::string& text) {
  Json::Value root;
  EXPECT_TRUE(JsonParse(text, root)) << text;
  return root;
}
}  // namespace

TEST_F(VariableConfig, EntriesPerKind) {
  auto* ints = new VariableInt("I", "=3");
  auto* floats = new VariableFloat("F", "=2");
  auto* strings = new VariableString("S", "a|b");
  auto* color = new VariableColor("C", "=3");
  for (VariableItem* v : std::vector<VariableItem*>{ints, floats, strings, color}) VariableManager::Register(v);
  // Every value is preset to 9 first, so the checks show that components an entry does not name
  // are reset to 0, not kept.
  ints->values = {9, 9, 9};
  floats->values = {9.0f, 9.0f};
  strings->values = {"old", "old"};
  color->hsv = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};

  // The "00" and "01" keys give the value of component 0 and component 1.
  files["VariableConfig.json"] = R"([
    {"Name": "I", "01": 5},
    {"Name": "F", "00": 0.25, "01": "text"},
    {"Name": "S", "01": "second", "00": 12},
    {"Name": "C", "HSVs": [{"hue": 0.1, "sat": 0.2, "val": 0.3}, {"hue": 0.4}, 7, {"hue": 0.9}]}
  ])";
  // The text comes from the in-memory files map, through the reader that SeedFixture installs.
  ASSERT_TRUE(VariableManager::LoadConfig());
  EXPECT_EQ(ints->values, (std::vector<int32_t>{0, 5, 0}));      // missing components become 0
  EXPECT_EQ(floats->values, (std::vector<float>{0.25f, 0.0f}));  // a string is no number
  EXPECT_EQ(strings->values[1], "second");
  EXPECT_EQ(strings->values[0], "12");  // numbers convert to text as jsoncpp does
  // The colour has three components of three HSV floats each. The first record fills component 0,
  // and the second sets only the hue of component 1. The non-object 7 leaves component 2 at zero,
  // and the fourth record is past the components.
  EXPECT_EQ(color->hsv, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(color->rgb, std::vector<float>(9, 0.0f));  // RGB is not recomputed by the loader
  for (const char* name : {"I", "F", "S", "C"}) {
    EXPECT_NE(Log().find(std::string("[VariableManager] Load ") + name + "\n"), std::string::npos) << name;
  }
}

TEST_F(VariableConfig, ColourElementsBeyondTheComponentsAreIgnored) {
  auto* color = new VariableColor("C", "");
  VariableManager::Register(color);
  VariableManager::LoadEntries(Parse(R"([{"Name": "C", "HSVs": [{"hue": 0.5, "sat": 1, "val": 1}, {"hue": 0.7}]}])"));
  EXPECT_EQ(color->hsv, (std::vector<float>{0.5f, 1.0f, 1.0f}));
}

// The float starts at 0.5 so every failed or empty load can be seen to leave it alone.
TEST_F(VariableConfig, MissingEmptyAndMalformedFiles) {
  VariableFloat* v = CreateVariableFloat("V", "");
  v->values[0] = 0.5f;
  EXPECT_FALSE(VariableManager::LoadConfig());  // missing
  EXPECT_NE(Log().find("[Config] VariableConfig.json: not read (missing, unreadable or empty)"), std::string::npos)
      << Log();
  files["VariableConfig.json"] = "";
  EXPECT_FALSE(VariableManager::LoadConfig());  // empty
  EXPECT_EQ(v->values[0], 0.5f);
  // Each text parses, so LoadConfig returns true. None holds an entry that names "V", so nothing
  // changes and no load line is logged.
  for (const char* text : {"42", "\"V\"", "[1, [2], null, {\"00\": 3}]", "[{\"Name\": 5, \"00\": 3}]",
                           "[{\"Name\": \"V.#0\", \"00\": 3}]"}) {
    files["VariableConfig.json"] = text;
    EXPECT_TRUE(VariableManager::LoadConfig()) << text;
    EXPECT_EQ(v->values[0], 0.5f) << text;
  }
  EXPECT_EQ(Log().find("[VariableManager]"), std::string::npos);
  // A truncated file still applies the entries read before the cut.
  files["VariableConfig.json"] = "[{\"Name\": \"V\", \"00\": 1}, {\"Name\": \"V\", \"00\": 0.25";
  EXPECT_TRUE(VariableManager::LoadConfig());
  EXPECT_EQ(v->values[0], 0.25f);
  EXPECT_NE(Log().find("[Config] VariableConfig.json is not valid JSON; only the entries read before the error load\n"),
            std::string::npos);
  EXPECT_NE(Log().find("[VariableManager] Load V"), std::string::npos);
  // A root object stands for the list of its member values.
  files["VariableConfig.json"] = R"({"x": {"Name": "V", "00": 0.75}})";
  EXPECT_TRUE(VariableManager::LoadConfig());
  EXPECT_EQ(v->values[0], 0.75f);
}

TEST_F(VariableConfig, VariableFileConfiguresASeedOfTheSameName) {
  VariableFloat* plain = CreateVariableFloat("Shared", "");
  SeedFloat* seed = CreateSeedFloat("Shared", "");
  // The entry goes to the seed, offset key included, and the plain variable of the same name is
  // left at 0.
  files["VariableConfig.json"] = R"([{"Name": "Shared", "00": 0.5, "off00": 0.125}])";
  ASSERT_TRUE(VariableManager::LoadConfig());
  EXPECT_EQ(seed->values[0], 0.5f);
  EXPECT_EQ(seed->seeds[0].offset, 0.125f);
  EXPECT_EQ(plain->values[0], 0.0f);
}

TEST_F(VariableConfig, MissingSeedFileGeneratesNothing) {
  SeedFloat* seed = CreateSeedFloat("S", "=2");
  EXPECT_FALSE(SeedManager::LoadConfig());
  EXPECT_EQ(seed->values, (std::vector<float>{0.0f, 0.0f}));
  // SetUp clears ParamsChanged, so this shows a failed seed load does not set it.
  EXPECT_FALSE(ParamsChanged);
}

TEST_F(VariableConfig, EmptyArrayStillGeneratesEverySeed) {
  SeedFloat* seed = CreateSeedFloat("S", "");
  SeedInt* ints = CreateSeedInt("I", "");
  files["SeedConfig.json"] = "[]";
  ASSERT_TRUE(SeedManager::LoadConfig());
  // With DemoSeed equal to BaseSeed and group base 0, the seed number is 0. ReferenceNext(0) =
  // 1013904223, and its byte-reversed form mod 2^23 is 7564860; 7564860 / 8388608 ≈ 0.9018016.
  EXPECT_FLOAT_EQ(seed->values[0], 0.9018016f);
  EXPECT_EQ(ints->values[0], 1609788988);
  EXPECT_TRUE(ParamsChanged);
  EXPECT_EQ(Log().find("[SeedManager]"), std::string::npos);
}

TEST_F(VariableConfig, SeedEntriesSetNumberLockAndOffsets) {
  // Every seed number gains DemoSeed − BaseSeed = 2. The group base is read when a seed is
  // created, so only "Fl" gets −1.
  DemoSeed = BaseSeed + 2;
  SeedGroupBase = -1;
  SeedFloat* floats = CreateSeedFloat("Fl", "=2");
  SeedGroupBase = 0;
  SeedColor* color = CreateSeedColor("Co", "top|bottom");
  SeedInt* ints = CreateSeedInt("In", "=2");
  SeedFloat* untouched = CreateSeedFloat("Untouched", "");
  files["SeedConfig.json"] = R"([
    {"Name": "Fl", "Default": 3, "Lock": true, "off01": 0.5},
    {"Name": "Co", "HSVs": [{"hue": 0.3, "sat": 0.5, "val": 0.25}], "off00": 0.25},
    {"Name": "In", "Default": "x", "off00": 10, "off01": 2.5},
    {"Name": "Co.top", "Default": 50},
    {"Name": "Missing", "Default": 9}
  ])";
  ASSERT_TRUE(SeedManager::LoadConfig());
  EXPECT_EQ(floats->seedNumber, 4);  // group base -1 + Default 3 + (DemoSeed - BaseSeed) 2
  EXPECT_TRUE(floats->lock);
  EXPECT_EQ(floats->seeds[0].offset, 0.0f);
  EXPECT_EQ(floats->seeds[1].offset, 0.5f);
  EXPECT_EQ(color->seedNumber, 2);  // not 50: "Co.top" names nothing
  EXPECT_FALSE(color->lock);
  EXPECT_EQ(ints->seedNumber, 2);  // an unreadable Default counts as 0
  EXPECT_EQ(ints->seeds[0].offset, 10);
  EXPECT_EQ(ints->seeds[1].offset, 2);  // a real truncates toward zero
  EXPECT_EQ(untouched->seedNumber, 2);  // never named: keeps its start number

  // Generation at the end of the load used those numbers and offsets.
  uint32_t state = ReferenceNext(4);
  // Component 0 uses the first reference step from seed number 4. Component 1 uses the next step,
  // and its 0.5 offset is wrapped back into [0, 1) by subtracting the floor.
  const float r0 = ReferenceFloat(state);
  EXPECT_EQ(floats->values[0], r0);
  state = ReferenceNext(state);
  const float r1 = ReferenceFloat(state) + 0.5f;
  EXPECT_EQ(floats->values[1], r1 - std::floor(r1));
  // The colour draws from seed number 2. Its hue gets the 0.25 offset wrapped the same way, while
  // sat and val come from the HSVs record.
  const float hue = ReferenceFloat(ReferenceNext(2)) + 0.25f;
  EXPECT_EQ(color->hsv[0], hue - std::floor(hue));
  EXPECT_EQ(color->hsv[1], 0.5f);
  EXPECT_EQ(color->hsv[2], 0.25f);
  // RGB ends up nonzero here, so the seed load rebuilds RGB from HSV, which the variable loader
  // above does not do.
  EXPECT_EQ(color->rgb[0] + color->rgb[1] + color->rgb[2] > 0.0f, true);
  EXPECT_NE(Log().find("[SeedManager] Load Fl\n"), std::string::npos);
  // Entries that name no seed leave no load line in the log.
  EXPECT_EQ(Log().find("[SeedManager] Load Missing"), std::string::npos);
  EXPECT_EQ(Log().find("[SeedManager] Load Co.top"), std::string::npos);
}

// Values of the wrong kind, out of range or "NaN" fall back as before, each with a line that names
// the file, the entry, the key and what is used instead; entries that are not objects are said too.
TEST_F(VariableConfig, MistypedSeedValuesAreSaidWithWhatIsUsed) {
  SeedFloat* floats = CreateSeedFloat("Fl", "=2");
  SeedInt* ints = CreateSeedInt("In", "=1");
  SeedColor* color = CreateSeedColor("Co", "");
  files["SeedConfig.json"] = R"([
    {"Name": "Fl", "Default": 1e30, "Lock": "yes", "off00": "NaN", "off01": 1e300},
    {"Name": "In", "Default": 3000000000, "off00": [1]},
    {"Name": "Co", "HSVs": [{"hue": "NaN", "sat": 0.5, "val": 0.5}]},
    17,
    {"Name": "Co", "HSVs": 3}
  ])";
  ASSERT_TRUE(SeedManager::LoadConfig());
  const struct {
    const char* line;
  } rows[] = {
      {"[Config] SeedConfig.json, entry \"Fl\", key \"Default\": 1e+30 is not an integer; 0 used\n"},
      {"[Config] SeedConfig.json, entry \"Fl\", key \"Lock\": \"yes\" is not a boolean; false used\n"},
      {"[Config] SeedConfig.json, entry \"Fl\", key \"off00\": \"NaN\" is not a finite number; 0 used\n"},
      {"[Config] SeedConfig.json, entry \"Fl\", key \"off01\": 1e+300 is not a finite number; 0 used\n"},
      {"[Config] SeedConfig.json, entry \"In\", key \"Default\": 3000000000 is not an integer; 0 used\n"},
      {"[Config] SeedConfig.json, entry \"In\", key \"off00\": [1] is not an integer; 0 used\n"},
      {"[Config] SeedConfig.json, entry \"Co\", key \"hue\": \"NaN\" is not a finite number; 0 used\n"},
      {"[Config] SeedConfig.json, entry #3: 17 is not an object; skipped\n"},
      {"[Config] SeedConfig.json, entry \"Co\", key \"HSVs\": 3 is not a list; ignored\n"},
  };
  // Each expected line must appear, and searching again from just after the first hit must find
  // nothing, so each problem is logged exactly once.
  const std::string log = Log();
  for (const auto& row : rows) {
    const size_t at = log.find(row.line);
    EXPECT_NE(at, std::string::npos) << row.line << log;
    EXPECT_EQ(log.find(row.line, at + 1), std::string::npos) << "said twice: " << row.line;
  }
  // What was used: the fallbacks, and offsets kept as they were.
  EXPECT_FALSE(floats->lock);
  EXPECT_EQ(floats->seeds[0].offset, 0.0f);
  EXPECT_EQ(floats->seeds[1].offset, 0.0f);
  // 3000000000 does not fit a 32-bit signed integer, so the fallback 0 is used.
  EXPECT_EQ(ints->defaultNumber, 0);
  EXPECT_EQ(color->hsv[1], 0.5f);
  for (float v : floats->values) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(VariableConfig, SeedWithoutDefaultAtTheBaseSeedStandsAtItsGroupBase) {
  SeedGroupBase = -1;
  SeedFloat* seed = CreateSeedFloat("S", "");
  // The group base is not yet part of the number at creation. The load adds it, with Default 0 and
  // no demo offset, giving −1.
  EXPECT_EQ(seed->seedNumber, 0);
  SeedManager::LoadEntries(Parse(R"([{"Name": "S"}])"));
  EXPECT_EQ(seed->seedNumber, -1);
}

TEST_F(VariableConfig, SeedEntryNamingAVariableOnlyIsSkipped) {
  VariableFloat* v = CreateVariableFloat("V", "");
  // The seed loader matches seed names only, so a plain variable named by a seed entry keeps its
  // 0.
  SeedManager::LoadEntries(Parse(R"([{"Name": "V", "00": 0.5}])"));
  EXPECT_EQ(v->values[0], 0.0f);
}

TEST_F(VariableConfig, SaveThenLoadKeepsValuesAndOffsets) {
  SeedColor* color = CreateSeedColor("C", "=2");
  color->hsv = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  color->seeds[1].offset = 0.75f;
  SeedInt* ints = CreateSeedInt("I", "=2");
  ints->values = {-5, 7};
  ints->seeds[0].offset = -3;
  Json::Value colorEntry, intEntry;
  color->SaveJson(colorEntry);
  ints->SaveJson(intEntry);
  // LoadJson is called directly on an object of another name, so the saved entry is applied
  // whatever name it holds.
  SeedColor copy("C2", "=2");
  copy.LoadJson(colorEntry);
  EXPECT_EQ(copy.hsv, color->hsv);
  EXPECT_EQ(copy.seeds[1].offset, 0.75f);
  SeedInt intCopy("I2", "=2");
  intCopy.LoadJson(intEntry);
  EXPECT_EQ(intCopy.values, ints->values);
  EXPECT_EQ(intCopy.seeds[0].offset, -3);
}
