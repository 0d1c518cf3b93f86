// The device factory seam: the system device unless a test installed another.
#include "audio/AudioDevice.h"

#include <atomic>

namespace {
std::atomic<AudioDeviceFactory> installedFactory{nullptr};
}  // namespace

void SetAudioDeviceFactory(AudioDeviceFactory factory) { installedFactory.store(factory); }

std::unique_ptr<AudioDevice> CreateAudioDevice() {
  const AudioDeviceFactory factory = installedFactory.load();
  return factory ? factory() : CreateSystemAudioDevice();
}
