// Costs of the fluid layer on the GPU (wall time, glFinish included). Step: one simulation step
// (curl, vorticity, divergence, 20 pressure iterations, gradient, two advections) with the
// simulation and the dye at the full layer size. Render: a whole frame of the layer with the
// default setup (simulation at 1/8, dye at full size, shading, bloom, sun rays, composite).
// ShowSmoke: a frame of the drop scene's smoke layer with its settings.
// Run by hand under Xvfb in a Release build:
// xvfb-run -a -s "-screen 0 1920x1080x24" build/<dir>/tests/display/bench_fluid_display
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>

#include "display/FluidDisplay.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "support/GlTestWindow.h"

namespace {

template <class Body>
void WithLayer(benchmark::State& state, FluidDisplaySetup setup, int32_t width, int32_t height, Body body) {
  // One window for every run: the shared quad and the programs belong to its context.
  static GLFWwindow* window = OpenHiddenGlWindow(64, 64);
  if (!window) {
    state.SkipWithError("no GL 4.5 core context: run under xvfb-run");
    return;
  }
  SetGlContextAlive(true);
  {
    RenderBuffer target;
    target.Create("Bench", width, height, kRenderBufferHasFramebuffer, kFbColor);
    RenderBuffer::Current = &target;
    FluidDisplay layer;
    layer.Create("Bench", width, height, &setup);
    layer.ClearColor();
    layer.ClearVelocity();
    layer.Splat(glm::vec2(0.4f, 0.5f), glm::vec3(1.0f, 0.5f, 0.2f), glm::vec2(200.0f, 50.0f), 0.1f);
    FrameStep = FrameDelta = 1.0f / 60.0f;
    body(layer);  // warm-up: programs and targets made
    glFinish();
    for (auto _ : state) {
      body(layer);
      glFinish();
    }
    RenderBuffer::Current = nullptr;
  }
  ReleaseAllFramebufferGLObjects();
}

template <class Body>
void WithLayer(benchmark::State& state, float simResolution, Body body) {
  FluidDisplaySetup setup;
  setup.SimResolution = simResolution;
  const auto size = static_cast<int32_t>(state.range(0));
  WithLayer(state, setup, size, size, body);
}

void BM_FluidStep(benchmark::State& state) {
  WithLayer(state, 1.0f, [](FluidDisplay& layer) { layer.Step(1.0f / 60.0f); });
}
BENCHMARK(BM_FluidStep)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_FluidRender(benchmark::State& state) {
  WithLayer(state, 0.125f, [](FluidDisplay& layer) {
    FluidDisplayParams block;
    layer.Render(&block, false);
  });
}
BENCHMARK(BM_FluidRender)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The drop scene's smoke at 1280x720: a 768x432 layer, simulation at 1/8, dye at 1/4, three bloom
// levels, no sun rays.
void BM_FluidShowSmoke(benchmark::State& state) {
  FluidDisplaySetup setup;
  setup.SimResolution = 0.125f;
  setup.ColorResolution = 0.25f;
  setup.BloomIterations = 3;
  WithLayer(state, setup, 768, 432, [](FluidDisplay& layer) {
    FluidDisplayParams block;
    block.densityDiffusion = 0.5f;
    block.vorticity = 25.0f;
    block.bloomIntensity = 0.6f;
    block.sunraysWeight = 0.0f;
    layer.Render(&block, false);
  });
}
BENCHMARK(BM_FluidShowSmoke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
