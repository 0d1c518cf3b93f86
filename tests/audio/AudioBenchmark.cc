// Soundtrack costs: decoding a 4-minute MP3 whole (open with its full frame index, then every
// frame), and the device callback's work for one 10 ms buffer at 44.1 kHz stereo (the lock, the
// decoder read, the rewind at the end, gain and spreading into two channel areas).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "audio/AudioDecoder.h"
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

void BM_CallbackPerTenMilliseconds(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = FourMinuteMp3();
  std::string error;
  auto decoder = OpenMp3Decoder(bytes.data(), bytes.size(), error);
  if (!decoder) {
    state.SkipWithError(error.c_str());
    return;
  }
  constexpr uint64_t kFrames = 441;  // 10 ms at 44.1 kHz
  std::mutex lock;
  std::vector<float> scratch(kFrames * 2);
  std::vector<float> left(kFrames), right(kFrames);
  const float gain = 0.8f;
  for (auto _ : state) {
    uint64_t delivered = 0;
    {
      const std::lock_guard<std::mutex> hold(lock);
      delivered = decoder->Read(scratch.data(), kFrames);
      if (delivered == 0) decoder->Seek(0);
    }
    for (uint64_t f = 0; f < kFrames; ++f) {
      const bool has = f < delivered;
      left[f] = has ? scratch[2 * f] * gain : 0.0f;
      right[f] = has ? scratch[2 * f + 1] * gain : 0.0f;
    }
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
}
BENCHMARK(BM_CallbackPerTenMilliseconds)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
