// The export settings store: the encoder path, output file, bit rate and frame rate of a video
// export, with three values of the exporter's dialog, read once from "ScreenRecorderConfig.json"
// in the working directory. Nothing in the player exports; the values are kept as read.
#pragma once

#include <cstdint>
#include <string>

#include "model/Persist.h"

// The store of the export settings, key "ScreenRecorderConfig"; the record registers its fields.
rvpersist& ScreenRecorderConfig();

// The dialog's values, registered in the same store.
extern int32_t nListbox_SrcItem_current;
extern int32_t nListbox_DestItem_current;
extern bool bCheckBox_LockFPS;

class VideoExportSettings {
 public:
  // Start values, registration in the store, then the file (a missing file keeps the start values).
  VideoExportSettings();
  ~VideoExportSettings();
  VideoExportSettings(const VideoExportSettings&) = delete;
  VideoExportSettings& operator=(const VideoExportSettings&) = delete;

  std::string ffmpegBinary = "../tools/ffmpeg/ffmpeg.exe";
  std::string filename = "Lumicraft.mp4";
  int32_t bitrateMbps = 6;
  int32_t fps = 60;
};
