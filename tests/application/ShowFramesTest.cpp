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

#include "model/SafeJson.h"
#include "support/ArchiveFixture.h"
#include "support/TestPaths.h"

namespace {

struct Scene {
  std::string name;
  int32_t start = 0, end = 0;
};

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The scenes of the show: the nested timelines of the root, read from the source data the build packed.
std::vector<Scene> ShowScenes() {
  Json::Value root;
  EXPECT_TRUE(JsonParse(ReadText(SourceDir() + "/data/DataFarvoyage/seq/_DemoFull_.seq"), root));
  std::vector<Scene> scenes;
  for (const Json::Value* track : JsonListElements(JsonMember(root, "Tracks"))) {
    for (const Json::Value* item : JsonListElements(JsonMember(*track, "Items"))) {
      const Json::Value& fx = JsonMember(*item, "FX");
      const std::string type = JsonGetString(fx, "Class", "");
      if (type != "fxSequence" && type != "fxBufferSequence") continue;
      scenes.push_back({JsonGetString(JsonMember(fx, "Properties"), "Name", type), JsonGetInt(*item, "FrameStart", 0),
                        JsonGetInt(*item, "FrameEnd", 0)});
    }
  }
  return scenes;
}

// Runs the test player from the build folder (beside the archive) in a 640x480 window whose render
// size is 640x360. Without the leak check, as the other runs of a separate player process.
int RunShowPlayer(const std::string& arguments, std::string& output) {
  return RunCommand("cd '" + BinaryDir() + "' && ASAN_OPTIONS=detect_leaks=0 ./tests/application/show_player " +
                        arguments + " -- -win -640x480 -ratio16/9",
                    output);
}

// Lines that say a shader did not build or a file was missing.
std::string FaultLines(const std::string& log) {
  std::string faults, line;
  std::istringstream lines(log);
  while (std::getline(lines, line)) {
    for (const char* word : {"ERROR", "FAILED", "not found", "Can't read"}) {
      if (line.find(word) != std::string::npos) {
        faults += line + "\n";
        break;
      }
    }
  }
  return faults;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

bool ReadPpm(const std::string& path, Picture& picture) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  if (!(file >> magic >> picture.width >> picture.height >> maxValue) || magic != "P6" || maxValue != 255) return false;
  file.get();
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  file.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  return file.gcount() == static_cast<std::streamsize>(picture.rgb.size());
}

// Share of pixels brighter than the darkest shades, and the spread of their luminance.
void Measure(const Picture& p, double& litShare, double& spread) {
  const size_t n = p.rgb.size() / 3;
  double sum = 0.0, sumSquares = 0.0;
  size_t lit = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* px = &p.rgb[i * 3];
    const double y = 0.2126 * px[0] + 0.7152 * px[1] + 0.0722 * px[2];
    sum += y;
    sumSquares += y * y;
    if (std::max({px[0], px[1], px[2]}) > 24) ++lit;
  }
  litShare = static_cast<double>(lit) / static_cast<double>(n);
  const double mean = sum / static_cast<double>(n);
  spread = std::sqrt(std::max(0.0, sumSquares / static_cast<double>(n) - mean * mean));
}

double MeanDifference(const Picture& a, const Picture& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
  return sum / static_cast<double>(a.rgb.size());
}

// Each scene's middle frame shows a picture (lit pixels that are not one flat colour), differs from
// the scene before and after it, and the run (the load and every drawn frame) logs no shader error
// and no missing file.
TEST(ShowFrames, EveryScenePictureDrawsAndDiffersFromItsNeighbours) {
  const std::vector<Scene> scenes = ShowScenes();
  ASSERT_GE(scenes.size(), 2u);
  ScratchDir scratch;
  std::string frames;
  std::vector<int32_t> middles;
  for (const Scene& s : scenes) {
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

// Mean absolute difference per channel of the pixels for which inside(x, y) holds.
template <typename Region>
double MeanDifferenceIn(const Picture& a, const Picture& b, Region inside) {
  double sum = 0.0;
  size_t count = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (!inside(x, y)) continue;
      const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
      for (size_t c = 0; c < 3; ++c) sum += std::abs(static_cast<int>(a.rgb[i + c]) - static_cast<int>(b.rgb[i + c]));
      count += 3;
    }
  }
  return count ? sum / static_cast<double>(count) : 0.0;
}

// The next-seed step gives the approach's planet (the seeded continents texture, colours, sea
// level and clouds) another look and another name (the band below it), while the rest of the
// picture and the first scene, which read no seed, stay as they were; the step back brings the
// first planet back.
TEST(ShowSeeds, SeedStepChangesTheSeededPlanetAndItsNameAndNothingElse) {
  const std::vector<Scene> scenes = ShowScenes();
  std::string ignition, approach;
  for (const Scene& s : scenes) {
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

}  // namespace
