// The boot text: the typing script (keys worked out by hand from the delays), what each writing
// side shows over time, variable substitutions and the text variable, the cursor, and the effect
// drawn for real from a test archive (typing, background panel, glow, missing font and file).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "EffectDrawFixture.h"
#include "assets/FontStashRenderer.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "display/DisplayBase.h"
#include "effects/FxClassRegistry.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "model/Variable.h"
#include "production/fxBootText.h"
#include "support/AtlasBudgetScope.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace {

const std::string kPause = "\xC2\xA6";

// An effect with no font and no file, typing its own script; Cursor/Char empty unless a case sets it.
class BootTextScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
    fx = std::make_unique<fxBootText>(fxBootText::InitClassDesc());
    fx->CursorChar.clear();
    fx->TextFile.clear();
  }
  void TearDown() override {
    fx.reset();
    VariableManager::DeleteAllForTests();
    SeedManager::DeleteAllForTests();
  }
  void Type(const std::string& text, float letter, float line = 0.0f, float wait = 0.25f) {
    fx->DelayLetter = letter;
    fx->DelayLine = line;
    fx->DelayWait = wait;
    fx->script.Build(text, letter, line, wait);
  }
  // The texts drawn at a local time, top first, joined by "|".
  std::string Shown(float t) const {
    std::string out;
    for (const fxBootText::DrawnLine& line : fx->LinesAt(t)) out += (out.empty() ? "" : "|") + line.text;
    return out;
  }
  // Every distinct text shown while the time runs from 0 to `until` in steps of 1/64 s.
  std::vector<std::string> Progression(float until) const {
    std::vector<std::string> seen;
    for (float t = 0.0f; t <= until; t += 1.0f / 64.0f) {
      const std::string now = Shown(t);
      if (seen.empty() || seen.back() != now) seen.push_back(now);
    }
    return seen;
  }
  template <class T>
  static T* Register(T* variable) {
    VariableManager::Register(variable);
    return variable;
  }

  std::unique_ptr<fxBootText> fx;
};

TEST_F(BootTextScriptTest, LettersLinesAndPausesAppearAtTheirTimes) {
  struct Case {
    const char* what;
    std::string text;
    float letter, line, wait;
    std::vector<std::pair<float, std::string>> shown;  // (local time, text shown then)
  };
  const float d = 0.25f;
  const std::vector<Case> cases = {
      {"two letters: the second at 2d", "AB", d, 0, d, {{0, "A"}, {2 * d - 0.01f, "A"}, {2 * d, "AB"}}},
      {"a pause after both: both at d, no later key", "AB" + kPause, d, 0, d, {{0, "A"}, {d, "AB"}, {9, "AB"}}},
      {"a pause between: both at 3d", "A" + kPause + "B", d, 0, d, {{0, "A"}, {3 * d - 0.01f, "A"}, {3 * d, "AB"}}},
      {"three letters at 0, d and 3d", "ABC", d, 0, d, {{0, "A"}, {d, "AB"}, {3 * d - 0.01f, "AB"}, {3 * d, "ABC"}}},
      {"a second line one line delay after the first", "ab\ncd", 0, 1, d, {{0, "ab"}, {0.99f, "ab"}, {1, "ab|cd"}}},
      {"no delays at all: the whole text at once", "ab\ncd", 0, 0, 0, {{0, "ab|cd"}}},
      {"pauses alone split a text typed without letter delays",
       "ab" + kPause + "cd" + kPause,
       0,
       0,
       d,
       {{0, "ab"}, {d - 0.01f, "ab"}, {d, "abcd"}}},
      {"carriage returns are skipped", "a\r\nb", 0, 0, 0, {{0, "a|b"}}},
      {"a brace group without $ is dropped", "a{hidden}b", 0, 0, 0, {{0, "ab"}}},
      {"an unclosed brace is typed as it stands", "a{$b", 0, 0, 0, {{0, "a{$b"}}},
      {"a character half typed does not show", "x\xC3\xA9", d, 0, d, {{d, "x"}, {3 * d, "x\xC3\xA9"}}},
  };
  for (const Case& c : cases) {
    fx->script = BootTextScript();
    Type(c.text, c.letter, c.line, c.wait);
    for (const auto& [time, text] : c.shown) EXPECT_EQ(Shown(time), text) << c.what << " at " << time;
  }
  // The pause after the last letters adds no key of its own.
  Type("AB" + kPause, d, 0, d);
  ASSERT_FALSE(fx->script.keys.empty());
  EXPECT_EQ(fx->script.keys.back().time, d);
  EXPECT_EQ(fx->script.keys.back().chars, 2);
}

TEST_F(BootTextScriptTest, AnEmptyTextKeepsThePreviousScript) {
  Type("abc", 0);
  Type("", 0);
  EXPECT_EQ(Shown(0), "abc");
  EXPECT_EQ(fx->script.output, "abc");
}

TEST_F(BootTextScriptTest, EachWritingSideLaysTheLinesOut) {
  fx->NbLineMax = 3;
  fx->Size = 0.1f;
  fx->Interline = 0.5f;
  const float step = 0.15f;
  Type("1\n2\n3\n4\n5", 0.25f);

  // A scrolling terminal: the last three lines, the newest at the bottom.
  std::vector<fxBootText::DrawnLine> down = fx->LinesAt(10);
  ASSERT_EQ(down.size(), 3u);
  EXPECT_EQ(down[0].text + down[1].text + down[2].text, "345");
  EXPECT_FLOAT_EQ(down[0].y, 0.1f);
  EXPECT_FLOAT_EQ(down[2].y, 0.1f + 2 * step);
  // Early on, the first lines sit at the bottom rows.
  std::vector<fxBootText::DrawnLine> early = fx->LinesAt(0.25f);
  ASSERT_EQ(early.size(), 2u);
  EXPECT_EQ(early[1].text, "2");
  EXPECT_FLOAT_EQ(early[1].y, 0.1f + 2 * step);

  // Writing up: the newest line is drawn last, at the top.
  fx->Side = fxBootText::kWriteUp;
  std::vector<fxBootText::DrawnLine> up = fx->LinesAt(10);
  ASSERT_EQ(up.size(), 3u);
  EXPECT_EQ(up[2].text, "5");
  EXPECT_FLOAT_EQ(up[2].y, 0.1f);
  EXPECT_FLOAT_EQ(up[0].y, 0.1f + 2 * step);

  // Right and left: every line types at once, on a clock 50 times slower.
  fx->Side = fxBootText::kWriteRight;
  fx->NbLineMax = 23;
  Type("abcd\nefgh", 0.25f);
  EXPECT_EQ(Shown(0), "a|e");
  EXPECT_EQ(Shown(25), "abc|efg");  // script time 0.5
  EXPECT_EQ(Shown(100), "abcd|efgh");
  fx->Side = fxBootText::kWriteLeft;
  EXPECT_EQ(Shown(25), "bcd|fgh");
  std::vector<fxBootText::DrawnLine> left = fx->LinesAt(25);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_FLOAT_EQ(left[1].y, left[0].y + (1 + fx->Interline) * fx->Size);
  // The typing clock runs with Time/Scale.
  fx->Side = fxBootText::kWriteDown;
  fx->TimeScale = 2;
  Type("abcd", 0.25f);
  EXPECT_EQ(Shown(0.25f), "abc");
}

// The variables the typing rows substitute.
void RegisterTypingValues() {
  auto* card = new VariableString("Test_Card", "planet|pair");
  card->values[0] = "KALOR";
  card->values[1] = "UP\nDOWN";
  VariableManager::Register(card);
  auto* hud = new VariableFloat("Test_Hud", "level");
  hud->values[0] = 1.0f;
  VariableManager::Register(hud);
  auto* ints = new VariableInt("Test_Ints", "count");
  ints->values[0] = 7;
  VariableManager::Register(ints);
}

// Texts whose lines' keys miss characters: typed in no time, values that end or make up a line,
// rows of blank lines. Typed right or left, each must end as written down.
struct TypingRow {
  const char* what;
  std::string text;
  float letter, line, wait;
};
std::vector<TypingRow> TypingRows() {
  return {
      {"every delay zero", "AB\nCD\nEF\nGH", 0, 0, 0},
      {"negative delays", "AB\nCD" + kPause + "E\nF", -0.1f, -0.5f, 0.2f},
      {"mixed delays and pause marks", "A" + kPause + "B\nCD\n" + kPause + "E" + kPause + "\nFG", 0.1f, -0.3f, -0.2f},
      {"blank lines with no line delay", "AB\n\n\nCD\n\nE", 0.1f, 0, 0.1f},
      {"a value ending a line", "P={$Test_Card.planet}\nQ", 0.1f, 0, 0.1f},
      {"two values, the last ending a line", "A{$Test_Ints.count} B={$Test_Hud.level}\nC", 0.1f, 0.1f, 0.1f},
      {"a value starting a line typed in no time", "{$Test_Card.planet} AB\nC", 0, 0.5f, 0},
      {"a value making a whole line", "A\n{$Test_Card.planet}\nB", 0.1f, 0.1f, 0.1f},
      {"a value of two lines", "A\n{$Test_Card.pair}\nB", 0.1f, 0, 0.1f},
      {"the last line ending in a value, then a line feed", "A\nB={$Test_Ints.count}\n", 0.1f, 0, 0.1f},
  };
}

// Lines as text and row, for messages and comparisons.
std::string Describe(const std::vector<fxBootText::DrawnLine>& lines) {
  std::string out;
  for (const auto& line : lines) out += line.text + "@" + std::to_string(line.y) + "|";
  return out;
}

// Writing right or left, read straight off the keys: each line's first key, then the last of its
// keys not after that key's time (at least 0) plus the clock. With `wholeOnceTyped`, a line whose
// typing is over shows whole: over once that clock reaches the first key of a later line (or the
// line's own last key, when later); a line without keys starts there. Without it, a line without
// keys is left out and takes no row. The texts below are ASCII, so the shown text is the line's
// first or last that many bytes.
std::vector<fxBootText::DrawnLine> SidewaysByTheKeys(const fxBootText& fx, float localTime, bool wholeOnceTyped) {
  std::vector<fxBootText::DrawnLine> shown;
  const BootTextScript& script = fx.script;
  const float d = fx.TimeScale * localTime * 0.02f;
  const bool right = fx.Side == fxBootText::kWriteRight;
  float y = fx.Size;
  for (int32_t j = 0; j < std::min(fx.NbLineMax, script.LineCount()); ++j) {
    const auto first =
        std::find_if(script.keys.begin(), script.keys.end(), [j](const BootTextKey& key) { return key.line == j; });
    const auto later =
        std::find_if(script.keys.begin(), script.keys.end(), [j](const BootTextKey& key) { return key.line > j; });
    float over = later == script.keys.end() ? std::numeric_limits<float>::infinity() : later->time;
    for (const BootTextKey& key : script.keys)
      if (key.line == j && later != script.keys.end()) over = std::max(over, key.time);
    if (first == script.keys.end() && !wholeOnceTyped) continue;
    const float limit = std::max(0.0f, first == script.keys.end() ? over : first->time) + d;
    int32_t chars = 0;
    for (const BootTextKey& key : script.keys)
      if (key.line == j && key.time <= limit) chars = key.chars;
    const std::string line(script.LineView(j));
    if (wholeOnceTyped && limit >= over) chars = static_cast<int32_t>(line.size());
    const size_t n = std::min<size_t>(static_cast<size_t>(chars), line.size());
    std::string text = right ? line.substr(0, n) : line.substr(line.size() - n);
    if (j == 0 && fx.CursorShown(localTime)) text = right ? text + fx.CursorChar : fx.CursorChar + text;
    if (!text.empty()) shown.push_back({text, y});
    y += (1 + fx.Interline) * fx.Size;
  }
  return shown;
}

TEST_F(BootTextScriptTest, RightAndLeftShowWhatEachLinesKeysGiveAtEveryFrame) {
  struct Case {
    const char* what;
    std::string text;
    float letter, line, wait;
    // Whether every line's keys count all its characters: such a text shows exactly what its keys
    // give, with or without the lines' ends.
    bool keysCountAll;
  };
  std::vector<Case> cases = {
      {"letters only", "abcd\nefgh\nij", 0.25f, 0, 0.1f, true},
      {"line feeds and pauses", "abc" + kPause + "de\n\nfg" + kPause + kPause + "hi\nj", 0.125f, 0.5f, 0.3f, true},
      {"no delays: lines without keys of their own", "ab\n\ncd\nef", 0, 0, 0, false},
      {"line delays only", "a\nbb\nccc\ndddd", 0, 1, 0, false},
      {"a negative letter delay puts the last key before the one ahead of it",
       "xy\na" + kPause + kPause + kPause + "bcdefghijk", -0.1f, 0.5f, 0.3f, false},
      {"a substituted brace group and a dropped one", "a{$Missing}b{x}c\nd{e", 0.25f, 0, 0, true},
  };
  RegisterTypingValues();
  for (const TypingRow& row : TypingRows())
    cases.push_back({row.what, row.text, row.letter, row.line, row.wait, false});
  struct Setting {
    int32_t side, nbLineMax;
    float scale;
    std::string cursor;
  };
  const std::vector<Setting> settings = {{fxBootText::kWriteRight, 23, 1, ""},  {fxBootText::kWriteLeft, 23, 1, "_"},
                                         {fxBootText::kWriteRight, 2, 3, "<>"}, {fxBootText::kWriteLeft, 1, 0.5f, ""},
                                         {fxBootText::kWriteRight, 4, -1, "_"}, {fxBootText::kWriteLeft, 100, 2, "|"}};
  for (const Case& c : cases) {
    Type(c.text, c.letter, c.line, c.wait);
    for (const Setting& setting : settings) {
      fx->Side = setting.side;
      fx->NbLineMax = setting.nbLineMax;
      fx->TimeScale = setting.scale;
      fx->CursorChar = setting.cursor;
      int differing = 0;
      for (float t = -5.0f; t <= 300.0f; t += 0.5f) {
        const std::vector<fxBootText::DrawnLine> got = fx->LinesAt(t);
        for (bool whole : {true, false}) {
          if (!whole && !c.keysCountAll) continue;
          const std::vector<fxBootText::DrawnLine> want = SidewaysByTheKeys(*fx, t, whole);
          bool same = got.size() == want.size();
          for (size_t i = 0; same && i < got.size(); ++i) same = got[i].text == want[i].text && got[i].y == want[i].y;
          if (!same && differing++ < 3)
            ADD_FAILURE() << c.what << ", side " << setting.side << ", NbLineMax " << setting.nbLineMax << ", scale "
                          << setting.scale << " at " << t << (whole ? "" : " (keys alone)") << ": \"" << Describe(got)
                          << "\" where the keys give \"" << Describe(want) << "\"";
        }
      }
    }
  }
  // The sweep above reaches every step: the last frames show each line whole.
  Type("abcd\nefgh\nij", 0.25f);
  fx->Side = fxBootText::kWriteLeft;
  fx->NbLineMax = 23;
  fx->TimeScale = 1;
  fx->CursorChar.clear();
  EXPECT_EQ(Shown(300), "abcd|efgh|ij");
  EXPECT_EQ(Shown(0), "d|h|j");
}

TEST_F(BootTextScriptTest, RightAndLeftEndAsWrittenDown) {
  RegisterTypingValues();
  for (const TypingRow& row : TypingRows()) {
    SCOPED_TRACE(row.what);
    Type(row.text, row.letter, row.line, row.wait);
    fx->NbLineMax = fx->script.LineCount();
    fx->Side = fxBootText::kWriteDown;
    const std::vector<fxBootText::DrawnLine> down = fx->LinesAt(1000);
    ASSERT_FALSE(down.empty());
    for (int32_t side : {fxBootText::kWriteRight, fxBootText::kWriteLeft}) {
      fx->Side = side;
      EXPECT_EQ(Describe(fx->LinesAt(1000)), Describe(down)) << "side " << side;
    }
  }
  // A line typed in no time shows whole from the first frame, and NbLineMax keeps the first lines.
  Type("AB\nCD\nEF\nGH", 0);
  fx->Side = fxBootText::kWriteRight;
  fx->NbLineMax = 2;
  EXPECT_EQ(Shown(0), "AB|CD");
  EXPECT_EQ(Shown(-1), "");
  // A value ending a line comes with the next line's first key (script time 0.75 here), while
  // the letters before it type as they did.
  Type("Ab={$Test_Hud.level}\nCd", 0.25f);
  fx->NbLineMax = 23;
  EXPECT_EQ(Shown(0), "A|C");
  EXPECT_EQ(Shown(30), "Ab=|Cd");  // script time 0.6
  EXPECT_EQ(Shown(40), "Ab=1.000000|Cd");
  fx->Side = fxBootText::kWriteLeft;
  EXPECT_EQ(Shown(30), "000|Cd");
  EXPECT_EQ(Shown(40), "Ab=1.000000|Cd");
}

TEST_F(BootTextScriptTest, BraceGroupsCloseAtTheNextClosingBrace) {
  auto* card = Register(new VariableString("Test_Card", "planet"));
  card->values[0] = "KALOR";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{$Test_Card.planet}x{$Test_Card.planet}", "KALORxKALOR"},
      {"x{y}z{", "xz{"},
      {"{a{b}c}", "c}"},
      {"{{$Test_Card.planet}}", "}"},
      {"{{{", "{{{"},
      {"{}{$}{$Test_Card.planet", "{$Test_Card.planet"},
      {"a{\nb}c\n{d", "ac|{d"},
  };
  for (const auto& [text, shown] : cases) {
    Type(text, 0);
    EXPECT_EQ(Shown(0), shown) << text;
  }
}

TEST_F(BootTextScriptTest, CursorBlinksOnTheTypedLine) {
  fx->CursorChar = "_";
  for (float t : {0.0f, 0.49f, 1.0f, 1.3f}) EXPECT_TRUE(fx->CursorShown(t)) << t;
  for (float t : {0.5f, 0.99f, 1.5f}) EXPECT_FALSE(fx->CursorShown(t)) << t;
  Type("ab\ncd", 0.25f);
  EXPECT_EQ(Shown(0), "a_");
  EXPECT_EQ(Shown(0.75f), "ab|c");  // hidden half of the period
  EXPECT_EQ(Shown(1.0f), "ab|cd_");
  fx->Side = fxBootText::kWriteLeft;
  EXPECT_EQ(Shown(0), "_b|d");
  fx->CursorBlink = 0;  // no phase: never shown
  EXPECT_FALSE(fx->CursorShown(0));
}

TEST_F(BootTextScriptTest, SubstitutionsShowVariableValuesAtOnce) {
  auto* card = Register(new VariableString("Test_Card", "planet|intro"));
  card->values[0] = "KALOR";
  card->values[1] = "Planet\n  KALOR\n    0x2023" + kPause;
  auto* floats = Register(new VariableFloat("Test_Values", "speed"));
  floats->values[0] = 2.5f;
  auto* ints = Register(new VariableInt("Test_Ints", "count"));
  ints->values[0] = 42;

  Type("Name: {$Test_Card.planet} {nope}{$Missing.x}!", 0.25f);
  EXPECT_EQ(fx->script.output, "Name: KALOR !");
  // The name never shows in part: it comes whole, without taking time.
  EXPECT_EQ(Progression(4),
            (std::vector<std::string>{"N", "Na", "Nam", "Name", "Name:", "Name: ", "Name: KALOR ", "Name: KALOR !"}));

  auto* colors = Register(new VariableColor("Test_Colors", "low|high"));
  const float rgb[6] = {0.1f, 0.2f, 0.3f, 0.75f, 0.5f, 0.25f};
  for (size_t i = 0; i < 6; ++i) colors->rgb[i] = rgb[i];
  Type("{$Test_Values.speed} {$Test_Ints.count} {$Test_Ints[0]} {$Test_Ints[1]}", 0);
  EXPECT_EQ(Shown(0), "2.500000 42 42 ");
  // A colour named by component starts at its first value; brackets count values.
  Type("{$Test_Colors.high} {$Test_Colors[4]}", 0);
  EXPECT_EQ(Shown(0), "0.750000 0.500000");
  // A value of several lines starts lines; its pause mark is not shown.
  Type(">{$Test_Card.intro}", 0);
  EXPECT_EQ(Shown(0), ">Planet|  KALOR|    0x2023");
}

TEST_F(BootTextScriptTest, TextVarGivesTheScriptAtEachEntry) {
  auto* card = Register(new VariableString("Test_Card", "planet|intro"));
  card->values[0] = "KALOR";
  fx->TextVar = "Test_Card.planet";
  fx->OnItemEnter();
  EXPECT_EQ(Shown(0), "KALOR");
  // The value of the moment the item is entered.
  card->values[0] = "VEN";
  EXPECT_EQ(Shown(0), "KALOR");
  fx->OnItemEnter();
  EXPECT_EQ(Shown(0), "VEN");
  // A missing component or variable leaves the previous script.
  fx->TextVar = "Test_Card.nothing";
  fx->OnItemEnter();
  EXPECT_EQ(Shown(0), "VEN");
  fx->TextVar = "Test_Card[1]";
  fx->OnItemEnter();  // an empty text: nothing changes
  EXPECT_EQ(Shown(0), "VEN");

  // None at first: nothing is typed. A float variable is no text.
  auto fresh = std::make_unique<fxBootText>(fxBootText::InitClassDesc());
  fresh->TextFile.clear();
  Register(new VariableFloat("Test_Values", "speed"));
  fresh->TextVar = "Test_Values.speed";
  fresh->OnItemEnter();
  EXPECT_TRUE(fresh->LinesAt(5).empty());
  // With a text file the variable is not read.
  fx->TextFile = "txt/Some.txt";
  fx->TextVar = "Test_Card.planet";
  card->values[0] = "ORO";
  fx->OnItemEnter();
  EXPECT_EQ(Shown(0), "VEN");
}

// The effect drawn into the 64 × 64 target from a test archive with a font and a text file.
class BootTextDrawTest : public EffectDrawTest {
 protected:
  void SetUp() override {
    EffectDrawTest::SetUp();
    FxClassRegistry& registry = FxClassRegistry::Get();
    if (!registry.Find("fxBootText")) registry.Register(fxBootText::InitClassDesc());
    InstallDisplayFactory();
    scratch.Write("pack/DataFarvoyage/Font/Test.ttf", ReadSource("Font/Retronoid.ttf"));
    scratch.Write("pack/DataFarvoyage/txt/Boot.txt", "HHHH");
    scratch.Write("pack/DataFarvoyage/txt/Other.txt", "WAVY QUIZ");
    scratch.Write("pack/DataFarvoyage/txt/Plain.txt", "HH");
    scratch.Write("pack/DataFarvoyage/txt/Indented.txt", "  HH");
    std::string many;
    for (int i = 0; i < 300; ++i) many += std::string(static_cast<size_t>(1 + i % 7), 'H') + "\n";
    scratch.Write("pack/DataFarvoyage/txt/Many.txt", many);
    ASSERT_TRUE(PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/boot.sts", kDataArchivePassword));
    scope.Enter("DataFarvoyage", scratch.path() + "/boot.sts");
  }
  void TearDown() override {
    effect.reset();
    sibling.reset();
    VariableManager::DeleteAllForTests();
    scope.Leave();
    EffectDrawTest::TearDown();
  }
  static std::string ReadSource(const std::string& path) {
    std::ifstream file(SourceDir() + "/data/DataFarvoyage/" + path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  // "HHHH" typed a letter every 0.25 s on one row near the top, 12.8 pixels high, in white.
  void Start(const std::string& extra = "") {
    effect.reset(dynamic_cast<fxBootText*>(Make("fxBootText", R"({"Font": "Font/Test.ttf", "TextFile": "txt/Boot.txt",
        "Pos.x": 0.05, "Pos.y": 0.1, "Size": 0.2, "AlignV": 0, "Time/DelayLetter": 0.25, "Cursor/Char": "", "NbLineMax": 1)" +
                                                                  extra + "}")));
    ASSERT_NE(effect, nullptr);
    effect->OnStartDemo();
  }
  // Draws at a local time over a black target; the target's pixels.
  std::vector<uint8_t> DrawAt(float t) {
    Clear(0);
    effect->localTime = t;
    effect->OnUpdate();
    return ReadPixels(0, 0, kSize, kSize);
  }
  // Bright pixels in the columns [x0, x1).
  static int Lit(const std::vector<uint8_t>& p, int x0, int x1, int channel = 0) {
    int n = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = x0; x < x1; ++x) n += p[(static_cast<size_t>(y) * kSize + x) * 4 + channel] > 100 ? 1 : 0;
    return n;
  }

  // The rightmost column holding a bright pixel, -1 when none.
  static int RightEdge(const std::vector<uint8_t>& p) {
    for (int x = kSize - 1; x >= 0; --x)
      if (Lit(p, x, x + 1) > 0) return x;
    return -1;
  }

  // A second boot text of the same font: another text, size, colour and alignment.
  void StartSibling(const std::string& extra = "") {
    sibling.reset(dynamic_cast<fxBootText*>(Make("fxBootText", R"({"Font": "Font/Test.ttf", "TextFile": "txt/Other.txt",
        "Pos.x": 0.5, "Pos.y": 0.6, "Size": 0.1, "AlignH": 1, "AlignV": 1, "Color.g": 0.0, "NbLineMax": 1,
        "Cursor/Char": "")" + extra + "}")));
    ASSERT_NE(sibling, nullptr);
    sibling->OnStartDemo();
  }
  std::vector<uint8_t> DrawSiblingAt(float t) {
    Clear(0);
    sibling->localTime = t;
    sibling->OnUpdate();
    return ReadPixels(0, 0, kSize, kSize);
  }

  ScratchDir scratch;
  DataArchiveScope scope;
  std::unique_ptr<fxBootText> effect;
  std::unique_ptr<fxBootText> sibling;
};

// Reads of the font file since the counter was reset.
int fontReads = 0;
void CountFontReads(int32_t /*bytes*/) {
  if (LastResolvedDataPath().find("Font/Test.ttf") != std::string::npos) ++fontReads;
}

TEST_F(BootTextDrawTest, LettersAppearAtTheirRate) {
  Start();
  const std::vector<uint8_t> one = DrawAt(0.0f);
  ASSERT_GE(effect->Renderer.fontId, 0);
  ASSERT_EQ(effect->LinesAt(0).size(), 1u);
  EXPECT_EQ(effect->LinesAt(0)[0].text, "H");
  const std::vector<uint8_t> two = DrawAt(0.25f);
  const std::vector<uint8_t> three = DrawAt(0.75f);
  const std::vector<uint8_t> all = DrawAt(1.0f);
  // One more letter at each step: the text reaches further right, with a letter's worth of ink more.
  EXPECT_GT(Lit(one, 0, kSize), 10);
  EXPECT_LT(RightEdge(one), RightEdge(two));
  EXPECT_LT(RightEdge(two), RightEdge(three));
  EXPECT_LT(RightEdge(three), RightEdge(all));
  EXPECT_EQ(Lit(two, RightEdge(two) + 1, kSize), 0);
  EXPECT_GT(Lit(all, 0, kSize), 3 * Lit(one, 0, kSize));
  // Still three letters just before the last one is due.
  EXPECT_EQ(DrawAt(0.99f), three);
  // Seeking back shows less again.
  EXPECT_EQ(DrawAt(0.0f), one);
  // Nothing below the line.
  int below = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < kSize; ++x) below += all[(static_cast<size_t>(y) * kSize + x) * 4] > 100 ? 1 : 0;
  EXPECT_EQ(below, 0);
}

TEST_F(BootTextDrawTest, ItemsOfOneFontShareOneAtlasAndDrawAsAlone) {
  // An atlas of 16 texels holds one glyph of these sizes: a shared one must grow, not drop glyphs.
  struct Case {
    const char* name;
    const char* first;    // the item drawn first alone, then joining the sibling's atlas
    const char* sibling;  // its sibling, which makes the shared atlas
  };
  const Case cases[] = {
      {"default atlases", "", ""},
      {"16-texel atlases", R"(, "Dpi": 16)", R"(, "Dpi": 16)"},
      {"a larger atlas asked for", "", R"(, "Dpi": 16)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t atlasesBefore = SharedFontAtlasCount();
    // Each drawn alone: the pictures an atlas of its own gives.
    Start(c.first);
    const std::vector<uint8_t> alone = DrawAt(1.0f);
    ASSERT_GT(Lit(alone, 0, kSize), 10);
    effect.reset();
    StartSibling(c.sibling);
    const std::vector<uint8_t> siblingAlone = DrawSiblingAt(1.0f);
    ASSERT_GT(Lit(siblingAlone, 0, kSize, 2), 10);
    EXPECT_EQ(SharedFontAtlasCount(), atlasesBefore + 1);

    // The first item joins the sibling's atlas, whose glyphs came first: its own land elsewhere in
    // it, and the sibling left its size, colour and alignment in the shared state.
    fontReads = 0;
    SetDataReadObserver(CountFontReads);
    Start(c.first);
    SetDataReadObserver(nullptr);
    EXPECT_EQ(fontReads, 0) << "the font is read once, by the atlas's first item";
    EXPECT_EQ(effect->Renderer.context, sibling->Renderer.context);
    EXPECT_EQ(SharedFontAtlasCount(), atlasesBefore + 1);
    EXPECT_EQ(DrawAt(1.0f), alone);
    EXPECT_EQ(DrawSiblingAt(1.0f), siblingAlone);
    EXPECT_EQ(DrawAt(1.0f), alone);

    // The atlas outlives one item's removal; the other still draws the same.
    effect.reset();
    EXPECT_EQ(SharedFontAtlasCount(), atlasesBefore + 1);
    EXPECT_EQ(DrawSiblingAt(1.0f), siblingAlone);
    sibling.reset();
    EXPECT_EQ(SharedFontAtlasCount(), atlasesBefore);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// A title whose size is animated asks for new glyphs at every frame and fills its atlas again and
// again: it is still drawn after many sizes, without making the atlas larger, and a later text
// sharing the atlas keeps its letters.
TEST_F(BootTextDrawTest, AZoomingTitleAndTheTextsSharingItsAtlasKeepTheirLetters) {
  // Atlases of 64 texels a side (Dpi 64 at this size) that may grow to 128.
  const AtlasBudgetScope budget(2 * 128 * 128);
  const std::string dpi = R"(, "Dpi": 64)";
  Start(dpi);
  effect->Size = 0.6f;
  const std::vector<uint8_t> titleAlone = DrawAt(1.0f);
  ASSERT_GT(Lit(titleAlone, 0, kSize), 100);
  effect.reset();
  StartSibling(dpi);
  const std::vector<uint8_t> siblingAlone = DrawSiblingAt(1.0f);
  ASSERT_GT(Lit(siblingAlone, 0, kSize, 2), 10);

  Start(dpi);
  ASSERT_EQ(effect->Renderer.context, sibling->Renderer.context);
  constexpr int kFrames = 250;  // a new size every frame, from 6.4 to 38.4 pixels
  for (int frame = 0; frame < kFrames; ++frame) {
    ++FrameCounter;
    effect->Size = 0.1f + 0.5f * static_cast<float>(frame) / kFrames;
    ASSERT_GT(Lit(DrawAt(1.0f), 0, kSize), 5) << "frame " << frame;
  }
  int side = 0;
  fonsGetTextureData(effect->Renderer.context, &side, nullptr);
  EXPECT_EQ(side, 64);
  effect->Size = 0.6f;
  EXPECT_EQ(DrawAt(1.0f), titleAlone);
  EXPECT_EQ(DrawSiblingAt(1.0f), siblingAlone);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A centred line is centred on its letters: the blanks that indent it do not move it, while a
// left-aligned line keeps its indent.
TEST_F(BootTextDrawTest, ACentredLineIsSetWithoutItsIndent) {
  auto drawn = [&](const std::string& file, int alignH) {
    Start(R"(, "TextFile": ")" + file + R"(", "AlignH": )" + std::to_string(alignH) + R"(, "Pos.x": 0.5)");
    return DrawAt(3.0f);
  };
  const std::vector<uint8_t> centred = drawn("txt/Plain.txt", 1);
  EXPECT_GT(Lit(centred, 0, kSize), 10);
  EXPECT_EQ(drawn("txt/Indented.txt", 1), centred);
  const std::vector<uint8_t> left = drawn("txt/Plain.txt", 0);
  EXPECT_LT(RightEdge(left), RightEdge(drawn("txt/Indented.txt", 0)));
}

// Lines wholly above or below the target are left out before their text is made, and the picture
// is the one every line drawn gives, for each writing side.
TEST_F(BootTextDrawTest, LinesOutsideTheTargetAreLeftOutAndThePictureStaysTheSame) {
  for (int side = 0; side < 4; ++side) {
    SCOPED_TRACE(side);
    // Most rows written down, and most lines of the other sides, lie above or below the target.
    Start(R"(, "TextFile": "txt/Many.txt", "Size": 0.1, "Pos.y": -2, "Time/DelayLetter": 0.01, "Cursor/Char": "_",
        "NbLineMax": )" +
          std::string(side == 0 ? "60" : "1000") + R"(, "WriteSide": )" + std::to_string(side));
    const float t = side < 2 ? 3.0f : 1.0f;  // part way through the typing
    const std::vector<uint8_t> drawn = DrawAt(t);
    EXPECT_GT(Lit(drawn, 0, kSize), 30);

    const std::vector<fxBootText::DrawnLine> every = effect->LinesAt(t);
    Clear(0);
    FontStashRenderer& renderer = effect->Renderer;
    renderer.Begin();
    fonsSetSize(renderer.context, kSize * effect->Size);
    fonsSetColor(renderer.context, 0xffffffffu);
    int outside = 0;
    for (const fxBootText::DrawnLine& line : every) {
      const float y = kSize * (effect->Pos.y + line.y);
      outside += fonsLineClipped(renderer.context, y) ? 1 : 0;
      renderer.DrawText(kSize * effect->Pos.x, y, line.text.data(), line.text.data() + line.text.size());
    }
    size_t asked = 0;
    const size_t kept = effect
                            ->LinesAt(t,
                                      [&](float y) {
                                        ++asked;
                                        return fonsLineClipped(renderer.context, kSize * (effect->Pos.y + y));
                                      })
                            .size();
    renderer.begun = false;
    EXPECT_EQ(ReadPixels(0, 0, kSize, kSize), drawn);
    // Most of the lines lie outside; those are not among the lines made, and those past the
    // target are not even looked at.
    EXPECT_GT(outside, static_cast<int>(every.size()) / 2);
    EXPECT_EQ(kept + static_cast<size_t>(outside), every.size());
    EXPECT_GT(kept, 0u);
    EXPECT_LT(asked, every.size());
  }
}

// Typed right or left, each text of the rows ends as the same picture as written down: the same
// letters on the same rows (8-pixel letters, a row every 10 pixels, all inside the target).
TEST_F(BootTextDrawTest, RightAndLeftEndAsTheWrittenDownPicture) {
  VariableManager::DeleteAllForTests();
  RegisterTypingValues();
  auto* text = new VariableString("Test_Text", "text");
  VariableManager::Register(text);
  for (const TypingRow& row : TypingRows()) {
    SCOPED_TRACE(row.what);
    text->values[0] = row.text;
    char delays[160];
    std::snprintf(delays, sizeof(delays), R"(, "Time/DelayLetter": %g, "Time/DelayLine": %g, "Time/DelayWait": %g)",
                  static_cast<double>(row.letter), static_cast<double>(row.line), static_cast<double>(row.wait));
    Start(R"(, "TextFile": "", "TextVar": "Test_Text.text", "Pos.x": 0.02, "Pos.y": -0.1, "Size": 0.125)" +
          std::string(delays));
    effect->OnItemEnter();
    effect->NbLineMax = effect->script.LineCount();
    const std::vector<uint8_t> down = DrawAt(1000);
    ASSERT_GT(Lit(down, 0, kSize), 20);
    for (int32_t side : {fxBootText::kWriteRight, fxBootText::kWriteLeft}) {
      effect->Side = side;
      EXPECT_TRUE(DrawAt(1000) == down) << "side " << side;
    }
  }
}

TEST_F(BootTextDrawTest, BackgroundPanelWhenItsAlphaIsAboveZero) {
  // Left and top alignment: the panel's corner is the anchor less the margin.
  Start(R"(, "Back/Color.b": 1.0, "Back/Color.a": 1.0, "Back/ColorBlend": 0, "Pos.x": 0.25, "Pos.y": 0.25,
           "Back/Size.x": 0.25, "Back/Size.y": 0.25, "Back/Margin.x": 0.125, "Back/Margin.y": 0.125,
           "Color.a": 0.0)");
  DrawAt(0);
  // Panel from 0.125 to 0.625 of the target, y downwards.
  EXPECT_EQ(At(10, 64 - 10).b, 255);
  EXPECT_EQ(At(38, 64 - 38).b, 255);
  EXPECT_EQ(At(4, 64 - 4).b, 0);
  EXPECT_EQ(At(44, 64 - 44).b, 0);
  // Half-transparent over grey with "Alpha" blending.
  effect->BackColor.a = 0.5f;
  effect->BackColorBlend = fxBootText::kBackAlpha;
  Clear(100);
  effect->OnUpdate();
  EXPECT_NEAR(At(20, 44).b, 178, 2);
  EXPECT_NEAR(At(20, 44).r, 50, 2);
  // Alpha 0: nothing, whatever the other panel settings.
  effect->BackColor = glm::vec4(1.0f, 1.0f, 1.0f, 0.0f);
  effect->BackColorBlend = fxBootText::kBackAdd;
  Clear(100);
  effect->OnUpdate();
  const std::vector<uint8_t> p = ReadPixels(0, 0, kSize, kSize);
  for (size_t i = 0; i < p.size(); i += 4) ASSERT_EQ(p[i], 100) << i;
}

TEST_F(BootTextDrawTest, GlowDrawsThroughTheVectorLayer) {
  Start();
  const std::vector<uint8_t> plain = DrawAt(1.0f);
  effect->Glow = true;
  const std::vector<uint8_t> glowing = DrawAt(1.0f);
  ASSERT_NE(camera.displays[kDisplayVector], nullptr) << "the layer of the current buffer was used";
  // The text is still there, with a halo around it: more pixels lit at all, some beyond the letters.
  EXPECT_GT(Lit(glowing, 0, kSize), 20);
  int plainAny = 0, glowAny = 0;
  for (size_t i = 0; i < plain.size(); i += 4) {
    plainAny += plain[i] > 8 ? 1 : 0;
    glowAny += glowing[i] > 8 ? 1 : 0;
  }
  EXPECT_GT(glowAny, plainAny);
}

TEST_F(BootTextDrawTest, MissingFontOrFileDrawsNoTextAndLogsOneLine) {
  const size_t logStart = CopyLogText(GetLog()).size();
  const int64_t atlasBytes = FontAtlasBytes();
  Start(R"(, "Font": "Font/DroidSerif-Regular.ttf", "Dpi": 8192)");
  EXPECT_EQ(effect->Renderer.context, nullptr);
  EXPECT_EQ(FontAtlasBytes(), atlasBytes) << "a missing font keeps no atlas";
  EXPECT_EQ(Lit(DrawAt(0.75f), 0, kSize), 0);
  const std::string log = CopyLogText(GetLog()).substr(logStart);
  size_t lines = 0;
  for (size_t at = log.find("DroidSerif-Regular.ttf"); at != std::string::npos;
       at = log.find("DroidSerif-Regular.ttf", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;

  Start(R"(, "TextFile": "txt/Missing.txt", "Cursor/Char": "_")");
  EXPECT_TRUE(effect->script.keys.empty());
  EXPECT_EQ(Lit(DrawAt(0.0f), 0, kSize), 0) << "no text: not even the cursor";
  // A font change asks for a restart, which reads the text again.
  ParamDesc* font = effect->descriptor->FindParam("Font");
  ASSERT_NE(font, nullptr);
  effect->OnPropertyChanged(font);
  EXPECT_TRUE(effect->reInitRequest);
}

}  // namespace
