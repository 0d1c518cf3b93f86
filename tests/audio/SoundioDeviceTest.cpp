// The system device on libsoundio's dummy back end (real time, no hardware): the render function
// runs after Start, never while stopped, runs again after a restart, and never after Close; a
// format it cannot play is refused with a log line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/AudioDevice.h"
#include "core/LogConsole.h"

namespace {

struct Counter {
  std::atomic<uint64_t> frames{0};
  std::atomic<int> calls{0};
};

uint64_t CountFrames(void* user, float* out, uint64_t frames) {
  auto* counter = static_cast<Counter*>(user);
  for (uint64_t i = 0; i < frames * 2; ++i) out[i] = 0.25f;
  counter->frames += frames;
  ++counter->calls;
  return frames;
}

// Waits (polling, at most a generous while) until the device has rendered more than `above`.
bool RendersBeyond(const Counter& counter, uint64_t above) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (counter.frames.load() <= above) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(SoundioDevice, DummyBackEndRendersOnlyBetweenStartAndStop) {
  Counter counter;
  auto device = CreateSystemAudioDevice(true);
  ASSERT_TRUE(device->Open(AudioFormat{2, 44100}, &CountFrames, &counter));
  device->SetVolume(0.5f);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(counter.frames.load(), 0u) << "nothing is rendered before Start";

  ASSERT_TRUE(device->Start());
  ASSERT_TRUE(RendersBeyond(counter, 0));
  ASSERT_TRUE(device->Stop());
  // Stop returned: no render is running, and none may start until the next Start.
  const uint64_t stopped = counter.frames.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(counter.frames.load(), stopped);

  ASSERT_TRUE(device->Start());
  EXPECT_TRUE(RendersBeyond(counter, stopped)) << "a restarted stream renders again";
  device->Close();
  const uint64_t closed = counter.frames.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(counter.frames.load(), closed);
  EXPECT_FALSE(device->Start()) << "a closed device does not start";
}

TEST(SoundioDevice, FormatsWithoutChannelsOrRateAreRefused) {
  Counter counter;
  for (const AudioFormat format : {AudioFormat{0, 44100}, AudioFormat{2, 0}}) {
    ClearLog();
    auto device = CreateSystemAudioDevice(true);
    EXPECT_FALSE(device->Open(format, &CountFrames, &counter));
    EXPECT_NE(CopyLogText(GetLog()).find("[Audio] Cannot open a stream"), std::string::npos);
  }
}

}  // namespace
