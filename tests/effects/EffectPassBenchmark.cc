// GL time of single full-screen effect passes at 1280x720 with the show's settings (the voyage's
// dust), measured with GL timer queries. Run by hand under an X server:
// xvfb-run -a build/<dir>/tests/effects/bench_effect_pass
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "effects/fxAmbientParticles.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "shaders/BuiltinShaders.h"
#include "support/GlTestWindow.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

bool Setup() {
  static bool ready = false;
  static bool ok = false;
  if (ready) return ok;
  ready = true;
  if (!OpenHiddenGlWindow(64, 64)) return false;
  SetGlContextAlive(true);
  InitBuiltinShaders();
  MainRenderBuffer.Create("Default", kWidth, kHeight, 0x01000000u | kRenderBufferHasFramebuffer, 0x400);
  RenderBuffer::Bind(&MainRenderBuffer);
  glViewport(0, 0, kWidth, kHeight);
  ok = true;
  return ok;
}

// Times fx->OnUpdate per iteration over a cleared picture.
void Run(benchmark::State& state, fxBase& fx) {
  GLuint query = 0;
  glGenQueries(1, &query);
  float time = 0.0f;
  for (auto _ : state) {
    glClearColor(0.02f, 0.03f, 0.05f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBeginQuery(GL_TIME_ELAPSED, query);
    fx.localTime = time;
    fx.delta = 1.0f / 60.0f;
    fxBase::Current = &fx;
    fx.OnUpdate();
    fxBase::Current = nullptr;
    glEndQuery(GL_TIME_ELAPSED);
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);
    state.SetIterationTime(static_cast<double>(nanoseconds) * 1e-9);
    time += 1.0f / 60.0f;
  }
  glDeleteQueries(1, &query);
}

// The voyage's "Dust": bubbles, three layers, added.
void BM_AmbientDust(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("no GL 4.5 context (run under an X server)");
    return;
  }
  static fxAmbientParticles* dust = [] {
    auto* fx = static_cast<fxAmbientParticles*>(fxAmbientParticles::Create(fxAmbientParticles::InitClassDesc()));
    fx->BlendMode = 2;
    fx->shader.shape = 2;
    fx->shader.density = 3;
    fx->shader.size = 0.2f;
    fx->shader.scale = 0.6f;
    fx->shader.color0 = glm::vec4(0.2f, 0.3f, 0.5f, 1.0f);
    fx->shader.color1 = glm::vec4(0.8f, 0.9f, 1.0f, 1.0f);
    fx->OnStartDemo();
    return fx;
  }();
  Run(state, *dust);
}

}  // namespace

BENCHMARK(BM_AmbientDust)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
