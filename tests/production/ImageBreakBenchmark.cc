// The image shatter's start on the CPU: the seeded points, their Voronoi cells and the cell and
// wall vertices, for the default 200 points and the cap of 1000, flat and with a thickness. A
// benchmark, built beside the production tests but never run by ctest; run it in Release.
#include <benchmark/benchmark.h>

#include "production/fxImageBreak.h"

namespace {

void BM_BuildCells(benchmark::State& state) {
  fxImageBreak fx(fxImageBreak::GetClassDesc());
  fx.Points = static_cast<int32_t>(state.range(0));
  fx.Seed = 1.5f;
  fx.ShapeThickness = state.range(1) != 0 ? 0.1f : 0.0f;
  fx.program.bVAR_Mode2D = state.range(1) == 0;
  for (auto _ : state) {
    fx.BuildVertices();
    benchmark::DoNotOptimize(fx.cellVertices.data());
  }
  state.counters["vertices"] = static_cast<double>(fx.cellVertices.size() + fx.wallVertices.size());
}
BENCHMARK(BM_BuildCells)->Args({200, 0})->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
