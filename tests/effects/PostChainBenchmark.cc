// GL time of the post chain at 1280x720 (basic colour -> grading with FXAA, dither and vignette ->
// tape look -> lens flare) on "Default", measured with GL timer queries, and of each pass alone.
// Run by hand under an X server: xvfb-run -a build/<dir>/tests/effects/bench_post_chain
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <string>

#include "effects/fxLensflare.h"
#include "effects/fxPostColorBasic.h"
#include "effects/fxPostColorGradingAA.h"
#include "effects/fxPostDistortion.h"
#include "effects/fxPostVHS.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "shaders/BuiltinShaders.h"
#include "support/ArchiveFixture.h"
#include "support/GlTestWindow.h"
#include "support/TestPaths.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Chain {
  fxPostColorBasic* basic = nullptr;
  fxPostColorGradingAA* grading = nullptr;
  fxPostDistortion* distortion = nullptr;
  fxPostVHS* vhs = nullptr;
  fxLensflare* flare = nullptr;
};

template <class Fx>
Fx* Make() {
  Fx* fx = static_cast<Fx*>(Fx::Create(Fx::InitClassDesc()));
  fx->OnStartDemo();
  return fx;
}

// The window, "Default" at 1280x720 as the show makes it, the data and the effects, made once.
Chain& Setup() {
  static Chain chain;
  static bool ready = false;
  if (ready) return chain;
  ready = true;
  if (!OpenHiddenGlWindow(64, 64)) return chain;
  SetGlContextAlive(true);
  static DataArchiveScope archive;
  archive.Enter("DataFarvoyage", BinaryDir() + "/Lumicraft-Nocturn.sts");
  InitBuiltinShaders();
  MainRenderBuffer.Create("Default", kWidth, kHeight, 0x01000000u | kRenderBufferHasFramebuffer, 0x400);
  RenderBuffer::Bind(&MainRenderBuffer);
  glViewport(0, 0, kWidth, kHeight);
  chain.basic = Make<fxPostColorBasic>();
  chain.grading = Make<fxPostColorGradingAA>();
  chain.grading->shader.APPLY_AA.value = true;
  chain.grading->shader.APPLY_DITHER.value = true;
  chain.grading->shader.APPLY_VIGNETTING.value = true;
  chain.grading->shader.APPLY_GRADING.value = true;
  chain.distortion = Make<fxPostDistortion>();
  chain.vhs = Make<fxPostVHS>();
  chain.flare = Make<fxLensflare>();
  return chain;
}

void Update(fxBase* fx, float time) {
  fx->localTime = time;
  fxBase::Current = fx;
  fx->OnUpdate();
  fxBase::Current = nullptr;
}

// Runs the passes picked by the mask (1 basic, 2 grading, 4 distortion, 8 tape, 16 flare) each
// iteration and reports the GPU time of the iteration.
void RunPasses(benchmark::State& state, int mask) {
  Chain& chain = Setup();
  if (!chain.basic) {
    state.SkipWithError("no GL 4.5 context (run under an X server)");
    return;
  }
  GLuint query = 0;
  glGenQueries(1, &query);
  float time = 0.0f;
  for (auto _ : state) {
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBeginQuery(GL_TIME_ELAPSED, query);
    if (mask & 1) Update(chain.basic, time);
    if (mask & 2) Update(chain.grading, time);
    if (mask & 4) Update(chain.distortion, time);
    if (mask & 8) Update(chain.vhs, time);
    if (mask & 16) Update(chain.flare, time);
    glEndQuery(GL_TIME_ELAPSED);
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);
    state.SetIterationTime(static_cast<double>(nanoseconds) * 1e-9);
    time += 1.0f / 60.0f;
  }
  glDeleteQueries(1, &query);
}

void BM_PostChain(benchmark::State& state) { RunPasses(state, 1 | 2 | 8 | 16); }
void BM_PostColorBasic(benchmark::State& state) { RunPasses(state, 1); }
void BM_PostColorGradingAA(benchmark::State& state) { RunPasses(state, 2); }
void BM_PostDistortion(benchmark::State& state) { RunPasses(state, 4); }
void BM_PostVHS(benchmark::State& state) { RunPasses(state, 8); }
void BM_Lensflare(benchmark::State& state) { RunPasses(state, 16); }

}  // namespace

BENCHMARK(BM_PostChain)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostColorBasic)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostColorGradingAA)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostDistortion)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostVHS)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lensflare)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
