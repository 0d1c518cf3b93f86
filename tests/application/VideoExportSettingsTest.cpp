// The export settings read from "ScreenRecorderConfig.json" in the working directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

#include "application/VideoExportSettings.h"
#include "support/ArchiveFixture.h"

namespace {
// Runs the body with a scratch folder as the working directory.
class InScratchFolder {
 public:
  InScratchFolder() {
    char previous[PATH_MAX] = {};
    if (getcwd(previous, sizeof(previous))) saved = previous;
    EXPECT_EQ(chdir(scratch.path().c_str()), 0);
  }
  ~InScratchFolder() {
    if (!saved.empty()) {
      EXPECT_EQ(chdir(saved.c_str()), 0);
    }
  }
  ScratchDir scratch;
  std::string saved;
};
}  // namespace

TEST(VideoExportSettings, FileValuesOverStartValues) {
  const struct {
    const char* file;  // null: no file
    int32_t fps, bitrate;
    const char* encoder;
    bool lock;
  } cases[] = {
      {nullptr, 60, 6, "../tools/ffmpeg/ffmpeg.exe", false},
      {R"({"ScreenRecorderConfig":{"_ve._nFps":30}})", 30, 6, "../tools/ffmpeg/ffmpeg.exe", false},
      {R"({"ScreenRecorderConfig":{"_ve._nBitrateMbps":12,"_ve._sFfmpegBinary":"ff","bCheckBox_LockFPS":true,
          "_ve._nFps":"fast"}})",
       60, 12, "ff", true},
      {R"({"ScreenRecorderConfig":{"_ve._nFps":24, )", 24, 6, "../tools/ffmpeg/ffmpeg.exe", false},  // cut short
      {R"({"Other":{"_ve._nFps":24}})", 60, 6, "../tools/ffmpeg/ffmpeg.exe", false},
  };
  for (const auto& c : cases) {
    InScratchFolder folder;
    bCheckBox_LockFPS = false;
    if (c.file) folder.scratch.Write("ScreenRecorderConfig.json", c.file);
    const VideoExportSettings settings;
    EXPECT_EQ(settings.fps, c.fps) << (c.file ? c.file : "no file");
    EXPECT_EQ(settings.bitrateMbps, c.bitrate);
    EXPECT_EQ(settings.ffmpegBinary, c.encoder);
    EXPECT_EQ(settings.filename, "Lumicraft.mp4");
    EXPECT_EQ(bCheckBox_LockFPS, c.lock);
    EXPECT_EQ(ScreenRecorderConfig().key, "ScreenRecorderConfig");
    EXPECT_EQ(ScreenRecorderConfig().fields.size(), 7u);
  }
  // A record that is gone leaves no field of its own behind in the store.
  EXPECT_EQ(ScreenRecorderConfig().fields.size(), 3u);
}
