// End to end: the real program plays the show's packed timeline in a window and exits with 0 at
// its end frame, never sooner than the timeline lasts.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "model/SafeJson.h"
#include "support/TestPaths.h"

namespace {

// The length in seconds of the show's timeline, read from the source data the build packed.
double TimelineSeconds() {
  std::ifstream file(SourceDir() + "/data/DataFarvoyage/seq/_DemoFull_.seq");
  std::stringstream text;
  text << file.rdbuf();
  Json::Value root;
  EXPECT_TRUE(JsonParse(text.str(), root));
  int32_t endFrame = 0;
  for (const Json::Value* track : JsonListElements(JsonMember(root, "Tracks"))) {
    for (const Json::Value* item : JsonListElements(JsonMember(*track, "Items")))
      endFrame = std::max(endFrame, JsonGetInt(*item, "FrameEnd", 600));
  }
  const double fps = JsonGetInt(root, "FramerateBPM", 120) * JsonGetInt(root, "FramerateSubdiv", 30) / 60.0;
  EXPECT_GT(endFrame, 0);
  return endFrame / fps;
}

TEST(PlayTimeline, ShowPlaysToItsEndFrameAndExits) {
  const double seconds = TimelineSeconds();
  std::string output;
  const auto start = std::chrono::steady_clock::now();
  // The program mounts its archive relative to its working folder: the build folder holds it.
  // Without the leak check: see PlayerCommand in the application tests (the same run is checked
  // in-process there).
  const int code =
      RunCommand("cd '" + BinaryDir() + "' && ASAN_OPTIONS=detect_leaks=0 ./nocturn -win -640x480", output);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(code, 0) << output;
  EXPECT_EQ(output.find("[Sequence]"), std::string::npos) << "the timeline loads without complaint:\n" << output;
  EXPECT_EQ(output.find("[Fx]"), std::string::npos) << output;
  // No shader error and no missing file over the whole show.
  for (const char* fault : {"ERROR", "FAILED", "not found", "Can't read"})
    EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
  // The timeline advances with the wall clock (each step capped at 0.1 s), so it cannot end
  // sooner; how much later depends only on the machine.
  EXPECT_GE(elapsed, seconds) << output;
}

}  // namespace
