// The system device on libsoundio's dummy back end (real time, no hardware): the render function
// runs after Start, never while stopped, runs again after a restart, and never after Close; a
// format it cannot play is refused with a log line; and the device leaves descriptor 0 alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The inode of an open descriptor; 0 when it is not open.
ino_t InodeOf(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 ? info.st_ino : 0;
}

// A pipe's read end on a number of its own (the write end is closed at once).
int OpenPipe() {
  int ends[2] = {-1, -1};
  if (pipe(ends) != 0) return -1;
  close(ends[1]);
  return ends[0];
}

void OpenAndCloseTheSystemDevice(Counter& counter) {
  auto device = CreateSystemAudioDevice(false);
  EXPECT_TRUE(device->Open(AudioFormat{2, 44100}, &CountFrames, &counter)) << "a back end, or the dummy one";
  device->Close();
}

// Without sound hardware the system device tries, and drops, the back ends before the dummy one:
// whatever the program holds on descriptor 0, or opens after standard input was closed, survives.
TEST(SoundioDevice, DescriptorZeroOutlivesTheBackEndsThatFailToStart) {
  Counter counter;
  const int standardInput = fcntl(0, F_DUPFD_CLOEXEC, 3);  // put back at the end (-1: none)

  // A file of the program's own on descriptor 0.
  const int file = OpenPipe();
  ASSERT_GE(file, 0);
  ASSERT_EQ(dup2(file, 0), 0);
  close(file);
  const ino_t onZero = InodeOf(0);
  OpenAndCloseTheSystemDevice(counter);
  EXPECT_EQ(InodeOf(0), onZero) << "descriptor 0 was closed or replaced";

  // Standard input closed: a file opened between two devices outlives the second.
  close(0);
  OpenAndCloseTheSystemDevice(counter);
  const int later = OpenPipe();
  ASSERT_GE(later, 0);
  const ino_t laterInode = InodeOf(later);
  OpenAndCloseTheSystemDevice(counter);
  EXPECT_EQ(InodeOf(later), laterInode) << "the file opened after standard input went was closed";
  close(later);

  if (standardInput >= 0) {
    dup2(standardInput, 0);
    close(standardInput);
  } else {
    close(0);
  }
}

}  // namespace
