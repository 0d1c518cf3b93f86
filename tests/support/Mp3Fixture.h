// MP3 fixtures made at test time with sox and lame: a frequency sweep (so that every position of
// the stream sounds different), encoded at a constant bit rate with the encoder's gapless tag.
#pragma once

#include <string>

#include "support/TestPaths.h"

// Writes an MP3 of the given length, rate and channel count to mp3Path (a WAV beside it is
// removed again); false when sox or lame failed.
inline bool MakeMp3Fixture(const std::string& mp3Path, double seconds, int rate, int channels) {
  const std::string wav = mp3Path + ".wav";
  // Channel 1 sweeps up, channel 2 (when present) sweeps down.
  std::string synth = " synth " + std::to_string(seconds) + " sine 200-3000";
  if (channels > 1) synth += " sine 2500-300";
  std::string output;
  const std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 '" +
                              wav + "'" + synth + " vol 0.5 && lame --quiet --cbr -b 128 '" + wav + "' '" + mp3Path +
                              "'; status=$?; rm -f '" + wav + "'; exit $status";
  return RunCommand(command, output) == 0;
}
