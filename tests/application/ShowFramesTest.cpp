// The packed show, drawn by the test player (ShowPlayer.cc) at 640x360 on chosen timeline frames:
// one picture per scene, and the files the load reads against the loading list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ShowCapture.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

// Each scene's middle frame shows a picture (lit pixels that are not one flat colour), differs from
// the scene before and after it, and the run (the load and every drawn frame) logs no shader error
// and no missing file.
TEST(ShowFrames, EveryScenePictureDrawsAndDiffersFromItsNeighbours) {
  const std::vector<ShowItem> scenes = ShowScenes();
  ASSERT_GE(scenes.size(), 2u);
  ScratchDir scratch;
  std::string frames;
  std::vector<int32_t> middles;
  for (const ShowItem& s : scenes) {
    middles.push_back((s.start + s.end) / 2);
    frames += ' ';
    frames += std::to_string(middles.back());
  }
  std::string output;
  const int code = RunShowPlayer("capture '" + scratch.path() + "/scene'" + frames, output);
  ASSERT_EQ(code, 0) << output;
  EXPECT_EQ(FaultLines(output), "") << "the show's run logged faults";

  std::vector<Picture> pictures(scenes.size());
  for (size_t i = 0; i < scenes.size(); ++i) {
    const std::string what = scenes[i].name + " at frame " + std::to_string(middles[i]);
    ASSERT_TRUE(ReadPpm(scratch.path() + "/scene" + std::to_string(middles[i]) + ".ppm", pictures[i])) << what;
    EXPECT_EQ(pictures[i].width, 640) << what;
    EXPECT_EQ(pictures[i].height, 360) << what;
    double litShare = 0.0, spread = 0.0;
    Measure(pictures[i], litShare, spread);
    EXPECT_GE(litShare, 0.01) << what << " is blank (lit share " << litShare << ")";
    EXPECT_GE(spread, 2.0) << what << " is one flat colour (luminance spread " << spread << ")";
    if (i > 0) {
      EXPECT_GE(MeanDifference(pictures[i - 1], pictures[i]), 2.0)
          << what << " looks like " << scenes[i - 1].name << " at frame " << middles[i - 1];
    }
  }
}

// The next-seed step gives the approach's planet (the seeded continents texture, colours, sea
// level and clouds) another look and another name (the band below it), while the rest of the
// picture and the first scene, which read no seed, stay as they were; the step back brings the
// first planet back.
TEST(ShowSeeds, SeedStepChangesTheSeededPlanetAndItsNameAndNothingElse) {
  const std::vector<ShowItem> scenes = ShowScenes();
  std::string ignition, approach;
  for (const ShowItem& s : scenes) {
    if (s.name == "01_Ignition") ignition = std::to_string((s.start + s.end) / 2);
    if (s.name == "02_Approach") approach = std::to_string((s.start + s.end) / 2);
  }
  ASSERT_FALSE(ignition.empty());
  ASSERT_FALSE(approach.empty());
  ScratchDir scratch;
  const std::string prefix = scratch.path() + "/seed";
  std::string output;
  const int code = RunShowPlayer("capture '" + prefix + "' " + ignition + " " + approach + " next " + ignition + " " +
                                     approach + " previous " + approach,
                                 output);
  ASSERT_EQ(code, 0) << output;
  EXPECT_EQ(FaultLines(output), "") << "the seeded run logged faults";

  Picture before, after, back, quietBefore, quietAfter;
  ASSERT_TRUE(ReadPpm(prefix + approach + ".ppm", before));
  ASSERT_TRUE(ReadPpm(prefix + approach + "+1.ppm", after));
  ASSERT_TRUE(ReadPpm(prefix + approach + "+2.ppm", back));
  ASSERT_TRUE(ReadPpm(prefix + ignition + ".ppm", quietBefore));
  ASSERT_TRUE(ReadPpm(prefix + ignition + "+1.ppm", quietAfter));
  // The planet's disc lies inside the central 160x160 pixels at this frame, its typed name in the
  // lowest fifth of the picture and its card in the column right of three quarters of the width.
  const int w = before.width, h = before.height;
  auto planet = [&](int x, int y) { return std::abs(x - w / 2) < 80 && std::abs(y - h / 2) < 80; };
  auto name = [&](int, int y) { return y >= h * 4 / 5; };
  auto rest = [&](int x, int y) {
    const bool nearPlanet = std::abs(x - w / 2) < 110 && std::abs(y - h / 2) < 110;
    return !nearPlanet && y < h * 4 / 5 && x < w * 3 / 4;
  };
  EXPECT_GE(MeanDifferenceIn(before, after, planet), 3.0) << "the step did not change the planet";
  EXPECT_GE(MeanDifferenceIn(before, after, name), 1.0) << "the step did not rename the planet";
  EXPECT_LT(MeanDifferenceIn(before, after, rest), 0.1) << "the step changed the picture around the planet";
  EXPECT_LT(MeanDifference(quietBefore, quietAfter), 0.1) << "a scene that reads no seed changed";
  EXPECT_LT(MeanDifference(before, back), 0.1) << "the same seed number gives another planet";
}

// The loading list has one line per read of the show's load, with the file's size, so that the
// loader bar ends full exactly when the load does.
TEST(ShowLoad, LoadingListIsExactlyWhatTheLoadReads) {
  std::string output;
  ASSERT_EQ(RunShowPlayer("times 0 1", output), 0) << output;

  // Log lines start with the time of day: "[hh:mm:ss][Read] DataFarvoyage/<name>;<bytes>;".
  std::vector<std::string> read;
  int64_t readBytes = 0;
  std::istringstream lines(output);
  std::string line;
  const std::string prefix = "[Read] DataFarvoyage/";
  while (std::getline(lines, line)) {
    const size_t at = line.find(prefix);
    if (at == std::string::npos) continue;
    read.push_back(line.substr(at + prefix.size()));
    readBytes += std::stoll(line.substr(line.find(';', at) + 1));
  }
  ASSERT_FALSE(read.empty()) << output;

  std::vector<std::string> listed;
  int64_t listedBytes = 0;
  std::istringstream list(ReadText(BinaryDir() + "/data-stage/DataFarvoyage/csv/demo.csv"));
  while (std::getline(list, line)) {
    if (line.find(';') == std::string::npos) continue;
    listed.push_back(line);
    listedBytes += std::stoll(line.substr(line.find(';') + 1));
  }

  // As multisets: a file read twice needs two lines.
  std::sort(read.begin(), read.end());
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> unlisted, unread;
  std::set_difference(read.begin(), read.end(), listed.begin(), listed.end(), std::back_inserter(unlisted));
  std::set_difference(listed.begin(), listed.end(), read.begin(), read.end(), std::back_inserter(unread));
  auto join = [](const std::vector<std::string>& v) {
    std::string text;
    for (const std::string& s : v) text += s + "\n";
    return text;
  };
  EXPECT_EQ(join(unlisted), "") << "reads of the load that the list lacks (or lists with another size)";
  EXPECT_EQ(join(unread), "") << "lines of the list that the load never reads";
  EXPECT_EQ(readBytes, listedBytes);
  const std::string bar =
      "[Player] Loader bar: " + std::to_string(listedBytes) + " of " + std::to_string(listedBytes) + " bytes\n";
  EXPECT_NE(output.find(bar), std::string::npos) << bar;
}
