// BPG writer over x265, for tests and data tools only (never linked into the player): encodes
// RGBA frames as a still picture or an animation, with an optional alpha plane.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bpg {

struct WriterOptions {
  int quantiser = 25;      // x265 constant QP, 0..51 (lower is better)
  bool chroma444 = false;  // off: 4:2:0 with chroma between the luma samples
  bool alpha = false;      // encode the frames' alpha as a second plane
  bool animation = false;  // more than one frame, with an animation control extension
  int loopCount = 0;
  int periodNum = 1;  // frame period in seconds: periodNum / periodDen
  int periodDen = 25;
};

struct WriterFrame {
  std::vector<uint8_t> rgba;  // width x height x 4, top row first
  int durationUnits = 1;      // in frame periods; other values go into a duration SEI
};

// Encodes the frames (all of the given size) into a BPG file; false with a reason on failure,
// also when x265's sequence parameters differ from what the format lets a reader rebuild.
bool WriteBpg(const std::vector<WriterFrame>& frames, int width, int height, const WriterOptions& options,
              std::vector<uint8_t>& out, std::string& error);

}  // namespace bpg
