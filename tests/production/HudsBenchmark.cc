// The HUD panel effect: the layout of the default 16 x 9 mosaic (CPU), and one frame of the shipped
// programs over 1280x720, wall time up to glFinish (a software rasteriser draws after the calls).
// Run by hand under an X server: xvfb-run -a build/<dir>/tests/production/bench_huds
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "model/Seed.h"
#include "production/fxHuds.h"
#include "shaders/BuiltinShaders.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"
#include "support/TestPaths.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A new mosaic each iteration: the layout value changes, so the cache never holds.
void BM_HudsLayout(benchmark::State& state) {
  fxHuds fx(fxHuds::InitClassDesc());
  float v = 0.0f;
  for (auto _ : state) {
    v += 0.001f;
    fx.Layout(v);
    benchmark::DoNotOptimize(fx.panels.data());
  }
  state.counters["panels"] = static_cast<double>(fx.panels.size());
}

// The window, "Default" at 1280x720 and one started effect on the shipped programs, made once.
fxHuds* Setup() {
  static fxHuds* fx = nullptr;
  static bool ready = false;
  if (ready) return fx;
  ready = true;
  if (!OpenHiddenGlWindow(64, 64)) return nullptr;
  SetGlContextAlive(true);
  static DataArchiveScope archive;
  archive.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  InitBuiltinShaders();
  MainRenderBuffer.Create("Default", kWidth, kHeight, 0x01000000u | kRenderBufferHasFramebuffer, 0x400);
  RenderBuffer::Bind(&MainRenderBuffer);
  glViewport(0, 0, kWidth, kHeight);
  fx = new fxHuds(fxHuds::InitClassDesc());
  fx->ColorSeed = false;
  fx->OnStartDemo();
  return fx;
}

void BM_HudsFrame(benchmark::State& state) {
  fxHuds* fx = Setup();
  if (!fx || !fx->shaderSet || fx->shaderSet->programs.empty()) {
    state.SkipWithError("no GL 4.5 context or no programs (run under an X server, after the data build)");
    return;
  }
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    fx->localTime += 1.0f / 60.0f;
    fxBase::Current = fx;
    fx->OnUpdate();
    fxBase::Current = nullptr;
    glFinish();
  }
  state.counters["panels"] = static_cast<double>(fx->panels.size());
}

}  // namespace

BENCHMARK(BM_HudsLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HudsFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
