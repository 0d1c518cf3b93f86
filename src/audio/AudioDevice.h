// The output side of the audio layer: a playback stream that pulls interleaved float frames from
// a render function on its own thread. Used by the soundtrack effect; tests install a fake
// through the factory seam below.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/AudioDecoder.h"

// Called on the device thread: writes up to `frames` interleaved frames into out and returns how
// many it delivered. The device plays silence for the rest.
using AudioRenderFn = uint64_t (*)(void* user, float* out, uint64_t frames);

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;

  // Opens a stream at exactly the format's rate (no resampling) with its channel count; false
  // (with a log line) when no output can take it.
  virtual bool Open(const AudioFormat& format, AudioRenderFn render, void* user) = 0;
  // The render function runs from now on.
  virtual bool Start() = 0;
  // When it returns, the render function is not running and is not called again until Start.
  virtual bool Stop() = 0;
  // Linear gain applied to what the render function delivers; read by the device thread.
  virtual void SetVolume(float volume) = 0;
  // Stops and releases the stream; the render function is never called again.
  virtual void Close() = 0;
};

// The system's sound output: the first back end that connects (JACK, PulseAudio, ALSA), else the
// dummy back end, which plays in real time without hardware (logged once per open). The
// environment variable NOCTURN_AUDIO_BACKEND=dummy, or dummyOnly, forces the dummy back end.
std::unique_ptr<AudioDevice> CreateSystemAudioDevice(bool dummyOnly = false);

// The factory the soundtrack effect uses; null restores the system device.
using AudioDeviceFactory = std::unique_ptr<AudioDevice> (*)();
void SetAudioDeviceFactory(AudioDeviceFactory factory);
std::unique_ptr<AudioDevice> CreateAudioDevice();
