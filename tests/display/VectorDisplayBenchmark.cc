// Costs of the vector layer. CPU: filling 100,000 line vertices through MoveTo/LineTo/EndStroke
// (1,000 strokes of 98 points). GL: one Render of 100,000 segments with 8 frames of history and
// the glow at 1280x720 (wall time, glFinish included). Run by hand under Xvfb in a Release build:
// xvfb-run -a -s "-screen 0 1920x1080x24" build/<dir>/tests/display/bench_vector_display
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <memory>

#include "display/VectorDisplay.h"
#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "support/GlTestWindow.h"

namespace {

void FillStrokes(VectorDisplay& display) {
  for (int s = 0; s < 1000; ++s) {
    const float y = static_cast<float>(s) * 0.01f;
    display.MoveTo(0.0f, y, 0.0f);
    for (int i = 1; i < 98; ++i) display.LineTo(static_cast<float>(i), y + std::sin(static_cast<float>(i)), 0.0f);
    display.EndStroke();
  }
}

void BM_FillLineVertices(benchmark::State& state) {
  VectorDisplay display;
  FillStrokes(display);  // the arrays keep their capacity from frame to frame, as in a show
  for (auto _ : state) {
    display.ClearPrimitives();
    FillStrokes(display);
    benchmark::DoNotOptimize(display.lines.data.get());
  }
  state.counters["vertices"] = display.lines.count;
  state.SetItemsProcessed(state.iterations() * display.lines.count);
}
BENCHMARK(BM_FillLineVertices);

void AddSegments(VectorDisplay& display, int frame) {
  VectorVertex a, b;
  for (int i = 0; i < 100000; ++i) {
    const float t = static_cast<float>(i) * 0.0001f + static_cast<float>(frame) * 0.01f;
    a.position = glm::vec3(std::cos(t * 50.0f) * 30.0f, std::sin(t * 70.0f) * 20.0f, 0.0f);
    b.position = a.position + glm::vec3(1.0f, 0.5f, 0.0f);
    display.AddSegment(a, b);
  }
}

void BM_RenderSegmentsWithHistoryAndGlow(benchmark::State& state) {
  GLFWwindow* window = OpenHiddenGlWindow(64, 64);
  if (!window) {
    state.SkipWithError("no GL 4.5 core context: run under xvfb-run");
    return;
  }
  SetGlContextAlive(true);
  {
    RenderBuffer target;
    target.Create("Bench", 1280, 720, kRenderBufferHasFramebuffer, kFbColor | kFbDepth);
    target.SetCamera(glm::mat4(1.0f));
    RenderBuffer::Current = &target;
    VectorDisplay display;
    display.Create("Bench", 1280, 720, nullptr);
    display.params.decaySteps = 8.0f;
    display.params.colorBrightness = 1.0f;
    VectorDisplayParams block = display.params;
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer->GetFramebufferObject());
    glViewport(0, 0, 1280, 720);
    int frame = 0;
    // Eight frames of history first, so that every render draws 8 slots.
    for (; frame < 8; ++frame) {
      AddSegments(display, frame);
      display.Render(&block, false);
      VectorHistoryIndex = (VectorHistoryIndex + 1) % kVectorHistorySlots;
    }
    glFinish();
    for (auto _ : state) {
      state.PauseTiming();
      AddSegments(display, frame++);
      state.ResumeTiming();
      display.Render(&block, false);
      glFinish();
      VectorHistoryIndex = (VectorHistoryIndex + 1) % kVectorHistorySlots;
    }
    RenderBuffer::Current = nullptr;
  }
  ReleaseAllFramebufferGLObjects();
  SetGlContextAlive(false);
  glfwDestroyWindow(window);
}
BENCHMARK(BM_RenderSegmentsWithHistoryAndGlow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
