// Frames decoded per second for a 256x200 BPG animation: one worker of the video pool, then all
// 8 (each with its own decoder of the same file). A frame costs two decode steps (start and rows,
// then the fetch that finds it done), as in the effect.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bpgwriter/BpgWriter.h"
#include "effects/VideoDecodePool.h"

namespace {

// kWidth and kHeight size both the generated frames and each slot's atlas, and BenchSlot derives
// its stride and first row from them, so a change here keeps them consistent.
constexpr int kWidth = 256, kHeight = 200, kFrames = 30;

const std::vector<uint8_t>& Animation() {
  // The encoded file is built once, on the first call, and every BenchSlot reuses it.
  static const std::vector<uint8_t> bytes = [] {
    std::vector<bpg::WriterFrame> frames;
    for (int f = 0; f < kFrames; ++f) {
      bpg::WriterFrame frame;
      frame.rgba.resize(size_t(kWidth) * kHeight * 4);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          uint8_t* p = &frame.rgba[(size_t(y) * kWidth + x) * 4];
          // The phase moves with f, so every frame differs from the last. 128 + 127 * sin stays in
          // 1..255, so the cast never wraps.
          p[0] = uint8_t(128 + 127 * std::sin((x + 3 * f) * 0.05));
          p[1] = uint8_t(128 + 127 * std::sin((y + 2 * f) * 0.07));
          // Masking keeps x * y + f * 40 in 0..255; for example, x = 255, y = 199, f = 29 gives
          // 51905, which masks to 193.
          p[2] = uint8_t((x * y + f * 40) & 255);
          p[3] = 255;
        }
      }
      frames.push_back(std::move(frame));
    }
    bpg::WriterOptions options;
    options.animation = true;
    options.quantiser = 28;
    std::vector<uint8_t> out;
    std::string error;
    bpg::WriteBpg(frames, kWidth, kHeight, options, out, error);
    return out;
  }();
  return bytes;
}

struct BenchSlot {
  // One RGBA frame: 256 * 200 * 4 = 204800 bytes, the decode target for this slot only.
  std::vector<uint8_t> atlas = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
  VideoSlot slot;
  BenchSlot() {
    slot.fileBytes = Animation();
    slot.decoder = GetVideoSource().makeDecoder();
    // The decoder must see the file before Info() can report the animation's header.
    slot.decoder->Decode(slot.fileBytes.data(), slot.fileBytes.size());
    slot.info = slot.decoder->Info();
    slot.width = kWidth;
    slot.height = kHeight;
    slot.rowStride = kWidth * 4;
    // The start of the atlas's last row: 199 * 1024 = 203776 bytes from its start.
    slot.firstRow = atlas.data() + size_t(kHeight - 1) * kWidth * 4;
  }
};

void DecodeOnWorkers(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  constexpr int kFramesPerPost = 10;
  VideoPool::Acquire();
  std::vector<std::unique_ptr<BenchSlot>> slots;
  // The slots live behind unique_ptr, so the &slot pointers handed to PostJob stay valid while the
  // vector grows.
  for (int w = 0; w < workers; ++w) slots.push_back(std::make_unique<BenchSlot>());
  int64_t frames = 0;
  for (auto _ : state) {
    // Worker w always decodes slot w. The step count is twice the frame count, because each frame
    // takes two steps.
    for (int w = 0; w < workers; ++w) VideoPool::Worker(w).PostJob(&slots[w]->slot, 2 * kFramesPerPost);
    VideoPool::WaitForAll();
    // For example, 8 workers add 80 frames for each iteration.
    frames += int64_t(workers) * kFramesPerPost;
  }
  VideoPool::Release();
  state.SetItemsProcessed(frames);
  // kIsRate divides by elapsed time. UseRealTime makes that wall time, since the main thread
  // mostly sleeps in WaitForAll.
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(DecodeOnWorkers)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
