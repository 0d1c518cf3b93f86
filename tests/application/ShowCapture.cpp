// The show tests' shared part: the root timeline's scenes and acts, test player runs, log faults
// and picture measures.
#include "ShowCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "model/SafeJson.h"
#include "support/TestPaths.h"

// Reads in binary so the bytes come back unchanged; a file that cannot be opened gives an empty
// string.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

namespace {

// The items of a timeline of the data folder that pass the filter, over every track, by start.
template <typename Filter>
std::vector<ShowItem> TimelineItems(const std::string& file, Filter keep) {
  Json::Value root;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
  // return void; a parse failure is reported with the file name.
  EXPECT_TRUE(JsonParse(ReadText(SourceDir() + "/data/DataFarvoyage/" + file), root)) << file;
  std::vector<ShowItem> items;
  for (const Json::Value* track : JsonListElements(JsonMember(root, "Tracks"))) {
    // The track name is handed to the filter so that ShowActs can select by track rather than by
    // effect class.
    const std::string trackName = JsonGetString(*track, "Name", "");
    for (const Json::Value* item : JsonListElements(JsonMember(*track, "Items"))) {
      const Json::Value& fx = JsonMember(*item, "FX");
      const std::string type = JsonGetString(fx, "Class", "");
      if (!keep(trackName, type)) continue;
      const Json::Value& properties = JsonMember(fx, "Properties");
      // An item without a "Name" property is named by its effect class, frames missing from the
      // item default to 0, and the file stays empty for items that are not nested timelines.
      items.push_back({JsonGetString(properties, "Name", type), JsonGetInt(*item, "FrameStart", 0),
                       JsonGetInt(*item, "FrameEnd", 0), JsonGetString(properties, "Sequence File", "")});
    }
  }
  // std::sort is not stable, so items on different tracks with equal starts come back in no fixed
  // order.
  std::sort(items.begin(), items.end(), [](const ShowItem& a, const ShowItem& b) { return a.start < b.start; });
  return items;
}

const char* const kRootTimeline = "seq/_DemoFull_.seq";

}  // namespace

std::vector<ShowItem> ShowScenes() {
  // Scenes may sit on any track; only the class decides.
  return TimelineItems(kRootTimeline, [](const std::string&, const std::string& type) {
    return type == "fxSequence" || type == "fxBufferSequence";
  });
}

std::vector<ShowItem> ShowActs() {
  return TimelineItems(kRootTimeline, [](const std::string& track, const std::string&) { return track == "Acts"; });
}

// The largest end over every item: items ending at 100 and 250 give 250, and a timeline with no
// items gives 0.
int32_t ShowEndFrame() {
  int32_t end = 0;
  for (const ShowItem& item : TimelineItems(kRootTimeline, [](const std::string&, const std::string&) { return true; }))
    end = std::max(end, item.end);
  return end;
}

std::vector<ShowItem> SceneItems(const ShowItem& scene, const std::string& type) {
  // The filter captures type by reference, which is fine because TimelineItems finishes before it
  // returns.
  return TimelineItems(scene.file, [&type](const std::string&, const std::string& itemType) { return itemType == type; });
}

int RunShowPlayer(const std::string& arguments, std::string& output, const std::string& switches) {
  // The player's own arguments come before "--" and the window switches after it, followed by the
  // caller's extra switches.
  return RunCommand("cd '" + BinaryDir() + "' && ASAN_OPTIONS=detect_leaks=0 ./tests/application/show_player " +
                        arguments + " -- -win -640x480 -ratio16/9 " + switches,
                    output);
}

std::string FaultLines(const std::string& log) {
  std::string faults, line;
  std::istringstream lines(log);
  while (std::getline(lines, line)) {
    // The break below adds a line at most once even when it holds several of these words, keeping
    // log order.
    for (const char* word : {"ERROR", "FAILED", "not found", "Can't read", "unknown effect class"}) {
      if (line.find(word) != std::string::npos) {
        faults += line + "\n";
        break;
      }
    }
  }
  return faults;
}

bool ReadPpm(const std::string& path, Picture& picture) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  // Only binary P6 with a maximum of 255 is accepted, one byte per channel.
  if (!(file >> magic >> picture.width >> picture.height >> maxValue) || magic != "P6" || maxValue != 255) return false;
  // Skips the single whitespace byte that ends the header so the read starts on the first pixel.
  file.get();
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  file.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  // True only when all width*height*3 bytes arrive; a 640x360 picture needs 691200.
  return file.gcount() == static_cast<std::streamsize>(picture.rgb.size());
}

void Measure(const Picture& p, double& litShare, double& spread) {
  const size_t n = p.rgb.size() / 3;
  double sum = 0.0, sumSquares = 0.0;
  size_t lit = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* px = &p.rgb[i * 3];
    const double y = 0.2126 * px[0] + 0.7152 * px[1] + 0.0722 * px[2];
    sum += y;
    sumSquares += y * y;
    // A pixel is lit when its brightest channel exceeds 24.
    if (std::max({px[0], px[1], px[2]}) > 24) ++lit;
  }
  litShare = static_cast<double>(lit) / static_cast<double>(n);
  const double mean = sum / static_cast<double>(n);
  // Variance is E[y²] minus the squared mean, clamped at 0 against rounding: half the pixels at 0
  // and half at 100 give 5000 - 2500, a spread of 50.
  spread = std::sqrt(std::max(0.0, sumSquares / static_cast<double>(n) - mean * mean));
}

double MeanDifference(const Picture& a, const Picture& b) {
  double sum = 0.0;
  // Walks a's bytes, so b must hold at least as many.
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
  return sum / static_cast<double>(a.rgb.size());
}

double ChangedShare(const Picture& a, const Picture& b) {
  const size_t n = std::min(a.rgb.size(), b.rgb.size()) / 3;
  size_t changed = 0;
  for (size_t i = 0; i < n; ++i) {
    for (size_t c = 0; c < 3; ++c) {
      // A pixel counts once, on its first channel that differs by more than 24: 10 against 40
      // counts, and 10 against 34 does not.
      if (std::abs(static_cast<int>(a.rgb[i * 3 + c]) - static_cast<int>(b.rgb[i * 3 + c])) > 24) {
        ++changed;
        break;
      }
    }
  }
  // With no pixels, the share is 0 rather than a division by zero.
  return n ? static_cast<double>(changed) / static_cast<double>(n) : 0.0;
}
