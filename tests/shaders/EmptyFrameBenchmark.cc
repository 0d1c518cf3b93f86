// The fixed cost of an empty frame: BeginFrame and EndFrame (clears, "Default" presented into the
// window), then swap and glFinish as the frame loop does, against a bare loop of clear, swap and
// glFinish into the same hidden window, at 1280x720 and 1920x1080. Build Release, run under Xvfb
// with a 1920x1080 screen; the ratios (player / bare, wall and process CPU) are printed at the end.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "gpu/GlContext.h"
#include "gpu/RenderBuffer.h"
#include "gpu/RenderBufferSeams.h"
#include "shaders/BuiltinShaders.h"
#include "support/GlTestWindow.h"

namespace {
GLFWwindow* window = nullptr;

void Resize(int width, int height) {
  glfwSetWindowSize(window, width, height);
  for (int i = 0; i < 10; ++i) glfwPollEvents();
}

void BareLoop(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  Resize(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (auto _ : state) {
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glfwSwapBuffers(window);
    glFinish();
  }
}

void EmptyFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  Resize(width, height);
  MainRenderBuffer.Create("Default", width, height, 0x1, 0x40000407);
  SetFrameWindowRects({0, 0, width, height, 0, 0, width, height});
  double time = 0.0;
  for (auto _ : state) {
    time += 1.0 / 60.0;
    BeginFrame(time, 1.0f / 60.0f, false);
    EndFrame(0);
    glfwSwapBuffers(window);
    glFinish();
  }
  RenderBuffer::Current = nullptr;
  MainRenderBuffer.Destroy();
}

// Keeps every run's times so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() {
    for (const char* size : {"1280/720", "1920/1080"}) {
      const auto bare = times.find(std::string("BareLoop/") + size + "/process_time/real_time");
      const auto frame = times.find(std::string("EmptyFrame/") + size + "/process_time/real_time");
      if (bare == times.end() || frame == times.end()) continue;
      std::printf("empty frame / bare loop at %s: wall %.2fx, process CPU %.2fx\n", size,
                  frame->second.first / bare->second.first, frame->second.second / bare->second.second);
    }
  }

 private:
  std::map<std::string, std::pair<double, double>> times;
};
}  // namespace

BENCHMARK(BareLoop)->Args({1280, 720})->Args({1920, 1080})->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(EmptyFrame)->Args({1280, 720})->Args({1920, 1080})->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  window = OpenHiddenGlWindow(1280, 720);
  if (!window) {
    std::fprintf(stderr, "no GL 4.5 core context: run under xvfb-run -s \"-screen 0 1920x1080x24\"\n");
    return 1;
  }
  glfwSwapInterval(0);
  SetGlContextAlive(true);
  InitBuiltinShaders();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  ReleaseBuiltinShaders();
  ReleaseGpuObjects();
  SetGlContextAlive(false);
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
