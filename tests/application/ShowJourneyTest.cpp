// The journey (the show's last act) drawn by the test player at 640x360: every scene for three demo
// seeds, three loops of a "-loop" run through the show's own world step and loop restart, and the
// Page Down key on a journey scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ShowCapture.h"
#include "production/DemoHooks.h"
#include "support/ArchiveFixture.h"

namespace {

// The scenes that start inside the act named "Journey" of the root's "Acts" track.
std::vector<ShowItem> JourneyScenes() {
  std::vector<ShowItem> journey;
  for (const ShowItem& act : ShowActs()) {
    if (act.name != "Journey") continue;
    for (const ShowItem& scene : ShowScenes()) {
      if (scene.start >= act.start && scene.start <= act.end) journey.push_back(scene);
    }
  }
  return journey;
}

// Three quarters into a scene: every scene has built up there (the card typed, the next seed shown),
// and it is not the middle frame that ShowFrames draws.
int32_t LateFrame(const ShowItem& scene) { return scene.start + (scene.end - scene.start) * 3 / 4; }

// The texts after a tag in the player's log, one per line that holds it.
std::vector<std::string> Tagged(const std::string& log, const std::string& tag) {
  std::vector<std::string> found;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t at = line.find(tag);
    if (at != std::string::npos) found.push_back(line.substr(at + tag.size()));
  }
  return found;
}

// A card line "NAME xID" split into its name and identifier.
struct Card {
  std::string name;
  unsigned long id = 0;
};
Card ParseCard(const std::string& text) {
  Card card;
  const size_t blank = text.rfind(" x");
  card.name = text.substr(0, blank);
  if (blank != std::string::npos) card.id = std::stoul(text.substr(blank + 2), nullptr, 16);
  return card;
}

// "[Player] Text ITEM (VARIABLE): LINE | LINE ...": one boot text as drawn, its lines trimmed.
struct DrawnText {
  std::string item, variable;
  std::vector<std::string> lines;
};
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}
DrawnText ParseText(const std::string& text) {
  DrawnText drawn;
  const size_t open = text.find(" ("), close = text.find("): ");
  if (open == std::string::npos || close == std::string::npos || close < open) return drawn;
  drawn.item = text.substr(0, open);
  drawn.variable = text.substr(open + 2, close - open - 2);
  const std::string lines = text.substr(close + 3);
  for (size_t at = 0; at < lines.size();) {
    const size_t bar = std::min(lines.find(" | ", at), lines.size());
    drawn.lines.push_back(Trimmed(lines.substr(at, bar - at)));
    at = bar + 3;
  }
  return drawn;
}

// The moments of a run whose words end each moment with "texts names": the boot texts drawn and
// the card's name and identifier at that moment, in order.
struct Moment {
  std::vector<DrawnText> texts;
  Card card;
  std::string played;  // the "Played ..." lines since the moment before, one per line
};
std::vector<Moment> Moments(const std::string& log) {
  std::vector<Moment> moments;
  Moment current;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (const size_t at = line.find("[Player] Text "); at != std::string::npos) {
      current.texts.push_back(ParseText(line.substr(at + 14)));
    } else if (const size_t card = line.find("[Player] Card: "); card != std::string::npos) {
      current.card = ParseCard(line.substr(card + 15));
      moments.push_back(current);
      current = Moment();
    } else if (const size_t played = line.find("[Player] Played "); played != std::string::npos) {
      current.played += line.substr(played) + "\n";
    }
  }
  return moments;
}

// The lines drawn by the boot texts that show one variable.
std::vector<std::string> LinesOf(const Moment& moment, const std::string& variable) {
  std::vector<std::string> lines;
  for (const DrawnText& text : moment.texts)
    if (text.variable == variable) lines.insert(lines.end(), text.lines.begin(), text.lines.end());
  return lines;
}

std::string HexId(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof(text), "0x%lx", id);
  return text;
}

// The journey scene whose timeline changes the seeds (the last one that does).
ShowItem SeedChangeScene() {
  ShowItem found;
  for (const ShowItem& scene : JourneyScenes())
    if (!SceneItems(scene, "fxSeedChange").empty()) found = scene;
  return found;
}

// The pixels of the middle of the picture (the middle two fifths across, the middle half down).
std::vector<const unsigned char*> Middle(const Picture& p) {
  std::vector<const unsigned char*> pixels;
  for (int y = p.height / 4; y < p.height * 3 / 4; ++y)
    for (int x = p.width * 3 / 10; x < p.width * 7 / 10; ++x)
      pixels.push_back(&p.rgb[(static_cast<size_t>(y) * p.width + x) * 3]);
  return pixels;
}

bool Lit(const unsigned char* px) { return std::max({px[0], px[1], px[2]}) > 48; }

// Coarse colour (eight levels a channel) of a pixel.
size_t ColourBox(const unsigned char* px) { return static_cast<size_t>((px[0] >> 5) << 6 | (px[1] >> 5) << 3 | (px[2] >> 5)); }

// Lines of text in the picture from the row `top` down: runs of rows with a few lit pixels, each with
// its first and last column where a glyph's stroke stands (two lit pixels of the run in the column,
// so that a lone star does not widen a line).
struct TextRow {
  int top = 0, bottom = 0, left = 0, right = 0;
};
std::vector<TextRow> TextRows(const Picture& p, int top) {
  auto lit = [&](int x, int y) { return Lit(&p.rgb[(static_cast<size_t>(y) * p.width + x) * 3]); };
  auto litInRow = [&](int y) {
    int count = 0;
    for (int x = 0; x < p.width; ++x) count += lit(x, y);
    return count;
  };
  std::vector<TextRow> rows;
  for (int y = top; y < p.height;) {
    if (litInRow(y) < 3) {
      ++y;
      continue;
    }
    TextRow row{y, y, p.width, -1};
    while (row.bottom + 1 < p.height && litInRow(row.bottom + 1) >= 3) ++row.bottom;
    for (int x = 0; x < p.width; ++x) {
      int strokes = 0;
      for (int r = row.top; r <= row.bottom; ++r) strokes += lit(x, r);
      if (strokes < 2) continue;
      row.left = std::min(row.left, x);
      row.right = std::max(row.right, x);
    }
    if (row.right >= row.left) rows.push_back(row);
    y = row.bottom + 1;
  }
  return rows;
}

// "Played N frames from F to frame G, R loop restarts": G and R.
void ParsePlayed(const std::string& text, int& lastFrame, int& restarts) {
  lastFrame = restarts = -1;
  const size_t at = text.find("to frame ");
  if (at != std::string::npos) std::sscanf(text.c_str() + at, "to frame %d, %d loop restarts", &lastFrame, &restarts);
}

}  // namespace

// For the default seed, "-seed 1A2B" and "-seed C0FFEE": each journey scene shows a picture that
// differs from its neighbours, every scene's picture follows the seed (another planet, ground,
// ship, machines, card or next seed), and no run logs a shader error, missing file or unknown
// class. The three player runs go side by side.
TEST(ShowJourney, EveryJourneySceneDrawsDiffersFromItsNeighboursAndFollowsTheSeed) {
  const std::vector<ShowItem> scenes = JourneyScenes();
  ASSERT_GE(scenes.size(), 2u) << "no journey act with scenes in the root timeline";
  std::string frames;
  for (const ShowItem& s : scenes) frames += ' ' + std::to_string(LateFrame(s));

  struct Seed {
    std::string label, switches;
  };
  const std::vector<Seed> seeds = {{"default", ""}, {"1A2B", "-seed 1A2B"}, {"C0FFEE", "-seed C0FFEE"}};
  ScratchDir scratch;
  std::vector<std::future<std::pair<int, std::string>>> runs;
  for (const Seed& seed : seeds) {
    const std::string arguments = "capture '" + scratch.path() + "/" + seed.label + "_'" + frames;
    runs.push_back(std::async(std::launch::async, [arguments, switches = seed.switches] {
      std::string output;
      const int code = RunShowPlayer(arguments, output, switches);
      return std::make_pair(code, output);
    }));
  }

  std::vector<std::vector<Picture>> pictures(seeds.size(), std::vector<Picture>(scenes.size()));
  for (size_t k = 0; k < seeds.size(); ++k) {
    const auto [code, output] = runs[k].get();
    ASSERT_EQ(code, 0) << seeds[k].label << ":\n" << output;
    EXPECT_EQ(FaultLines(output), "") << "the run of the " << seeds[k].label << " seed logged faults";
    for (size_t i = 0; i < scenes.size(); ++i) {
      const int32_t frame = LateFrame(scenes[i]);
      const std::string what = scenes[i].name + " at frame " + std::to_string(frame) + ", seed " + seeds[k].label;
      Picture& p = pictures[k][i];
      ASSERT_TRUE(ReadPpm(scratch.path() + "/" + seeds[k].label + "_" + std::to_string(frame) + ".ppm", p)) << what;
      ASSERT_EQ(p.width, 640) << what;
      ASSERT_EQ(p.height, 360) << what;
      double litShare = 0.0, spread = 0.0;
      Measure(p, litShare, spread);
      EXPECT_GE(litShare, 0.01) << what << " is blank (lit share " << litShare << ")";
      EXPECT_GE(spread, 2.0) << what << " is one flat colour (luminance spread " << spread << ")";
      if (i > 0) {
        EXPECT_GE(MeanDifference(pictures[k][i - 1], p), 2.0) << what << " looks like " << scenes[i - 1].name;
      }
    }
  }
  // Renders are exact: the same seed draws the same picture, so any changed pixels come from the
  // seed. A card's or a next seed's typed text changes about a thousandth of the picture.
  for (size_t i = 0; i < scenes.size(); ++i) {
    for (size_t a = 0; a < seeds.size(); ++a) {
      for (size_t b = a + 1; b < seeds.size(); ++b) {
        EXPECT_GE(ChangedShare(pictures[a][i], pictures[b][i]), 0.0005)
            << scenes[i].name << " at frame " << LateFrame(scenes[i]) << " looks the same for the seeds "
            << seeds[a].label << " and " << seeds[b].label;
      }
    }
  }
}

// "-loop": the world step at the end of the seed-change scene (its last fxSeedChange item) gives
// the next planet, the player's loop restart at the loop end (the command-line hook's loop range,
// applied as the player applies it) takes the play head back to the start and keeps that world,
// so three loops in a row name four different planets on the card, the first one included.
TEST(ShowLoop, ThreeLoopsInARowNameDifferentPlanetsOnTheCard) {
  ASSERT_EQ(ShowEndFrame(), kDemoLoopEndFrame) << "a -loop run would not replay the whole show";
  int32_t worldStep = -1, sceneEnd = 0;
  for (const ShowItem& scene : JourneyScenes()) {
    const std::vector<ShowItem> changes = SceneItems(scene, "fxSeedChange");
    if (changes.empty()) continue;
    worldStep = scene.start + changes.back().start;
    sceneEnd = scene.end;
  }
  ASSERT_GE(worldStep, 0) << "no journey scene changes the seeds";

  // From three frames before the world step to two frames past the scene, then across the loop end.
  const std::string throughStep =
      " play:" + std::to_string(worldStep - 3) + ":" + std::to_string(sceneEnd - worldStep + 6);
  const std::string throughLoopEnd = " play:" + std::to_string(kDemoLoopEndFrame - 4) + ":8";
  std::string words = "names";
  for (int loop = 0; loop < 3; ++loop) words += throughStep + " names" + throughLoopEnd + " names";
  ScratchDir scratch;
  std::string output;
  ASSERT_EQ(RunShowPlayer("capture '" + scratch.path() + "/loop' " + words, output, "-loop"), 0) << output;
  EXPECT_EQ(FaultLines(output), "") << "the looping run logged faults";

  const std::vector<std::string> cards = Tagged(output, "[Player] Card: ");
  const std::vector<std::string> plays = Tagged(output, "[Player] Played ");
  ASSERT_EQ(cards.size(), 7u) << output;
  ASSERT_EQ(plays.size(), 6u) << output;
  std::set<std::string> names;
  std::set<unsigned long> ids;
  names.insert(ParseCard(cards[0]).name);
  ids.insert(ParseCard(cards[0]).id);
  for (int loop = 0; loop < 3; ++loop) {
    int lastFrame = 0, restarts = 0;
    ParsePlayed(plays[loop * 2], lastFrame, restarts);
    EXPECT_EQ(restarts, 0) << plays[loop * 2];
    ParsePlayed(plays[loop * 2 + 1], lastFrame, restarts);
    EXPECT_EQ(restarts, 1) << "the loop end did not restart the show: " << plays[loop * 2 + 1];
    EXPECT_LT(lastFrame, 8) << "the restart did not go back to the show's start: " << plays[loop * 2 + 1];
    const Card stepped = ParseCard(cards[1 + loop * 2]), restarted = ParseCard(cards[2 + loop * 2]);
    EXPECT_EQ(restarted.name, stepped.name) << "the loop restart changed the world again or undid its step";
    names.insert(restarted.name);
    ids.insert(restarted.id);
  }
  EXPECT_EQ(names.size(), 4u) << "the loops repeat a planet name:\n" << output.substr(output.find("[Player] Card"));
  EXPECT_EQ(ids.size(), 4u) << "the loops repeat a planet";
}

// Page Down, reported by the key state to the production's per-frame hook as a pressed key is,
// steps the seeds once: the card names another planet with the next identifier, and the first
// journey scene (its star, ship and orbits) is drawn for the new world.
TEST(ShowSeedKeys, PageDownOnAJourneySceneChangesTheCardAndThePicture) {
  const std::vector<ShowItem> scenes = JourneyScenes();
  ASSERT_FALSE(scenes.empty());
  const std::string frame = std::to_string(LateFrame(scenes.front()));
  ScratchDir scratch;
  const std::string prefix = scratch.path() + "/key";
  std::string output;
  ASSERT_EQ(RunShowPlayer("capture '" + prefix + "' " + frame + " names pagedown names " + frame, output), 0) << output;
  EXPECT_EQ(FaultLines(output), "") << "the run logged faults";

  // The key arrived: the hook asked for Page Down once and was told it is down.
  EXPECT_EQ(Tagged(output, "[Player] Page Down reported").size(), 1u) << output;
  const std::vector<std::string> cards = Tagged(output, "[Player] Card: ");
  ASSERT_EQ(cards.size(), 2u) << output;
  const Card before = ParseCard(cards[0]), after = ParseCard(cards[1]);
  EXPECT_NE(after.name, before.name) << "Page Down did not rename the planet";
  EXPECT_EQ(after.id, before.id + 1) << "Page Down did not step the seeds exactly once";

  Picture first, second;
  ASSERT_TRUE(ReadPpm(prefix + frame + ".ppm", first));
  ASSERT_TRUE(ReadPpm(prefix + frame + "+1.ppm", second));
  EXPECT_GE(ChangedShare(first, second), 0.002) << scenes.front().name << " at frame " << frame
                                                << " did not change with the key";
}

// The scan steps the planet through candidates while its name is typed above it and, once one is
// held, its card beside it: at moments on the candidates and on the held world, the name typed and
// the card's name and identifier lines are those of the world the seeds hold then (the planet
// drawn), never the name read before the step.
TEST(ShowSeedChange, TheHeadlineAndTheCardNameTheWorldOnScreen) {
  const ShowItem scene = SeedChangeScene();
  ASSERT_FALSE(scene.file.empty()) << "no journey scene changes the seeds";
  // Frames into the scene: the second candidate, a late candidate, the held world with its card
  // coming in, the card typed out before the scan shatters.
  const std::vector<int32_t> at = {74, 474, 774, scene.end - scene.start - 160};
  std::string words = "play:" + std::to_string(scene.start) + ":" + std::to_string(at[0] + 1) + " texts names";
  for (size_t i = 1; i < at.size(); ++i) words += " cont:" + std::to_string(at[i] - at[i - 1]) + " texts names";
  ScratchDir scratch;
  std::string output;
  ASSERT_EQ(RunShowPlayer("capture '" + scratch.path() + "/scan' " + words, output), 0) << output;
  EXPECT_EQ(FaultLines(output), "") << "the run logged faults";

  const std::vector<Moment> moments = Moments(output);
  ASSERT_EQ(moments.size(), at.size()) << output;
  bool cardSeen = false;
  for (size_t i = 0; i < moments.size(); ++i) {
    const Moment& m = moments[i];
    const std::string when = "frame " + std::to_string(at[i]) + " of " + scene.name;
    const std::vector<std::string> headline = LinesOf(m, "Planet_String.planet");
    ASSERT_EQ(headline.size(), 1u) << when << ": no single headline drawn";
    EXPECT_EQ(headline[0], m.card.name) << when << ": the headline names another world than the seeds hold";
    const std::vector<std::string> card = LinesOf(m, "Planet_String.analysis");
    const auto id = std::find_if(card.begin(), card.end(), [](const std::string& l) { return l.rfind("ID: ", 0) == 0; });
    if (id == card.end()) continue;
    cardSeen = true;
    EXPECT_EQ(*id, "ID: " + HexId(m.card.id)) << when;
    ASSERT_NE(id, card.begin()) << when;
    EXPECT_EQ(*(id - 1), m.card.name) << when << ": the card names another world";
    EXPECT_EQ(*(id - 1), headline[0]) << when << ": the card and the headline disagree";
  }
  EXPECT_TRUE(cardSeen) << "the card was never drawn with its identifier:\n" << output.substr(output.find("[Player] Played"));
}

// A quarter of a second into the shatter, the middle of the screen (where the planet was) is covered
// by pieces that carry the scan's own colours, not a dark hole with a few chips.
TEST(ShowSeedChange, TheShatteredScanCarriesItsPicture) {
  const ShowItem scene = SeedChangeScene();
  ASSERT_FALSE(scene.file.empty()) << "no journey scene changes the seeds";
  const std::vector<ShowItem> breaks = SceneItems(scene, "fxImageBreak");
  ASSERT_EQ(breaks.size(), 1u) << "the scan does not shatter once";
  const int32_t before = scene.start + breaks[0].start - 1, during = before + 16;
  ScratchDir scratch;
  std::string output;
  ASSERT_EQ(RunShowPlayer("capture '" + scratch.path() + "/break' " + std::to_string(before) + " " + std::to_string(during),
                          output),
            0)
      << output;
  EXPECT_EQ(FaultLines(output), "") << "the run logged faults";
  Picture intact, broken;
  ASSERT_TRUE(ReadPpm(scratch.path() + "/break" + std::to_string(before) + ".ppm", intact));
  ASSERT_TRUE(ReadPpm(scratch.path() + "/break" + std::to_string(during) + ".ppm", broken));

  // The scan's palette: the coarse colours that fill at least 0.2% of its middle, lit pixels only.
  const std::vector<const unsigned char*> scan = Middle(intact), pieces = Middle(broken);
  std::vector<size_t> boxes(512, 0);
  size_t scanLit = 0;
  for (const unsigned char* px : scan) {
    if (!Lit(px)) continue;
    ++scanLit;
    ++boxes[ColourBox(px)];
  }
  ASSERT_GT(scanLit, scan.size() / 4) << "the scan's middle is dark before it shatters";
  size_t carried = 0;
  for (const unsigned char* px : pieces)
    if (Lit(px) && boxes[ColourBox(px)] * 500 >= scan.size()) ++carried;
  // A hole with chips kept about a fifth of the lit middle; pieces flying at the viewer keep most.
  EXPECT_GT(static_cast<double>(carried), 0.5 * static_cast<double>(scanLit))
      << carried << " pixels of the shattered middle carry the scan's colours, against " << scanLit << " lit before";
}

// The end announces the next world under a label, its name and its identifier written as the cards
// write them ("0x..."); after the seed change's world step and the loop restart, the next loop's
// first card (the first scene with typed texts) names that very world.
TEST(ShowEnd, TheEndAnnouncesTheWorldTheNextLoopPlays) {
  const ShowItem change = SeedChangeScene();
  ASSERT_FALSE(change.file.empty()) << "no journey scene changes the seeds";
  const std::vector<ShowItem> scenes = ShowScenes();
  const auto after = std::find_if(scenes.begin(), scenes.end(), [&](const ShowItem& s) { return s.start == change.end + 1; });
  ASSERT_NE(after, scenes.end()) << "no scene after " << change.name;
  const auto typed = std::find_if(scenes.begin(), scenes.end(), [](const ShowItem& s) { return !SceneItems(s, "fxBootText").empty(); });
  ASSERT_NE(typed, scenes.end());
  const int32_t worldStep = change.start + SceneItems(change, "fxSeedChange").back().start;

  const std::string words = "play:" + std::to_string(worldStep - 3) + ":" + std::to_string(change.end - worldStep + 6) +
                            " play:" + std::to_string(after->end - 60) + ":3 texts names" +
                            " play:" + std::to_string(kDemoLoopEndFrame - 4) + ":8" +
                            " play:" + std::to_string(typed->end - 20) + ":3 texts names";
  ScratchDir scratch;
  std::string output;
  ASSERT_EQ(RunShowPlayer("capture '" + scratch.path() + "/end' " + words, output, "-loop"), 0) << output;
  EXPECT_EQ(FaultLines(output), "") << "the run logged faults";
  const std::vector<Moment> moments = Moments(output);
  ASSERT_EQ(moments.size(), 2u) << output;
  const Moment& end = moments[0];
  const Moment& next = moments[1];
  EXPECT_NE(next.played.find(" 1 loop restarts"), std::string::npos) << "the loop did not restart: " << next.played;

  std::vector<std::string> announced;
  for (const DrawnText& text : end.texts) announced.insert(announced.end(), text.lines.begin(), text.lines.end());
  const std::string all = ::testing::PrintToString(announced);
  const std::string id = HexId(next.card.id);
  EXPECT_EQ(std::count(announced.begin(), announced.end(), id), 1) << after->name << " does not announce " << id
                                                                    << ", the world of the next loop: " << all;
  EXPECT_EQ(std::count(announced.begin(), announced.end(), next.card.name), 1)
      << after->name << " does not name " << next.card.name << ", the world of the next loop: " << all;
  EXPECT_GE(announced.size(), 3u) << "no label over the announced world: " << all;
  EXPECT_EQ(end.card.name, next.card.name) << "the loop restart changed the world";

  const std::vector<std::string> card = LinesOf(next, "Planet_String.analysis");
  EXPECT_NE(std::find(card.begin(), card.end(), "ID: " + id), card.end())
      << typed->name << "'s card in the next loop does not show " << id << ": " << ::testing::PrintToString(card);
}

// The label and the next world's lines stand under the centred credits as one block of centred
// lines, each line's middle on the screen's middle (the card's indents would push its second and
// third lines right; a block set from a fixed left edge would stand beside the credits).
TEST(ShowEnd, TheNextWorldIsOneCentredBlock) {
  const std::vector<ShowItem> scenes = ShowScenes();
  ASSERT_FALSE(scenes.empty());
  const ShowItem& end = scenes.back();
  const std::vector<ShowItem> texts = SceneItems(end, "fxBootText");
  ASSERT_FALSE(texts.empty()) << end.name << " announces nothing";
  // Two and a half seconds after the last text starts: all typed, before the closing fade.
  int32_t last = 0;
  for (const ShowItem& text : texts) last = std::max(last, text.start);
  const int32_t frame = end.start + last + 150;
  ASSERT_LT(frame, end.end - 120);
  ScratchDir scratch;
  std::string output;
  ASSERT_EQ(RunShowPlayer("capture '" + scratch.path() + "/end' " + std::to_string(frame), output), 0) << output;
  Picture picture;
  ASSERT_TRUE(ReadPpm(scratch.path() + "/end" + std::to_string(frame) + ".ppm", picture));

  // The block fills the lowest quarter, under the credit line.
  const std::vector<TextRow> rows = TextRows(picture, picture.height * 765 / 1000);
  ASSERT_GE(rows.size(), 4u) << "the label and the three lines of the next world are not all drawn";
  for (const TextRow& row : rows) {
    const double off = 0.5 * (row.left + row.right) - 0.5 * picture.width;
    EXPECT_LE(std::abs(off), 0.01 * picture.width) << "the line in rows " << row.top << "-" << row.bottom << " (columns "
                                                   << row.left << "-" << row.right << ") stands " << off
                                                   << " pixels off the middle";
  }
}
