// The expansions' costs: one line expansion update (head, trace and colour passes) with the main
// buffer at 1280x720 (buffers of the default H x H, and of half that side), wall time up to glFinish (a software rasteriser draws after the calls), and the
// virus colony at 2000 cells (one relaxation step; the budding of the whole colony).
// Run by hand under an X server: xvfb-run -a build/<dir>/tests/production/bench_expansion
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <string>

#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "production/fxLineExpansion.h"
#include "production/fxVirusExpansion.h"
#include "shaders/BuiltinShaders.h"
#include "support/GlTestWindow.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The window and "Default" at 1280x720, made once; then one started line expansion whose buffers
// are `percent` of the main height on each side.
fxLineExpansion* Setup(int percent) {
  static bool ready = false, window = false;
  if (!ready) {
    ready = true;
    window = OpenHiddenGlWindow(64, 64) != nullptr;
    if (window) {
      SetGlContextAlive(true);
      InitBuiltinShaders();
      MainRenderBuffer.Create("Default", kWidth, kHeight, 0x01000000u | kRenderBufferHasFramebuffer, 0x400);
    }
  }
  if (!window) return nullptr;
  RenderBuffer::Bind(&MainRenderBuffer);
  glViewport(0, 0, kWidth, kHeight);
  auto* fx = new fxLineExpansion(fxLineExpansion::InitClassDesc());
  fx->Name = "Bench" + std::to_string(percent);
  fx->SizeUnit = glm::vec2(static_cast<float>(percent) / 100.0f);
  fx->OnStartDemo();
  return fx;
}

void BM_LineExpansionUpdate(benchmark::State& state) {
  fxLineExpansion* fx = Setup(static_cast<int>(state.range(0)));
  if (!fx || !fx->velocityShader.HasProgram()) {
    state.SkipWithError("no GL 4.5 context (run under an X server)");
    return;
  }
  fx->reset = true;
  for (auto _ : state) {
    fx->localTime += 1.0f / 60.0f;
    fx->OnUpdate();
    glFinish();
  }
  state.counters["buffer"] = static_cast<double>(fx->velocity.width);
  delete fx;
}

std::unique_ptr<fxVirusExpansion> Colony(int cells) {
  auto fx = std::make_unique<fxVirusExpansion>(fxVirusExpansion::InitClassDesc());
  fx->Seed = 0.25f;
  fx->StartSize = 0.02f;
  fx->SizeMax = 0.03f;
  fx->VirusPerSecond = static_cast<float>(cells);
  fx->Restart();
  return fx;
}

void BM_VirusRelax2000(benchmark::State& state) {
  auto fx = Colony(2000);
  fx->Spawn(1.0f);
  for (auto _ : state) {
    fx->RelaxAndGrow(1.0f / 60.0f);
    benchmark::DoNotOptimize(fx->cells.data());
  }
  state.counters["cells"] = static_cast<double>(fx->cells.size());
}

void BM_VirusBud2000(benchmark::State& state) {
  for (auto _ : state) {
    auto fx = Colony(2000);
    fx->Spawn(1.0f);
    benchmark::DoNotOptimize(fx->cells.data());
  }
}

}  // namespace

BENCHMARK(BM_LineExpansionUpdate)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VirusRelax2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VirusBud2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
