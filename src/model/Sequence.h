// The timeline: the root sequence that the application plays, and the time base globals.
// This holds the time and loop logic of a sequence; its tracks, items and file loading come with
// the effect model.
#pragma once

#include <cstdint>
#include <string>

// Frames per second of every timeline: FramerateBPM * FramerateSubdiv / 60.
extern float FramesPerSecond;
// Set by seed and variable changes; forces one driver pass in every active effect this frame.
extern bool ParamsChanged;

class Sequence {
 public:
  explicit Sequence(int32_t id) : id(id) {}
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;

  // Reads a timeline file; false (with a log line) when it cannot.
  bool LoadSequence(const std::string& filePath, bool loadEffects, bool setFrameRate);
  void Start();
  void Stop();
  void SetVolume(float value) { volume = value; }
  void Update(float dt);
  void Clear() {}

  int32_t id = 0;
  int32_t FramerateBPM = 120;
  int32_t FramerateSubdiv = 30;
  int32_t endFrame = 0;
  int32_t loopStart = 0;
  int32_t loopEnd = 0;
  float time = 0.0f;
  float previousTime = 0.0f;
  float volume = 100.0f;
  bool playing = false;
  bool loop = false;
  std::string path = "seq";
};
