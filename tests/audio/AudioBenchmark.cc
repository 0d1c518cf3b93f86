// Soundtrack costs: decoding a 4-minute MP3 whole (open with its full frame index, then every
// frame), and the device callback's work for one 10 ms buffer at 44.1 kHz stereo: the soundtrack
// effect's own render function (lock, decoder read, rewind at the end), then the gain and the
// spreading into two channel areas that the device adds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/AudioDecoder.h"
#include "audio/AudioDevice.h"
#include "core/DataArchive.h"
#include "effects/fxMusic.h"
#include "support/ArchiveFixture.h"
#include "support/Mp3Fixture.h"

namespace {

const std::vector<uint8_t>& FourMinuteMp3() {
  static const std::vector<uint8_t> bytes = [] {
    ScratchDir scratch;
    const std::string path = scratch.path() + "/long.mp3";
    if (!MakeMp3Fixture(path, 240.0, 44100, 2)) std::fprintf(stderr, "sox or lame failed\n");
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    return std::vector<uint8_t>(text.begin(), text.end());
  }();
  return bytes;
}

void BM_DecodeFourMinutesWhole(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = FourMinuteMp3();
  std::vector<float> buffer(4096 * 2);
  uint64_t frames = 0;
  for (auto _ : state) {
    std::string error;
    auto decoder = OpenMp3Decoder(bytes.data(), bytes.size(), error);
    if (!decoder) {
      state.SkipWithError(error.c_str());
      return;
    }
    frames = 0;
    for (uint64_t n; (n = decoder->Read(buffer.data(), 4096)) > 0;) frames += n;
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_DecodeFourMinutesWhole)->Unit(benchmark::kMillisecond);

// A device that only keeps the render function, which the benchmark then calls as the device
// thread would.
struct CapturedRender {
  AudioRenderFn render = nullptr;
  void* user = nullptr;
};
CapturedRender captured;

class CapturingDevice : public AudioDevice {
 public:
  bool Open(const AudioFormat&, AudioRenderFn render, void* user) override {
    captured = {render, user};
    return true;
  }
  bool Start() override { return true; }
  bool Stop() override { return true; }
  void SetVolume(float) override {}
  void Close() override { captured = {}; }
};

std::unique_ptr<AudioDevice> CreateCapturingDevice() { return std::make_unique<CapturingDevice>(); }

void BM_CallbackPerTenMilliseconds(benchmark::State& state) {
  ScratchDir scratch;
  const std::vector<uint8_t>& bytes = FourMinuteMp3();
  scratch.Write("pack/Data/music/long.mp3", std::string(bytes.begin(), bytes.end()));
  if (!PackEncryptedArchive(scratch.path() + "/pack", scratch.path() + "/bench.sts", kDataArchivePassword)) {
    state.SkipWithError("zip failed");
    return;
  }
  DataArchiveScope archive;
  archive.Enter("Data", "./bench.sts", scratch.path());
  SetAudioDeviceFactory(&CreateCapturingDevice);
  fxBase* fx = fxMusic::Create(fxMusic::GetClassDesc());
  auto* music = static_cast<fxMusic*>(fx);
  music->MP3File = "music/long.mp3";
  music->SystemTime = true;  // loops, so every iteration reads real frames
  music->OnStartDemo();
  if (!music->IsOpen() || !captured.render) {
    state.SkipWithError("the soundtrack did not open");
  } else {
    constexpr uint64_t kFrames = 441;  // 10 ms at 44.1 kHz
    std::vector<float> scratchFrames(kFrames * 2);
    std::vector<float> left(kFrames), right(kFrames);
    const float gain = 0.8f;
    for (auto _ : state) {
      const uint64_t delivered = captured.render(captured.user, scratchFrames.data(), kFrames);
      for (uint64_t f = 0; f < kFrames; ++f) {
        const bool has = f < delivered;
        left[f] = has ? scratchFrames[2 * f] * gain : 0.0f;
        right[f] = has ? scratchFrames[2 * f + 1] * gain : 0.0f;
      }
      benchmark::DoNotOptimize(left.data());
      benchmark::DoNotOptimize(right.data());
    }
  }
  music->OnEndDemo();
  delete fx;
  SetAudioDeviceFactory(nullptr);
  archive.Leave();
}
BENCHMARK(BM_CallbackPerTenMilliseconds)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
