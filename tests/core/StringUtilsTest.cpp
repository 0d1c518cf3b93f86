/*
 * Table-driven tests of the string helpers: the counts RemoveSpaces, ReplaceAll and SplitLines
 * return along with their edits, a case-sensitive suffix check, space-separated wildcard patterns
 * against one fixed name, and hex seed parsing.
 */
#include "core/StringUtils.h"

#include <gtest/gtest.h>

TEST(StringUtils, RemoveSpaces) {
  std::string text = " a b ";
  // Only the space character is removed and counted: " a b " loses three, while a tab stays and
  // counts zero.
  EXPECT_EQ(RemoveSpaces(text), 3);
  EXPECT_EQ(text, "ab");
  std::string tabs = "a\tb";
  EXPECT_EQ(RemoveSpaces(tabs), 0);
  EXPECT_EQ(tabs, "a\tb");
}

TEST(StringUtils, ReplaceAll) {
  struct Case {
    std::string text, pattern, replacement, result;
    int32_t count;
  };
  // For "aaa" with "aa" to "a": the match at 0 gives "aa", the search resumes after the inserted
  // "a" and finds no second "aa", so the count is 1; an empty pattern replaces nothing and returns
  // 0.
  const Case cases[] = {
      {"aXbXc", "X", "Y", "aYbYc", 2},
      {"rock_RGBH.png", "RGBH.", "NNOK.", "rock_NNOK.png", 1},
      // Text put in is not searched again: patterns the replacement makes (alone or with what
      // follows it) stay, and the call ends.
      {"aa", "a", "ba", "baba", 2},
      {"aab", "ab", "bbaa", "abbaa", 1},
      {"abab", "ab", "a", "aa", 2},
      {"aaa", "aa", "a", "aa", 1},
      {"none", "X", "Y", "none", 0},
      {"xyz", "", "!", "xyz", 0},
      {"", "a", "b", "", 0},
      {"aaaa", "aa", "", "", 2},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceAll(text, c.pattern, c.replacement), c.count) << c.text << " " << c.pattern;
    EXPECT_EQ(text, c.result) << c.text << " " << c.pattern;
  }
}

TEST(StringUtils, SplitLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // Lines are cut only at '\n', so "\r" stays on its line; the count is the newlines plus one,
  // hence one empty line for "" and three for "\n\n".
  const Case cases[] = {
      {"a\r\nb", {"a\r", "b"}},
      {"a\n", {"a", ""}},
      {"", {""}},
      {"whole", {"whole"}},
      {"\n\n", {"", "", ""}},
  };
  for (const Case& c : cases) {
    // The stale entry checks that SplitLines replaces the vector's contents rather than appending
    // to them.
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
  // As the cases show, tokens match case-insensitively, outer spaces and a leading '+' are
  // ignored, any matching token is enough ("light* cam*"), and a matching token that begins with
  // '-' makes the result false ("cam* -*main").
  const Case cases[] = {
      {"cam*", true},        {"*main", true},         {"*era*", true},   {"camera main*", false},
      {"cam* -*main", false}, {"-main", false},        {"CAMERA*", true}, {"", false},
      {"*", true},            {"  cam*  ", true},      {"+cam*", true},   {"camera", false},
      {"ca*ra", false},       {"light* cam*", true},   {"-", false},
  };
  // A token with no star must match the whole name "Camera Main", so "camera" fails.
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
  // Spaces and a leading "0x" or "x" are skipped and parsing stops at the first non-hex character;
  // only eight digits are read, so "123456789" gives 0x12345678, and "ffffffff" wraps to -1.
  const Case cases[] = {
      {"0x 2023", 0x2023}, {"2023 -loop", 0x2023}, {"123456789", 0x12345678}, {"ffffffff", -1},
      {"xyz", 0},          {"", 0},                {"X1F", 0x1f},             {"0X1f", 0x1f},
      {"0", 0},            {"x", 0},               {"DEADbeef", static_cast<int32_t>(0xdeadbeefu)},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHexSeed(c.text), c.value) << c.text;
}
