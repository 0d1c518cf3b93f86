// The journey (the show's last act) drawn by the test player at 640x360: every scene for three demo
// seeds, three loops of a "-loop" run through the show's own world step and loop restart, and the
// Page Down key on a journey scene.
#include <gtest/gtest.h>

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
