// Particle system cost per frame: Update (ageing, accelerations, colour keys, emission) and drawing
// 100,000 live particles into a vector layer, as trail segments and as dots. CPU only.
#include <benchmark/benchmark.h>

#include <memory>

#include "display/ParticleSystem.h"
#include "display/VectorShape.h"
#include "gpu/RenderBuffer.h"

namespace {

void UpdateAndDraw(benchmark::State& state, float segmentLength) {
  RenderBuffer buffer;
  auto layer = std::make_unique<VectorDisplay>();
  VectorDisplay* display = layer.get();
  buffer.displays[kDisplayVector] = std::move(layer);
  RenderBuffer::Current = &buffer;

  ParticleSystem system;
  system.Init();
  system.Seed(1);
  const int32_t count = static_cast<int32_t>(state.range(0));
  system.maxCount = count;
  system.initialCount = count;
  system.rate = count;  // one second of life: emission replaces what dies
  system.life = glm::vec2(1.0f, 1.0f);
  system.radialAccel = glm::vec2(-1.0f, 1.0f);
  system.colorMid = glm::vec4(1.0f, 1.0f, 1.0f, 1.0f);
  system.segmentLength = segmentLength;
  system.Clear();
  system.Restart();
  for (auto _ : state) {
    system.Update(1.0f / 60.0f);
    system.Draw(1.0f);
    benchmark::DoNotOptimize(display->lines.count + display->dots.count);
    display->ClearPrimitives();
  }
  state.SetItemsProcessed(state.iterations() * count);
  RenderBuffer::Current = nullptr;
}

void BM_ParticlesSegments(benchmark::State& state) { UpdateAndDraw(state, 0.5f); }
void BM_ParticlesDots(benchmark::State& state) { UpdateAndDraw(state, 0.0f); }

}  // namespace

BENCHMARK(BM_ParticlesSegments)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticlesDots)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
