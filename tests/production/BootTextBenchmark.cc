// The boot text's lines of one frame (`fxBootText::LinesAt`, no drawing) and its script build, for
// texts of 20,000 and 200,000 lines of 33 letters typed right, left and down, with letters typed
// 0.005 s apart or all in no time. The frame keeps the lines of a 40-row window, as the drawing's
// clip does. Run by hand: build/<dir>/tests/production/bench_boottext
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "production/fxBootText.h"

namespace {

std::string Lines(int count) {
  std::string text;
  char line[64];
  for (int k = 0; k < count; ++k) {
    std::snprintf(line, sizeof(line), "%06d relay sector GRID ok 0x3f bus.", k);
    text += std::string(line).substr(0, 33) + "\n";
  }
  return text;
}

// args: line count, writing side, letter delay in milliseconds.
void BM_LinesAt(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto fx = std::make_unique<fxBootText>(fxBootText::InitClassDesc());
  fx->Side = static_cast<int32_t>(state.range(1));
  fx->NbLineMax = count;
  fx->Size = 0.02f;
  fx->Interline = 0.25f;
  fx->Pos.y = fx->Side == fxBootText::kWriteDown ? 0.93f - static_cast<float>(count - 1) * 0.025f : 0.0f;
  const float letter = static_cast<float>(state.range(2)) / 1000.0f;
  fx->script.Build(Lines(count), letter, 0.0f, 0.1f);
  const fxBootText::LineFilter outside = [&](float y) {
    const float at = fx->Pos.y + y;
    return at < 0.0f || at > 1.0f;
  };
  float t = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fx->LinesAt(t, outside));
    t = t < 10.0f ? t + 1.0f / 60.0f : 0.0f;
  }
}
BENCHMARK(BM_LinesAt)
    ->ArgsProduct({{20000, 200000}, {fxBootText::kWriteRight, fxBootText::kWriteLeft, fxBootText::kWriteDown}, {5, 0}});

void BM_Build(benchmark::State& state) {
  const std::string text = Lines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    BootTextScript script;
    script.Build(text, 0.005f, 0.0f, 0.1f);
    benchmark::DoNotOptimize(script.keys.data());
  }
}
BENCHMARK(BM_Build)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
