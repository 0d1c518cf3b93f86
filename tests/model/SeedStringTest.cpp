// The string seed: word-list indexing, name generation and its termination, and generation
// through the change callback.
#include "model/SeedString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SeedTestSupport.h"

using SeedStrings = SeedFixture;

TEST_F(SeedStrings, WordListIndexing) {
  struct Case {
    const char* text;
    std::vector<uint32_t> starts;
  };
  const Case cases[] = {
      {"ka\nro\nven\n", {0, 3, 6}},
      {"ka\nro\nven", {0, 3}},     // a last line without a break is not indexed
      {"\r\n\r\nka\r\n", {0, 4}},  // a leading break indexes an empty line
      {"a\n\n\nb\r", {0, 4}},
      {"", {}},
      {"word", {}},
  };
  for (const Case& c : cases) {
    SeedString seed("S", "");
    seed.SetWordListText(c.text);
    EXPECT_EQ(seed.lineStarts, c.starts) << c.text;
  }
}

TEST_F(SeedStrings, LinesBeyond64KiBKeepTheirOffsets) {
  std::string text(70000, 'a');
  text += "\nzz\n";
  SeedString seed("S", "");
  seed.SetWordListText(text);
  ASSERT_EQ(seed.lineStarts.size(), 2u);
  EXPECT_EQ(seed.lineStarts[1], 70001u);
  // A pick of the second line reads "zz", not bytes of the first line at a wrapped offset.
  seed.seedNumber = 0;  // the first pick (r = 0.9018) takes line 1
  EXPECT_EQ(seed.GenerateText(0, 2, 2), "ZZ");
}

TEST_F(SeedStrings, GeneratedTextsFollowTheSeed) {
  SeedString seed("S", "");
  seed.SetWordListText("ka\nro\nven\n");
  // Picks worked out from the seed step: number 0 draws target 10, then lines 0, 2, 1, 2.
  EXPECT_EQ(seed.GenerateText(0, 4, 10), "KAVENROVEN");
  EXPECT_EQ(seed.GenerateText(0, 10, 4), "KAVENROVEN");
  EXPECT_EQ(seed.GenerateText(1, 4, 10), "KAKAROVEN");  // salt 1 stands for the next number
  seed.seedNumber = 1;
  EXPECT_EQ(seed.GenerateText(0, 4, 10), "KAKAROVEN");
  seed.seedNumber = 2;
  EXPECT_EQ(seed.GenerateText(0, 4, 10), "VENKAKA");
  EXPECT_EQ(seed.GenerateText(0, 4, 10), seed.GenerateText(0, 4, 10));
}

TEST_F(SeedStrings, LengthsAndCase) {
  SeedString seed("S", "");
  seed.SetWordListText("Ab9z\n");
  EXPECT_EQ(seed.GenerateText(0, 4, 4), "AB9Z");
  EXPECT_EQ(seed.GenerateText(0, 10, 10), "AB9ZAB9ZAB");
  seed.SetWordListText("ka\nro\nven\n");
  for (uint32_t salt = 0; salt < 50; ++salt) {
    EXPECT_EQ(seed.GenerateText(salt, 5, 5).size(), 5u) << salt;
    const std::string text = seed.GenerateText(salt, 3, 8);
    EXPECT_GE(text.size(), 3u);
    EXPECT_LE(text.size(), 8u);
  }
  EXPECT_EQ(seed.GenerateText(0, -5, -1), "");
  EXPECT_EQ(seed.GenerateText(0, 0, 0), "");
  EXPECT_LE(seed.GenerateText(0, INT32_MIN, INT32_MAX).size(), static_cast<size_t>(kMaxSeedTextLength));
}

TEST_F(SeedStrings, UnusableListsGiveEmptyTextAndTerminate) {
  SeedString seed("S", "");
  EXPECT_EQ(seed.GenerateText(0, 5, 5), "");  // nothing loaded
  for (const char* text : {"\n", "\r\n\r\n", "no break"}) {
    seed.SetWordListText(text);
    EXPECT_EQ(seed.GenerateText(0, 5, 9), "") << text;
  }
  // Mostly empty lines: still ends, with whole words only.
  seed.SetWordListText(std::string("\n") + "ka\n");
  EXPECT_EQ(seed.GenerateText(0, 4, 4), "KAKA");
}

TEST_F(SeedStrings, WordListIsLoadedOnceThroughTheDataFiles) {
  files["font/common-syllables.txt"] = "ka\nro\n";
  files["other.txt"] = "zz\n";
  SeedString seed("S", "");
  seed.LoadWordList("font/missing.txt");
  EXPECT_TRUE(seed.lineStarts.empty());
  EXPECT_NE(Log().find("[SeedString] S: no word in font/missing.txt\n"), std::string::npos) << Log();
  seed.LoadWordList("font/common-syllables.txt");
  EXPECT_EQ(seed.lineStarts.size(), 2u);
  seed.LoadWordList("other.txt");
  EXPECT_EQ(seed.text, "ka\nro\n");
}

namespace {
void FillCard(VariableItem* variable) {
  auto* seed = static_cast<SeedString*>(variable);
  for (size_t i = 0; i < seed->values.size(); ++i) {
    seed->values[i] += seed->GenerateText(static_cast<uint32_t>(i), 4, 4);
  }
}
}  // namespace

TEST_F(SeedStrings, GenerationClearsThenTheCallbackFills) {
  auto* seed = new SeedString("Planet_String", "intro|analysis");
  seed->seedNumber = SeedStartNumber();
  SeedManager::Register(seed);
  seed->SetWordListText("ka\nro\nven\n");
  seed->changeCallback = FillCard;
  seed->values = {"stale", "stale"};
  seed->Apply();
  // Cleared first: the callback's appends are all that is left.
  EXPECT_EQ(seed->values[0].size(), 4u);
  EXPECT_EQ(seed->values[0], seed->GenerateText(0, 4, 4));
  EXPECT_EQ(seed->values[1], seed->GenerateText(1, 4, 4));
  const std::vector<std::string> before = seed->values;
  SeedManager::NextSeed();
  EXPECT_NE(seed->values, before);
  SeedManager::PreviousSeed();
  EXPECT_EQ(seed->values, before);
  EXPECT_TRUE(ParamsChanged);
}
