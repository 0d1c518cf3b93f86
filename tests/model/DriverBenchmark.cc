// Driver evaluation throughput: keyframe curves over many keys and compiled expressions. A
// benchmark, built beside the model tests but never run by ctest (the .cc suffix keeps it out of
// the test executable's *.cpp glob).
#include <benchmark/benchmark.h>

#include "model/ExpressionDriver.h"
#include "model/KeyFrameDriver.h"
#include "model/ParamDesc.h"

namespace {

ParamDesc& Target() {
  static ParamDesc d(ParamFloat, "Value", 0);
  return d;
}

void BM_KeyFrameEvaluate(benchmark::State& state) {
  KeyFrameDriver d(nullptr, &Target());
  d._eInterpolation = static_cast<int32_t>(state.range(0));
  const int keys = static_cast<int>(state.range(1));
  for (int i = 0; i < keys; ++i) d.keys.push_back({i * 30, static_cast<float>(i % 7), static_cast<uint32_t>(i)});
  const float end = static_cast<float>(keys * 30) / 60.0f;
  float t = 0.0f;
  float v = 0.0f;
  for (auto _ : state) {
    d.Evaluate(t, &v);
    benchmark::DoNotOptimize(v);
    t += 0.0173f;
    if (t > end) t = 0.0f;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyFrameEvaluate)->Args({1, 8})->Args({2, 8})->Args({2, 256})->Args({4, 8});

void BM_ExpressionEvaluate(benchmark::State& state) {
  static const char* const texts[] = {"x*2", "0.5+0.5*sin(x*k)", "clamp(0, (x-1)/2, 1) * (1 + 0.1 sin(20x)) + a*b"};
  ExpressionDriver d(nullptr, &Target());
  d._sExpression = texts[state.range(0)];
  float v = 0.0f;
  d.Evaluate(0.0f, &v);  // compiles once
  float t = 0.0f;
  for (auto _ : state) {
    d.Evaluate(t, &v);
    benchmark::DoNotOptimize(v);
    t += 0.0173f;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExpressionEvaluate)->Arg(0)->Arg(1)->Arg(2);

void BM_ExpressionCompile(benchmark::State& state) {
  ExpressionDriver d(nullptr, &Target());
  float v = 0.0f;
  int i = 0;
  for (auto _ : state) {
    d._sExpression = (i++ & 1) ? "0.5+0.5*sin(x*k)" : "0.5+0.5*cos(x*k)";
    d.Evaluate(0.0f, &v);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExpressionCompile);

}  // namespace

BENCHMARK_MAIN();
