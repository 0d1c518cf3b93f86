// Costs of the fluid layer on the GPU (wall time, glFinish included). Step: one simulation step
// (curl, vorticity, divergence, 20 pressure iterations, gradient, two advections) with the
// simulation and the dye at the full layer size. Render: a whole frame of the layer with the
// default setup (simulation at 1/8, dye at full size, shading, bloom, sun rays, composite).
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
void WithLayer(benchmark::State& state, float simResolution, Body body) {
  // One window for every run: the shared quad and the programs belong to its context.
  static GLFWwindow* window = OpenHiddenGlWindow(64, 64);
  if (!window) {
    state.SkipWithError("no GL 4.5 core context: run under xvfb-run");
    return;
  }
  SetGlContextAlive(true);
  {
    const auto size = static_cast<int32_t>(state.range(0));
    RenderBuffer target;
    target.Create("Bench", size, size, kRenderBufferHasFramebuffer, kFbColor);
    RenderBuffer::Current = &target;
    FluidDisplay layer;
    FluidDisplaySetup setup;
    setup.SimResolution = simResolution;
    layer.Create("Bench", size, size, &setup);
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

}  // namespace

BENCHMARK_MAIN();
