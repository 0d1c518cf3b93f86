// What the show tests share: the scenes and acts of the root timeline, runs of the test player
// (ShowPlayer.cc) at 640x360, the fault lines of its log, and the pictures it writes with their
// measures.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// One item of the root timeline: a scene (a nested timeline) or an act.
struct ShowItem {
  std::string name;
  int32_t start = 0, end = 0;
  std::string file;  // a scene's timeline in the data folder ("seq/show/...")
};

// The nested timelines of the root (fxSequence and fxBufferSequence items), in timeline order,
// read from the source data the build packed.
// The whole file's bytes (empty when it cannot be read).
std::string ReadText(const std::string& path);

std::vector<ShowItem> ShowScenes();
// The items of the root's "Acts" track.
std::vector<ShowItem> ShowActs();
// The last frame of the root timeline (the end of its longest item).
int32_t ShowEndFrame();
// Items of one class in a scene's timeline, frames counted from the scene's start.
std::vector<ShowItem> SceneItems(const ShowItem& scene, const std::string& type);

// Runs the test player from the build folder (beside the archive) in a 640x480 window whose render
// size is 640x360, with more switches after those; returns its exit code. Without the leak check,
// as the other runs of a separate player process.
int RunShowPlayer(const std::string& arguments, std::string& output, const std::string& switches = "");

// Lines that say a shader did not build, a file was missing or an effect class is unknown.
std::string FaultLines(const std::string& log);

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

bool ReadPpm(const std::string& path, Picture& picture);

// Share of pixels brighter than the darkest shades, and the spread of their luminance.
void Measure(const Picture& p, double& litShare, double& spread);

// Mean absolute difference per channel.
double MeanDifference(const Picture& a, const Picture& b);

// Share of pixels that differ by more than 24 in some channel: a few words of text that changed
// count, a slight shift of shading does not.
double ChangedShare(const Picture& a, const Picture& b);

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
