// The system sound output over libsoundio. libsoundio has no "stop" (pause may be unsupported and
// may still call back a few times; start may run only once), so this layer adds it: an atomic
// running flag and a lock the write callback holds while it renders, which Stop takes once the
// flag is down. It also writes silence for every frame not rendered, applies the gain itself
// (the library's volume is back-end dependent), spreads frames into the channel areas, and never
// lets the back end resample: the stream opens at the render format's rate or not at all.
#include <fcntl.h>
#include <soundio/soundio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audio/AudioDevice.h"
#include "core/LogConsole.h"

namespace {

// Frames rendered per pass of the write loop; the scratch buffer holds this many.
constexpr int kChunkFrames = 1024;

void IgnoreRealtimeWarning() {}
void IgnoreBackendDisconnect(SoundIo*, int) {}
void IgnoreUnderflow(SoundIoOutStream*) {}

// libsoundio's back ends that fail to start (no sound server, no sound card) close descriptor 0 on
// their way out though they never opened it. Descriptor 0 is standard input, or, once that is gone,
// whatever the program opens next: the X connection or the data archive, which then die under it.
// While the library runs, descriptor 0 is held (standard input, or /dev/null when there is none, so
// that none of the library's own descriptors get number 0), and put back when the library closed it.
class DescriptorZeroGuard {
 public:
  DescriptorZeroGuard() {
    if (fcntl(0, F_GETFD) == -1) {
      const int placeholder = open("/dev/null", O_RDONLY);
      if (placeholder > 0) close(placeholder);  // 0 was taken meanwhile by another thread
    }
    held_ = fcntl(0, F_DUPFD_CLOEXEC, 3);
  }
  ~DescriptorZeroGuard() {
    if (held_ < 0) return;
    if (fcntl(0, F_GETFD) == -1) {
      // F_DUPFD takes the lowest free number: 0, unless another thread took it, whose file stays.
      const int restored = fcntl(held_, F_DUPFD, 0);
      if (restored > 0) close(restored);
    }
    close(held_);
  }
  DescriptorZeroGuard(const DescriptorZeroGuard&) = delete;
  DescriptorZeroGuard& operator=(const DescriptorZeroGuard&) = delete;

 private:
  int held_ = -1;
};

bool DummyRequested() {
  const char* value = std::getenv("NOCTURN_AUDIO_BACKEND");
  return value && std::strcmp(value, "dummy") == 0;
}

class SoundioDevice : public AudioDevice {
 public:
  explicit SoundioDevice(bool dummyOnly) : dummyOnly_(dummyOnly || DummyRequested()) {}
  ~SoundioDevice() override { Close(); }

  bool Open(const AudioFormat& format, AudioRenderFn render, void* user) override {
    const DescriptorZeroGuard guard;
    Close();
    if (format.channels <= 0 || format.sampleRate <= 0 || !render) {
      LogPrintf(GetLog(), "[Audio] Cannot open a stream of %d channels at %d Hz\n", format.channels, format.sampleRate);
      return false;
    }
    soundio_ = soundio_create();
    if (!soundio_) {
      LogPrintf(GetLog(), "[Audio] Cannot start the sound library: out of memory\n");
      return false;
    }
    soundio_->app_name = "NOCTURN";
    soundio_->emit_rtprio_warning = &IgnoreRealtimeWarning;
    soundio_->on_backend_disconnect = &IgnoreBackendDisconnect;

    if (!dummyOnly_ && !ConnectDefaultOutput()) {
      LogPrintf(GetLog(), "[Audio] No sound device found: the soundtrack plays silently on the dummy back end\n");
      dummyOnly_ = true;
    }
    if (dummyOnly_ && !ConnectDummyOutput()) {
      LogPrintf(GetLog(), "[Audio] Cannot open even the dummy sound back end\n");
      Close();
      return false;
    }

    if (!soundio_device_supports_format(device_, SoundIoFormatFloat32NE) ||
        !soundio_device_supports_sample_rate(device_, format.sampleRate)) {
      LogPrintf(GetLog(), "[Audio] The sound device \"%s\" cannot play 32-bit float at %d Hz; no sound\n",
                device_->name ? device_->name : "", format.sampleRate);
      Close();
      return false;
    }

    stream_ = soundio_outstream_create(device_);
    if (!stream_) {
      LogPrintf(GetLog(), "[Audio] Cannot create a sound stream: out of memory\n");
      Close();
      return false;
    }
    stream_->format = SoundIoFormatFloat32NE;
    stream_->sample_rate = format.sampleRate;
    const SoundIoChannelLayout* wanted = soundio_channel_layout_get_default(format.channels);
    if (wanted && soundio_device_supports_layout(device_, wanted))
      stream_->layout = *wanted;
    else
      stream_->layout = device_->current_layout;  // source channels are spread over it
    stream_->software_latency = 0.04;
    stream_->userdata = this;
    stream_->write_callback = &WriteCallback;
    stream_->underflow_callback = &IgnoreUnderflow;
    stream_->error_callback = &StreamError;
    stream_->name = "Soundtrack";
    const int openCode = soundio_outstream_open(stream_);
    if (openCode != SoundIoErrorNone || stream_->layout.channel_count <= 0) {
      LogPrintf(GetLog(), "[Audio] Cannot open the sound stream at %d Hz: %s\n", format.sampleRate,
                soundio_strerror(openCode));
      Close();
      return false;
    }
    render_ = render;
    user_ = user;
    sourceChannels_ = format.channels;
    scratch_.assign(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(format.channels), 0.0f);
    return true;
  }

  bool Start() override {
    if (!stream_) return false;
    running_.store(true);
    if (!started_) {
      const int code = soundio_outstream_start(stream_);
      if (code != SoundIoErrorNone) {
        running_.store(false);
        LogPrintf(GetLog(), "[Audio] Cannot start the sound stream: %s\n", soundio_strerror(code));
        return false;
      }
      started_ = true;
      return true;
    }
    // Back ends without pause never stopped calling back; the running flag alone restarts them.
    soundio_outstream_pause(stream_, false);
    return true;
  }

  bool Stop() override {
    if (!stream_) return false;
    running_.store(false);
    // A render in flight finishes before this lock is ours; later callbacks see the flag down.
    { const std::lock_guard<std::mutex> wait(callbackLock_); }
    if (started_) {
      soundio_outstream_pause(stream_, true);
      soundio_outstream_clear_buffer(stream_);
    }
    return true;
  }

  void SetVolume(float volume) override { volume_.exchange(volume); }

  void Close() override {
    const DescriptorZeroGuard guard;
    running_.store(false);
    // Destroying the stream joins its thread.
    if (stream_) soundio_outstream_destroy(stream_);
    stream_ = nullptr;
    started_ = false;
    if (device_) soundio_device_unref(device_);
    device_ = nullptr;
    if (soundio_) soundio_destroy(soundio_);
    soundio_ = nullptr;
    render_ = nullptr;
    user_ = nullptr;
  }

 private:
  // The first back end that connects and offers a default output device.
  bool ConnectDefaultOutput() {
    if (soundio_connect(soundio_) != SoundIoErrorNone) return false;
    if (soundio_->current_backend == SoundIoBackendDummy) {
      soundio_disconnect(soundio_);
      return false;
    }
    return PickDefaultOutput();
  }

  bool ConnectDummyOutput() {
    if (soundio_->current_backend != SoundIoBackendNone) soundio_disconnect(soundio_);
    if (soundio_connect_backend(soundio_, SoundIoBackendDummy) != SoundIoErrorNone) return false;
    return PickDefaultOutput();
  }

  bool PickDefaultOutput() {
    soundio_flush_events(soundio_);
    const int index = soundio_default_output_device_index(soundio_);
    if (index >= 0) device_ = soundio_get_output_device(soundio_, index);
    if (device_ && device_->probe_error == SoundIoErrorNone) return true;
    if (device_) soundio_device_unref(device_);
    device_ = nullptr;
    soundio_disconnect(soundio_);
    return false;
  }

  static void StreamError(SoundIoOutStream* stream, int) {
    // Called on the device thread; the stream cannot recover, so it only goes quiet.
    static_cast<SoundioDevice*>(stream->userdata)->running_.store(false);
  }

  static void WriteCallback(SoundIoOutStream* stream, int frameCountMin, int frameCountMax) {
    static_cast<SoundioDevice*>(stream->userdata)->Write(stream, frameCountMin, frameCountMax);
  }

  void Write(SoundIoOutStream* stream, int /*frameCountMin*/, int frameCountMax) {
    const std::lock_guard<std::mutex> hold(callbackLock_);
    const int outChannels = stream->layout.channel_count;
    int left = frameCountMax;
    while (left > 0) {
      int frameCount = left;
      SoundIoChannelArea* areas = nullptr;
      if (soundio_outstream_begin_write(stream, &areas, &frameCount) != SoundIoErrorNone) return;
      if (frameCount <= 0) break;
      for (int done = 0; done < frameCount;) {
        const int chunk = std::min(kChunkFrames, frameCount - done);
        uint64_t delivered = 0;
        if (running_.load()) delivered = render_(user_, scratch_.data(), static_cast<uint64_t>(chunk));
        delivered = std::min<uint64_t>(delivered, static_cast<uint64_t>(chunk));
        const float gain = volume_.load();
        for (int f = 0; f < chunk; ++f) {
          const bool hasFrame = static_cast<uint64_t>(f) < delivered;
          const float* source = scratch_.data() + static_cast<size_t>(f) * static_cast<size_t>(sourceChannels_);
          for (int c = 0; c < outChannels; ++c) {
            const float sample = hasFrame ? source[std::min(c, sourceChannels_ - 1)] * gain : 0.0f;
            char* where = areas[c].ptr + static_cast<ptrdiff_t>(areas[c].step) * (done + f);
            std::memcpy(where, &sample, sizeof(float));
          }
        }
        done += chunk;
      }
      if (soundio_outstream_end_write(stream) != SoundIoErrorNone) return;
      left -= frameCount;
    }
  }

  bool dummyOnly_ = false;
  SoundIo* soundio_ = nullptr;
  SoundIoDevice* device_ = nullptr;
  SoundIoOutStream* stream_ = nullptr;
  bool started_ = false;
  AudioRenderFn render_ = nullptr;
  void* user_ = nullptr;
  int sourceChannels_ = 0;
  std::vector<float> scratch_;
  std::mutex callbackLock_;
  std::atomic<bool> running_{false};
  std::atomic<float> volume_{1.0f};
};

}  // namespace

std::unique_ptr<AudioDevice> CreateSystemAudioDevice(bool dummyOnly) {
  return std::make_unique<SoundioDevice>(dummyOnly);
}
