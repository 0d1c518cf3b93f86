#include "core/StringUtils.h"

#include <gtest/gtest.h>

TEST(StringUtils, RemoveSpaces) {
  std::string text = " a b ";
  EXPECT_EQ(RemoveSpaces(text), 3);
  EXPECT_EQ(text, "ab");
  std::string tabs = "a\tb";
  EXPECT_EQ(RemoveSpaces(tabs), 0);
  EXPECT_EQ(tabs, "a\tb");
}

TEST(StringUtils, ReplaceAll) {
  std::string text = "aXbXc";
  EXPECT_EQ(ReplaceAll(text, "X", "Y"), 2);
  EXPECT_EQ(text, "aYbYc");

  std::string map = "rock_RGBH.png";
  EXPECT_EQ(ReplaceAll(map, "RGBH.", "NNOK."), 1);
  EXPECT_EQ(map, "rock_NNOK.png");

  // Patterns that would loop forever replace nothing instead.
  std::string self = "aa";
  EXPECT_EQ(ReplaceAll(self, "a", "ba"), 0);
  EXPECT_EQ(self, "aa");
  EXPECT_EQ(ReplaceAll(self, "", "x"), 0);
}

TEST(StringUtils, SplitLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb", {"a\r", "b"}},
      {"a\n", {"a", ""}},
      {"", {""}},
      {"whole", {"whole"}},
      {"\n\n", {"", "", ""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = {"stale"};
    EXPECT_EQ(SplitLines(lines, c.text), static_cast<int32_t>(c.lines.size())) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST(StringUtils, EndsWith) {
  EXPECT_TRUE(EndsWith("image.png", ".png"));
  EXPECT_FALSE(EndsWith("image.PNG", ".png"));
  EXPECT_FALSE(EndsWith("ng", ".png"));
  EXPECT_TRUE(EndsWith("", ""));
  EXPECT_TRUE(EndsWith("x", ""));
}

TEST(StringUtils, WildcardMatch) {
  struct Case {
    const char* pattern;
    bool expected;
  };
  const Case cases[] = {
      {"cam*", true},        {"*main", true},         {"*era*", true},   {"camera main*", false},
      {"cam* -*main", false}, {"-main", false},        {"CAMERA*", true}, {"", false},
      {"*", true},            {"  cam*  ", true},      {"+cam*", true},   {"camera", false},
      {"ca*ra", false},       {"light* cam*", true},   {"-", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch("Camera Main", c.pattern), c.expected) << c.pattern;
  EXPECT_TRUE(WildcardMatch("ca*ra", "ca*ra"));  // an inner star is literal
  // Tokens are cut at spaces, so a pattern with a space matches word by word, never across it.
  EXPECT_TRUE(WildcardMatch("main", "camera main*"));
}

TEST(StringUtils, ParseHexSeed) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {
      {"0x 2023", 0x2023}, {"2023 -loop", 0x2023}, {"123456789", 0x12345678}, {"ffffffff", -1},
      {"xyz", 0},          {"", 0},                {"X1F", 0x1f},             {"0X1f", 0x1f},
      {"0", 0},            {"x", 0},               {"DEADbeef", static_cast<int32_t>(0xdeadbeefu)},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHexSeed(c.text), c.value) << c.text;
}
