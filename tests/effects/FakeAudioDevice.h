// A sound output for tests: records what the soundtrack asks of it (opens, starts, stops, volume
// writes) and renders only when the test pumps it, standing in for the device thread.
#pragma once

#include <memory>
#include <vector>

#include "audio/AudioDevice.h"

struct FakeAudioRecord {
  bool failOpen = false;  // the next opens fail, as a device that cannot take the format
  int opens = 0;
  int starts = 0;
  int stops = 0;
  int closes = 0;
  bool running = false;
  AudioFormat format;
  std::vector<float> volumes;  // every SetVolume, in order
  AudioRenderFn render = nullptr;
  void* user = nullptr;

  // One device-thread call for `frames` frames; 0 while stopped or closed.
  uint64_t Pump(uint64_t frames) {
    if (!running || !render) return 0;
    std::vector<float> buffer(frames * static_cast<uint64_t>(format.channels));
    return render(user, buffer.data(), frames);
  }
};

inline FakeAudioRecord& FakeAudio() {
  static FakeAudioRecord record;
  return record;
}

class FakeAudioDevice : public AudioDevice {
 public:
  bool Open(const AudioFormat& format, AudioRenderFn render, void* user) override {
    FakeAudioRecord& r = FakeAudio();
    if (r.failOpen) return false;
    ++r.opens;
    r.format = format;
    r.render = render;
    r.user = user;
    return true;
  }
  bool Start() override {
    ++FakeAudio().starts;
    FakeAudio().running = true;
    return true;
  }
  bool Stop() override {
    ++FakeAudio().stops;
    FakeAudio().running = false;
    return true;
  }
  void SetVolume(float volume) override { FakeAudio().volumes.push_back(volume); }
  void Close() override {
    FakeAudioRecord& r = FakeAudio();
    ++r.closes;
    r.running = false;
    r.render = nullptr;
    r.user = nullptr;
  }
};

inline std::unique_ptr<AudioDevice> CreateFakeAudioDevice() { return std::make_unique<FakeAudioDevice>(); }
