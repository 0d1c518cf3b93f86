// A player for the show tests and the benchmark script, never installed: the production's own
// descriptor and start-up, the loading bar and the timeline load of Application::Run, and the same
// frame body, but with the play head placed on chosen timeline frames.
//
//   show_player capture PREFIX F1 F2 ... -- SWITCHES
//       For each Fi: the play head is put two frames before Fi (the way a loop restart puts it),
//       three frames are drawn at exact 1/60 s steps, and the third one (timeline frame Fi) is
//       written from the window to PREFIX<Fi>.ppm. A word "next" or "previous" among the frames steps
//       every seed up or down once, as the seed keys do; the frames captured after n such words are
//       written to PREFIX<Fi>+<n>.ppm. After every buffer swap the production's per-frame hook runs,
//       as in the player (it polls the seed keys). Other words among the frames:
//         pagedown      the key state reports Page Down to the hook's next poll (which logs
//                       "[Player] Page Down reported"), then the hook runs once; it counts as a
//                       seed step in the file names.
//         play:F:N      the play head is put on frame F and N frames are played at 1/60 s steps;
//                       logs "[Player] Played N frames from F to frame G, R loop restarts".
//                       "play:F:N:R" plays at 1/R s steps (a machine drawing R frames a second).
//         shot:F:N[:R]  as play, and the last frame is written to PREFIX<G>.ppm.
//         cont:N[:R]    N more frames from where the last play stopped, without placing the head.
//         names         logs the planet card's name and identifier: "[Player] Card: NAME xID".
//         texts         logs the lines every active boot text draws now, nested timelines included:
//                       "[Player] Text ITEM (TEXTVAR): LINE | LINE ..." (TEXTVAR empty for a file).
//       With "-loop" among the switches, every placement is followed by the player's own loop range
//       (the command-line hook's loop end frame, applied as the player applies it after loading), so
//       that a play across the loop end restarts the timeline at frame 0 as "nocturn -loop" does.
//   show_player times FIRST LAST -- SWITCHES
//       Plays frames FIRST..LAST with the wall clock (as the player does) and prints, per frame,
//       "[Frame] <timeline frame> <milliseconds>", and first the start-up time to the first frame.
//   show_player steps FIRST COUNT -- SWITCHES
//       Plays COUNT frames from FIRST at exact 1/60 s steps, the first two as a warm-up; the others
//       are drawn by MeasuredFrame, which an instruction count can be limited to
//       (valgrind --tool=callgrind --collect-atstart=no --toggle-collect=MeasuredFrame*); prints
//       their wall and process CPU per frame as the empty mode does.
//   show_player empty SECONDS -- SWITCHES
//       The player's start-up, then a timeline of one empty item SECONDS long instead of the show,
//       played with the wall clock; prints "[Player] Per frame: ..." (wall and process CPU).
//   show_player bare SECONDS -- SWITCHES
//       No player at all: a window made as the player makes it (size switch, full screen unless
//       "-win"), then clear, swap and glFinish for SECONDS; prints the same per-frame line.
//
// Both log every read of the load ("[Read] <archive name>;<bytes>;") and the loader bar's end
// ("[Player] Loader bar: <loaded> of <total> bytes").
// Everything it logs goes to the same console as the player's.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <sys/resource.h>

#include <json/value.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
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
#include "model/Variable.h"
#include "platform/KeyState.h"
#include "platform/Platform.h"
#include "effects/fxSequence.h"
#include "production/DemoHooks.h"
#include "production/fxBootText.h"
#include "shaders/BuiltinShaders.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: show_player capture PREFIX FRAME|next|previous|pagedown|names|texts|\n"
               "                               play:FIRST:COUNT[:RATE]|shot:FIRST:COUNT[:RATE]|cont:COUNT[:RATE]... -- SWITCHES\n"
               "       show_player times FIRST LAST -- SWITCHES\n"
               "       show_player steps FIRST COUNT -- SWITCHES\n"
               "       show_player empty|bare SECONDS -- SWITCHES\n");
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

// A placement as above, then the loop range that Application::Run applies after loading when the
// command-line hook asked for a loop ("-loop"): the loop then restarts where the player's does.
void PlaceAsPlayer(Sequence& sequence, const AppDescriptor& descriptor, int32_t frame) {
  PlaceOn(sequence, frame);
  if (descriptor.loopEnabled) ApplyLoopRange(sequence, descriptor.loopStartFrame, descriptor.loopEndFrame);
}

// The planet card's text of one component ("Planet_String.planet"), or "?" without it.
std::string CardText(const char* component) {
  int32_t index = -1;
  const VariableItem* card = FindVariable(component, &index);
  if (!card || !card->stringValues || index < 0 || index >= card->componentCount) return "?";
  return card->stringValues[index];
}

// The lines that every active boot text of a timeline (and of the timelines it nests) draws at its
// local time, one log line per item.
void LogBootTexts(const Sequence& sequence) {
  for (const auto& track : sequence.tracks) {
    for (const SequenceItem& item : track->items) {
      if (!item.effect || item.effect->state != FxStateItemActive) continue;
      if (auto* nested = dynamic_cast<fxSequence*>(item.effect)) {
        LogBootTexts(nested->nested);
      } else if (auto* text = dynamic_cast<fxBootText*>(item.effect)) {
        std::string lines;
        for (const fxBootText::DrawnLine& line : text->LinesAt(text->localTime))
          lines += (lines.empty() ? "" : " | ") + line.text;
        LogPrintf(GetLog(), "[Player] Text %s (%s): %s\n", text->Name.c_str(),
                  text->TextFile.empty() ? text->TextVar.c_str() : "", lines.c_str());
      }
    }
  }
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
    SetMainRenderSize(app.renderWidth, app.renderHeight);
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

// Process CPU time (every thread: the driver's rasterisers too), in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Wall and CPU time of a run of frames.
struct FrameClock {
  double wallStart = glfwGetTime(), cpuStart = ProcessCpuSeconds();
  void Report(int32_t frames) const {
    const double wall = glfwGetTime() - wallStart, cpu = ProcessCpuSeconds() - cpuStart;
    const double n = std::max(frames, 1);
    LogPrintf(GetLog(), "[Player] Per frame: %d frames, wall %.3f ms, CPU %.3f ms\n", frames, wall * 1000.0 / n,
              cpu * 1000.0 / n);
  }
};

// Outside the anonymous namespace and never inlined, so that an instruction count can be limited
// to the measured frames by its name.
}  // namespace

__attribute__((noinline)) void MeasuredFrame(Application& app, Sequence& sequence, double total, float step) {
  DrawFrame(app, sequence, total, step);
  glfwSwapBuffers(MainWindow);
  glFinish();
}

__attribute__((noinline)) void BareFrame(GLFWwindow* window, int width, int height) {
  glfwPollEvents();
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glfwSwapBuffers(window);
  glFinish();
}

namespace {

// The bare loop: a window made with the player's hints and size, cleared and swapped.
int RunBareLoop(double seconds) {
  const std::string text = platform::GetCommandLine();
  int width = 1920, height = 1080;
  for (const auto& [name, w, h] : {std::tuple{"-640x480", 640, 480}, {"-800x600", 800, 600},
                                   {"-1024x768", 1024, 768}, {"-1280x720", 1280, 720},
                                   {"-1600x900", 1600, 900}, {"-1920x1080", 1920, 1080}}) {
    if (text.find(name) != std::string::npos) width = w, height = h;
  }
  const bool windowed = text.find("-win") != std::string::npos;
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  glfwWindowHint(GLFW_STENCIL_BITS, 8);
  GLFWwindow* window =
      glfwCreateWindow(width, height, "bare loop", windowed ? nullptr : glfwGetPrimaryMonitor(), nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  glfwSwapInterval(0);
  int32_t frames = 0;
  const FrameClock clock;
  while (glfwGetTime() - clock.wallStart < seconds && !glfwWindowShouldClose(window)) {
    BareFrame(window, width, height);
    ++frames;
  }
  clock.Report(frames);
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}

// A timeline of one empty item of the given length.
Json::Value EmptyTimeline(double seconds) {
  Json::Value root;
  root["FramerateBPM"] = 120;
  root["FramerateSubdiv"] = 30;
  Json::Value item;
  item["FrameStart"] = 0;
  item["FrameEnd"] = static_cast<int>(seconds * 60.0);
  item["FX"]["Class"] = "fxBase";
  item["FX"]["Properties"]["Name"] = "Empty";
  root["Tracks"][0]["Name"] = "Empty";
  root["Tracks"][0]["Items"][0] = item;
  return root;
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
  const std::string& mode = args[0];
  const bool capture = mode == "capture";
  if (capture ? args.size() < 3
              : !((mode == "times" || mode == "steps") && args.size() == 3) &&
                    !((mode == "empty" || mode == "bare") && args.size() == 2))
    return Usage();
  // Only the engine's switches reach the start-up: a path or a number here must not read as one.
  platform::SetCommandLineText(switches);
  if (mode == "bare") return RunBareLoop(std::atof(args[1].c_str()));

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
  bool loaded = true;
  if (mode == "empty")
    sequence.LoadJson(EmptyTimeline(std::atof(args[1].c_str())), true, true);
  else
    loaded = sequence.LoadSequence(descriptor.sequencePath, true, true);
  SetDataReadObserver(nullptr);
  LoaderBar::SwitchOff();
  // The end of the load that Init began.
  GetDataArchive().EndLoad();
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
    // Application::Run's frame end: the swap, then the production's per-frame hook.
    auto swapAndPoll = [] {
      glfwSwapBuffers(MainWindow);
      if (descriptor.frameHook) descriptor.frameHook();
    };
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
      if (args[i] == "pagedown") {
        // Reported to one poll only, as a key pressed once between two frames.
        platform::SetKeyStateOverride([](int key) {
          if (key != GLFW_KEY_PAGE_DOWN) return false;
          LogPrintf(GetLog(), "[Player] Page Down reported\n");
          return true;
        });
        if (descriptor.frameHook) descriptor.frameHook();
        platform::SetKeyStateOverride(nullptr);
        ++seedSteps;
        continue;
      }
      if (args[i] == "names") {
        LogPrintf(GetLog(), "[Player] Card: %s %s\n", CardText("Planet_String.planet").c_str(),
                  CardText("Planet_String.seed").c_str());
        continue;
      }
      if (args[i] == "texts") {
        LogBootTexts(sequence);
        continue;
      }
      const bool shot = args[i].compare(0, 5, "shot:") == 0;
      const bool onward = args[i].compare(0, 5, "cont:") == 0;
      if (shot || onward || args[i].compare(0, 5, "play:") == 0) {
        // [FIRST:]COUNT[:RATE]
        const std::string range = args[i].substr(5);
        std::vector<std::string> fields;
        for (size_t at = 0; at <= range.size();) {
          const size_t colon = std::min(range.find(':', at), range.size());
          fields.push_back(range.substr(at, colon - at));
          at = colon + 1;
        }
        const size_t counted = onward ? 1 : 2;
        const bool wellFormed = fields.size() >= counted && fields.size() <= counted + 1;
        const int32_t first = onward || !wellFormed ? static_cast<int32_t>(std::lround(sequence.time * fps))
                                                    : std::atoi(fields[0].c_str());
        const int32_t count = wellFormed ? std::atoi(fields[counted - 1].c_str()) : 0;
        const float rate = wellFormed && fields.size() > counted ? static_cast<float>(std::atof(fields[counted].c_str())) : fps;
        if (!wellFormed || !(rate > 0.0f)) {
          LogPrintf(GetLog(), "[Player] Not a play: %s\n", args[i].c_str());
          status = 1;
          continue;
        }
        if (!onward) {
          PlaceAsPlayer(sequence, descriptor, first);
          // Without "-loop" the play stops at the end frame, as the player's run ends there.
          if (!descriptor.loopEnabled) sequence.loop = false;
        }
        int32_t restarts = 0;
        for (int32_t k = 0; k < count && sequence.playing; ++k) {
          const float before = sequence.time;
          const float step = k == 0 && !onward ? 0.0f : 1.0f / rate;
          total += step;
          DrawFrame(app, sequence, total, step);
          if (shot && k == count - 1) {
            std::string path = args[1];
            path += std::to_string(std::lround(sequence.time * fps));
            path += ".ppm";
            if (!WriteWindowPicture(app, path)) status = 1;
          }
          swapAndPoll();
          if (sequence.time < before) ++restarts;
        }
        LogPrintf(GetLog(), "[Player] Played %d frames from %d to frame %d, %d loop restarts\n", count, first,
                  static_cast<int32_t>(std::lround(sequence.time * fps)), restarts);
        continue;
      }
      const int32_t frame = std::atoi(args[i].c_str());
      PlaceAsPlayer(sequence, descriptor, frame - 2);
      for (int k = 0; k < 3; ++k) {
        const float step = k == 0 ? 0.0f : 1.0f / fps;
        total += step;
        DrawFrame(app, sequence, total, step);
        if (k < 2) swapAndPoll();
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
      swapAndPoll();
      glFinish();
    }
  } else if (mode == "steps") {
    const int32_t first = std::atoi(args[1].c_str()), count = std::atoi(args[2].c_str());
    PlaceOn(sequence, first);
    sequence.loop = false;
    int32_t measured = 0;
    FrameClock clock;
    for (int32_t k = 0; k < count && sequence.playing; ++k) {
      const float step = k == 0 ? 0.0f : 1.0f / fps;
      total += step;
      if (k < 2) {
        DrawFrame(app, sequence, total, step);
        glfwSwapBuffers(MainWindow);
        glFinish();
        clock = FrameClock();
      } else {
        MeasuredFrame(app, sequence, total, step);
        ++measured;
      }
    }
    clock.Report(measured);
  } else if (mode == "empty") {
    // As Application::Run's loop, the production's per-frame hook included.
    const FrameClock clock;
    int32_t frames = 0;
    double previous = clock.wallStart;
    while (sequence.playing && !glfwWindowShouldClose(MainWindow)) {
      const double now = glfwGetTime();
      const float step = std::min(static_cast<float>(now - previous), 0.1f);
      previous = now;
      total += step;
      MeasuredFrame(app, sequence, total, step);
      if (descriptor.frameHook) descriptor.frameHook();
      ++frames;
    }
    clock.Report(frames);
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
        // CPU time as well: on a machine shared with other work the wall time says little.
        rusage self{}, mainThread{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_THREAD, &mainThread);
        auto cpuMs = [](const rusage& u) {
          return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
        };
        LogPrintf(GetLog(), "[Player] Start-up CPU: main thread %.1f ms, process %.1f ms\n", cpuMs(mainThread),
                  cpuMs(self));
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
