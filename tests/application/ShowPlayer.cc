// A player for the show tests and the benchmark script, never installed: the production's own
// descriptor and start-up, the loading bar and the timeline load of Application::Run, and the same
// frame body, but with the play head placed on chosen timeline frames.
//
//   show_player capture PREFIX F1 F2 ... -- SWITCHES
//       For each Fi: the play head is put two frames before Fi (the way a loop restart puts it),
//       three frames are drawn at exact 1/60 s steps, and the third one (timeline frame Fi) is
//       written from the window to PREFIX<Fi>.ppm. A word "next" or "previous" among the frames steps
//       every seed up or down once, as the seed keys do; the frames captured after n such words are
//       written to PREFIX<Fi>+<n>.ppm.
//   show_player times FIRST LAST -- SWITCHES
//       Plays frames FIRST..LAST with the wall clock (as the player does) and prints, per frame,
//       "[Frame] <timeline frame> <milliseconds>", and first the start-up time to the first frame.
//
// Both log every read of the load ("[Read] <archive name>;<bytes>;") and the loader bar's end
// ("[Player] Loader bar: <loaded> of <total> bytes").
// Everything it logs goes to the same console as the player's.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "application/Application.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "gpu/Images.h"
#include "gpu/RenderBuffer.h"
#include "gpu/RenderBufferSeams.h"
#include "gpu/GlContext.h"
#include "loader/LoaderBar.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "platform/Platform.h"
#include "production/DemoHooks.h"
#include "shaders/BuiltinShaders.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: show_player capture PREFIX FRAME|next|previous... -- SWITCHES\n"
               "       show_player times FIRST LAST -- SWITCHES\n");
  return 2;
}

// Every read of the load, in order: the archive name and its bytes, then handed on to the bar.
std::vector<std::pair<std::string, int32_t>> loadReads;
void RecordRead(int32_t bytes) {
  if (bytes > 0) loadReads.emplace_back(LastResolvedDataPath(), bytes);
  LoaderBar::Update(bytes);
}

// Puts the play head on a frame as a loop restart does: every effect leaves, the next update
// enters the items that cover the frame.
void PlaceOn(Sequence& sequence, int32_t frame) {
  sequence.Stop();
  sequence.loop = true;
  sequence.loopStart = std::clamp(frame, 0, sequence.endFrame);
  sequence.loopEnd = sequence.endFrame;
  sequence.Start();
}

// One frame of Application::Run's loop body with the given step.
void DrawFrame(Application& app, Sequence& sequence, double total, float step) {
  glfwPollEvents();
  int clientWidth = 0, clientHeight = 0;
  glfwGetFramebufferSize(MainWindow, &clientWidth, &clientHeight);
  app.originX = app.originY = 0;
  app.width = clientWidth;
  app.height = clientHeight;
  app.UpdateViewport();
  FrameWindowRects rects;
  rects.clientWidth = app.width;
  rects.clientHeight = app.height;
  rects.letterboxX = app.viewportX;
  rects.letterboxY = app.viewportY;
  rects.letterboxWidth = app.viewportWidth;
  rects.letterboxHeight = app.viewportHeight;
  SetFrameWindowRects(rects);

  const RenderBuffer* current = RenderBuffer::Current;
  const bool differsFromCurrent = current && (app.renderWidth != current->width || app.renderHeight != current->height);
  const bool differsFromMain = app.renderWidth != MainRenderBuffer.width || app.renderHeight != MainRenderBuffer.height;
  if (differsFromCurrent && differsFromMain && app.renderWidth > 0 && app.renderHeight > 0) {
    MainRenderBuffer.Create("Default", app.renderWidth, app.renderHeight,
                            static_cast<uint32_t>(MainRenderBufferFlags) | 1u,
                            static_cast<uint32_t>(MainFramebufferFlags) | 0x40000007u);
  }

  BeginFrame(total, step, !sequence.playing);
  sequence.Update(step);
  EndFrame(0);
  ParamsChanged = false;
}

// The letterbox of the window's back buffer (what the next swap shows) as a binary PPM, top row first.
bool WriteWindowPicture(const Application& app, const std::string& path) {
  const int w = app.viewportWidth, h = app.viewportHeight;
  if (w <= 0 || h <= 0) return false;
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(app.viewportX, app.viewportY, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", w, h);
  for (int y = h - 1; y >= 0; --y)
    std::fwrite(&pixels[static_cast<size_t>(y) * w * 3], 1, static_cast<size_t>(w) * 3, file);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto processStart = std::chrono::steady_clock::now();
  std::vector<std::string> args;
  std::string switches = "show_player";
  bool afterDashes = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!afterDashes && arg == "--") {
      afterDashes = true;
    } else if (afterDashes) {
      switches += " " + arg;
    } else {
      args.push_back(arg);
    }
  }
  if (args.empty() || !afterDashes) return Usage();
  const bool capture = args[0] == "capture";
  if (capture ? args.size() < 3 : args[0] != "times" || args.size() != 3) return Usage();
  // Only the engine's switches reach the start-up: a path or a number here must not read as one.
  platform::SetCommandLineText(switches);

  static AppDescriptor descriptor;
  FillDemoDescriptor(descriptor);
  BaseSeed = kDemoBaseSeed;
  DemoSeed = kDemoBaseSeed;
  Application& app = Application::Get();
  app.Init(descriptor);

  // Application::Run's load.
  Sequence sequence(1);
  LoaderBar::Init(descriptor.loadingListPath, {MainWindow, static_cast<uint32_t>(MainRenderBufferFlags),
                                               static_cast<uint32_t>(MainFramebufferFlags)});
  SetDataReadObserver(RecordRead);
  const bool loaded = sequence.LoadSequence(descriptor.sequencePath, true, true);
  SetDataReadObserver(nullptr);
  LoaderBar::SwitchOff();
  for (const auto& [name, bytes] : loadReads) LogPrintf(GetLog(), "[Read] %s;%d;\n", name.c_str(), bytes);
  LogPrintf(GetLog(), "[Player] Loader bar: %d of %d bytes\n", LoaderBar::LoadedBytes(), LoaderBar::TotalBytes());
  glfwSwapInterval(VSyncEnabled ? VSyncInterval : 0);
  sequence.Start();
  sequence.SetVolume(100.0f);

  int status = loaded ? 0 : 1;
  const float fps = FramesPerSecond;
  double total = 0.0;
  if (!loaded) {
    LogPrintf(GetLog(), "[Player] The timeline did not load\n");
  } else if (capture) {
    int32_t seedSteps = 0;
    for (size_t i = 2; i < args.size(); ++i) {
      if (args[i] == "next" || args[i] == "previous") {
        if (args[i] == "next")
          SeedManager::NextSeed();
        else
          SeedManager::PreviousSeed();
        ++seedSteps;
        continue;
      }
      const int32_t frame = std::atoi(args[i].c_str());
      PlaceOn(sequence, frame - 2);
      for (int k = 0; k < 3; ++k) {
        const float step = k == 0 ? 0.0f : 1.0f / fps;
        total += step;
        DrawFrame(app, sequence, total, step);
        if (k < 2) glfwSwapBuffers(MainWindow);
      }
      const int32_t drawn = static_cast<int32_t>(std::lround(sequence.time * fps));
      // Appended piece by piece ("+" + a temporary makes g++ 12 warn of an impossible overlap).
      std::string path = args[1];
      path += std::to_string(frame);
      if (seedSteps > 0) {
        path += '+';
        path += std::to_string(seedSteps);
      }
      path += ".ppm";
      if (drawn != frame || !WriteWindowPicture(app, path)) {
        LogPrintf(GetLog(), "[Player] Frame %d: drew frame %d, picture %s not written\n", frame, drawn, path.c_str());
        status = 1;
      }
      glfwSwapBuffers(MainWindow);
      glFinish();
    }
  } else {
    const int32_t first = std::atoi(args[1].c_str()), last = std::atoi(args[2].c_str());
    PlaceOn(sequence, first);
    // Played once: the timeline stops at its end frame instead of looping.
    sequence.loop = false;
    double previous = glfwGetTime();
    bool firstFrame = true;
    while (!glfwWindowShouldClose(MainWindow)) {
      const double now = glfwGetTime();
      const float step = std::min(static_cast<float>(now - previous), 0.1f);
      previous = now;
      total += step;
      DrawFrame(app, sequence, total, step);
      glfwSwapBuffers(MainWindow);
      glFinish();
      const double ms = (glfwGetTime() - now) * 1000.0;
      if (firstFrame) {
        const double startup =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count() * 1000.0;
        LogPrintf(GetLog(), "[Player] Start-up to the first frame: %.1f ms\n", startup);
        firstFrame = false;
      }
      LogPrintf(GetLog(), "[Frame] %d %.3f\n", static_cast<int32_t>(std::lround(sequence.time * fps)), ms);
      if (!sequence.playing || sequence.time * fps >= static_cast<float>(last)) break;
    }
  }

  // Application::Run's and the entry point's teardown.
  sequence.Clear();
  FreeAllImages();
  ReleaseBuiltinShaders();
  ReleaseGpuObjects();
  SetGlContextAlive(false);
  RenderBuffer::Current = nullptr;
  MainRenderBuffer.Destroy();
  glfwDestroyWindow(MainWindow);
  glfwTerminate();
  return status;
}
