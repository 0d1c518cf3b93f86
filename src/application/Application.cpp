// Start-up, letterbox arithmetic and the frame loop.
#include "application/Application.h"

#include "application/VideoExportSettings.h"

#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "application/Launcher.h"
#include "assets/OverlayText.h"
#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "core/StaticObjects.h"
#include "display/DisplayBase.h"
#include "effects/EffectStaticObjects.h"
#include "effects/FxClassRegistry.h"
#include "gpu/GlContext.h"
#include "gpu/Images.h"
#include "gpu/RenderBuffer.h"
#include "loader/LoaderBar.h"
#include "model/Seed.h"
#include "model/Sequence.h"
#include "platform/KeyState.h"
#include "platform/Platform.h"
#include "shaders/BuiltinShaders.h"
#include "shaders/Shader.h"

// Set from the descriptor at the start of Run; its release at exit swaps it with an empty string
// so the storage itself is returned, not just emptied.
std::string SequencePath;
// Set by "-fps" and "-reso"; each frame they become bits 1 and 2 of the overlay mask passed to
// EndFrame.
bool ShowFpsOverlay = false;
bool ShowResolutionOverlay = false;
bool VSyncEnabled = true;
bool FullscreenEnabled = false;
// Stays -1 until ApplyEngineSwitches picks a row; WindowWidth and WindowHeight are written only by
// FindRenderSizePreset on a match.
int32_t RenderSizePresetIndex = -1;
int32_t WindowWidth = -1;
int32_t WindowHeight = -1;
// -1 when a swap-control-tear extension is present, else 1; with VSyncEnabled false the swap
// interval used is 0 instead.
int32_t VSyncInterval = 1;
// Copied from the descriptor in Init and reused for every creation of "Default" and for the loader
// bar, so all of them get the same flags.
int32_t MainRenderBufferFlags = 0;
int32_t MainFramebufferFlags = 0;
GLFWwindow* MainWindow = nullptr;
GLFWmonitor* PrimaryMonitor = nullptr;

namespace {
// Single-precision ratios with their exact bit patterns: 1.6 = 0x3FCCCCCD, 16/9 = 0x3FE38E39,
// 21/9 = 0x40155555, 4/3 = 0x3FAAAAAB.
constexpr float kRatio16x10 = 1.6f;
constexpr float kRatio16x9 = 16.0f / 9.0f;
constexpr float kRatio21x9 = 21.0f / 9.0f;
constexpr float kRatio4x3 = 4.0f / 3.0f;

constexpr int32_t kMinWindowWidth = 640, kMinWindowHeight = 480;
constexpr int32_t kMaxWindowWidth = 3840, kMaxWindowHeight = 2160;
// Caps a frame's step in seconds, so a long stall advances the timeline by at most 0.1 s instead
// of the whole gap.
constexpr float kMaxFrameStep = 0.1f;

// Plain substring search: a switch is found anywhere in the text, with no word boundaries.
bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

[[noreturn]] void ExitStartup(const char* line) {
  LogPrintf(GetLog(), "%s", line);
  std::exit(1);
}
}  // namespace

// Width 0 means the render size follows the letterbox, and ratio 0 ("Free") means no letterbox at
// all; RenderSizePresetIndex indexes this table, so its order is part of the interface.
const RenderSizePreset RenderSizePresets[kRenderSizePresetCount] = {
    {"Free", 0.0f, 0.0f},
    {"Ratio 16/10", kRatio16x10, 0.0f},
    {"Ratio 16/9", kRatio16x9, 0.0f},
    {"Ratio 21/9", kRatio21x9, 0.0f},
    {"Ratio 4/3", kRatio4x3, 0.0f},
    {"640x480", kRatio4x3, 640.0f},
    {"800x600", kRatio4x3, 800.0f},
    {"1024x768", kRatio4x3, 1024.0f},
    {"1280x720", kRatio16x9, 1280.0f},
    {"1600x900", kRatio16x9, 1600.0f},
    {"1920x1080", kRatio16x9, 1920.0f},
    {"3840x2160", kRatio16x9, 3840.0f},
};

// Constructed on the first call and shared by every caller.
Application& Application::Get() {
  static Application app;
  return app;
}

// Example "1280x720": width 1280, ratio 16/9, so height round(1280 / 1.7778) = 720; a ratio-only
// row gives 0 by 0, and "Free" divides by 1 so that no division by zero occurs.
int32_t FindRenderSizePreset(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < kRenderSizePresetCount; ++i) {
    const RenderSizePreset& row = RenderSizePresets[i];
    if (std::string(row.name) != name) continue;
    WindowWidth = static_cast<int32_t>(row.width);
    const float ratio = row.aspectRatio > 0.0f ? row.aspectRatio : 1.0f;
    WindowHeight = static_cast<int32_t>(std::round(row.width / ratio));
    return i;
  }
  return -1;
}

void GlfwErrorCallback(int code, const char* description) {
  LogPrintf(GetLog(), "[error] Glfw - %d: %s\n", code, description ? description : "");
}

void ApplyEngineSwitches(Application& app, const std::string& text) {
  // Fullscreen is the default; only "-win" turns it off.
  FullscreenEnabled = true;
  if (Contains(text, "-fps")) ShowFpsOverlay = true;
  if (Contains(text, "-reso")) ShowResolutionOverlay = true;
  if (Contains(text, "-nosync")) VSyncEnabled = false;
  if (Contains(text, "-win")) FullscreenEnabled = false;

  static const char* const kSizeSwitches[] = {"-640x480",  "-800x600",   "-1024x768", "-1280x720",
                                              "-1600x900", "-1920x1080", "-3840x2160"};
  // Dropping the leading '-' turns the switch into the table's row name; when several size
  // switches are present, the last one in this list wins.
  for (const char* sizeSwitch : kSizeSwitches) {
    if (Contains(text, sizeSwitch)) RenderSizePresetIndex = FindRenderSizePreset(sizeSwitch + 1);
  }
  if (RenderSizePresetIndex < 0) RenderSizePresetIndex = FindRenderSizePreset("1920x1080");

  // The window size seeds width and height, so that UpdateViewport in Init has an area before the
  // first framebuffer query.
  const RenderSizePreset& preset = RenderSizePresets[RenderSizePresetIndex];
  app.originX = app.originY = 0;
  app.width = WindowWidth;
  app.height = WindowHeight;
  app.aspectRatio = preset.aspectRatio;
  app.presetWidth = preset.width;

  // These override only the ratio, not presetWidth; "-1280x720 -ratio16/10" keeps a 1280x720
  // window but renders 1280 by 1280 / 1.6 = 800.
  if (Contains(text, "-ratio16/10")) app.aspectRatio = kRatio16x10;
  if (Contains(text, "-ratio16/9")) app.aspectRatio = kRatio16x9;
  if (Contains(text, "-ratio21/9")) app.aspectRatio = kRatio21x9;
  if (Contains(text, "-ratio4/3")) app.aspectRatio = kRatio4x3;
}

void Application::UpdateViewport() {
  const float r = aspectRatio;
  const int32_t W = width, H = height;
  // A minimised window reports 0 by 0: it has no ratio, so it gets the (empty) whole area.
  const bool hasArea = W > 0 && H > 0;
  const float c = hasArea ? static_cast<float>(W) / static_cast<float>(H) : r;
  // Whole area when there is no ratio, no area, or an exactly equal float ratio; otherwise the
  // wider one of the target ratio and the window's ratio decides between bars above and below and
  // bars at the sides.
  if (r <= 0.0f || !hasArea || c == r) {
    viewportX = originX;
    viewportY = originY;
    viewportWidth = W;
    viewportHeight = H;
  } else if (r > c) {
    viewportWidth = W;
    viewportHeight = static_cast<int32_t>(static_cast<float>(W) / r);
    viewportX = originX;
    viewportY = originY + (H - viewportHeight) / 2;
  } else {
    viewportHeight = H;
    viewportWidth = static_cast<int32_t>(r * static_cast<float>(H));
    viewportY = originY;
    viewportX = originX + (W - viewportWidth) / 2;
  }
  // A fixed preset width makes the render size independent of the window: 1920 at 16/9 is always
  // 1920x1080; without one, rendering happens at the letterbox size.
  if (presetWidth > 0.0f && r > 0.0f) {
    renderWidth = static_cast<int32_t>(presetWidth);
    renderHeight = static_cast<int32_t>(presetWidth / r);
  } else {
    renderWidth = viewportWidth;
    renderHeight = viewportHeight;
  }
}

// EndFrame scales "Default" into the letterbox of the window's client area.
static void HandDownWindowRects(const Application& app) {
  // Must run after UpdateViewport, because it copies the fields that UpdateViewport writes.
  FrameWindowRects rects;
  rects.clientX = app.originX;
  rects.clientY = app.originY;
  rects.clientWidth = app.width;
  rects.clientHeight = app.height;
  rects.letterboxX = app.viewportX;
  rects.letterboxY = app.viewportY;
  rects.letterboxWidth = app.viewportWidth;
  rects.letterboxHeight = app.viewportHeight;
  SetFrameWindowRects(rects);
}

void RegisterApplicationStaticObjects(StaticObjectRegistry& registry) {
  RegisterCoreStaticObjects(registry);
  RegisterShaderStaticObjects(registry);
  LoaderBar::RegisterStaticObjects(registry);
  // Each release swaps with an empty container, so the capacity is freed as well.
  registry.SetRelease(StaticObject::ScreenRecorderConfig,
                      [] { std::vector<PersistField>().swap(ScreenRecorderConfig().fields); });
  registry.SetRelease(StaticObject::SequencePath, [] { std::string().swap(SequencePath); });
  RegisterModelStaticObjects(registry);
  RegisterEffectStaticObjects(registry);
}

void Application::Init(AppDescriptor& descriptor) {
  // Registered first, so the exit list covers everything that start-up creates after this point.
  RegisterApplicationStaticObjects(StaticObjects());
  title = descriptor.title;
  // An empty folder becomes the current directory.
  DataFolder = descriptor.dataFolder.empty() ? "." : descriptor.dataFolder;
  ArchivePath = descriptor.archivePath;
  // The load starts here: while the window, the context and the built-in shaders are made, the
  // archive's workers decrypt the files the loading list names and decode the pictures among them.
  // Run ends the load.
  InstallImagePrefetch();
  GetDataArchive().BeginLoad();
  if (!descriptor.loadingListPath.empty()) GetDataArchive().Prefetch(descriptor.loadingListPath);

  glfwSetErrorCallback(GlfwErrorCallback);
  if (!glfwInit()) ExitStartup("Couldn't init glfw\n");
  LogPrintf(GetLog(), "GLFW Version %s\n", glfwGetVersionString());

  // These hints also apply to the launcher's window, which is created after them; its UI back end
  // asks for GLSL 450 accordingly.
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_RED_BITS, 8);
  glfwWindowHint(GLFW_GREEN_BITS, 8);
  glfwWindowHint(GLFW_BLUE_BITS, 8);
  glfwWindowHint(GLFW_ALPHA_BITS, 8);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  glfwWindowHint(GLFW_STENCIL_BITS, 8);
  glfwWindowHint(GLFW_REFRESH_RATE, 60);

  PrimaryMonitor = glfwGetPrimaryMonitor();

  std::string commandLine = platform::GetCommandLine();
  // Set before the launcher as well as in ApplyEngineSwitches, so fullscreen is the default on
  // both paths.
  FullscreenEnabled = true;
  // The launcher replaces commandLine with its assembled switches, so ApplyEngineSwitches and the
  // command-line hook read that text and not the original one.
  if (Contains(commandLine, "-launcher") &&
      !RunLauncher(descriptor, commandLine, descriptor.launcherWidth, descriptor.launcherHeight)) {
    std::exit(1);
  }
  ApplyEngineSwitches(*this, commandLine);
  if (descriptor.commandLineHook) descriptor.commandLineHook(commandLine);

  // Viewport and rectangles are computed before the null check; they take the preset size as the
  // client area.
  MainWindow =
      glfwCreateWindow(WindowWidth, WindowHeight, title.c_str(), FullscreenEnabled ? PrimaryMonitor : nullptr, nullptr);
  UpdateViewport();
  // The loader bar's frames come before the first frame of the loop: they use this letterbox.
  HandDownWindowRects(*this);
  if (!MainWindow) {
    LogPrintf(GetLog(), "Couldn't create the window.\n");
    glfwTerminate();
    std::exit(1);
  }

  // The limits bound later resizes of the window.
  glfwSetWindowSizeLimits(MainWindow, kMinWindowWidth, kMinWindowHeight, kMaxWindowWidth, kMaxWindowHeight);
  // Fullscreen hides and captures the cursor; windowed mode places the window at (50, 50) and
  // makes it resizable and decorated.
  if (FullscreenEnabled) {
    glfwSetWindowMonitor(MainWindow, PrimaryMonitor, 0, 0, WindowWidth, WindowHeight, 0);
    glfwSetInputMode(MainWindow, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
  } else {
    glfwSetWindowMonitor(MainWindow, nullptr, 50, 50, WindowWidth, WindowHeight, 0);
    glfwSetWindowAttrib(MainWindow, GLFW_RESIZABLE, GLFW_TRUE);
    glfwSetWindowAttrib(MainWindow, GLFW_DECORATED, GLFW_TRUE);
  }

  // Every GL call from here on needs this context current; on failure, start-up ends with status
  // 1.
  if (!MakeGlContextCurrent(MainWindow)) ExitStartup("Failed to initialize OpenGL context\n");
  platform::SetKeyWindow(MainWindow);
  // GL wrappers may release in their destructors from here until teardown.
  SetGlContextAlive(true);
  // Render buffers reach the display layers and the overlay font through gpu's seams.
  InstallDisplayFactory();
  InstallOverlayText();

  LogPrintf(GetLog(), "OpenGL Version %s, GLSL %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
            reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
  GLint invocations = 0;
  GLint sizes[3] = {}, counts[3] = {};
  glGetIntegerv(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS, &invocations);
  // Each of the three indices (x, y, z) is queried separately.
  for (GLuint i = 0; i < 3; ++i) {
    glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_SIZE, i, &sizes[i]);
    glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, i, &counts[i]);
  }
  LogPrintf(GetLog(), "Compute:\n");
  LogPrintf(GetLog(), "- Max local work group invocations %i\n", invocations);
  LogPrintf(GetLog(), "- Max local work group sizes x:%i y:%i z:%i\n", sizes[0], sizes[1], sizes[2]);
  LogPrintf(GetLog(), "- Max global work group counts x:%i y:%i z:%i\n", counts[0], counts[1], counts[2]);

  InitBuiltinShaders();

  MainRenderBufferFlags = descriptor.renderBufferFlags;
  MainFramebufferFlags = descriptor.framebufferFlags;
  // "Default" is created only for a size of at least 1 by 1; the frame loop recreates it with the
  // same ORed flags, so both places must stay in step.
  if (renderWidth >= 1 && renderHeight >= 1) {
    SetMainRenderSize(renderWidth, renderHeight);
    MainRenderBuffer.Create("Default", renderWidth, renderHeight, static_cast<uint32_t>(MainRenderBufferFlags) | 1u,
                            static_cast<uint32_t>(MainFramebufferFlags) | 0x40000007u);
  }
  // One black frame is presented before the loader bar draws.
  RenderBuffer::Bind(&MainRenderBuffer);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glfwSwapBuffers(MainWindow);

  const bool hasTearControl =
      glfwExtensionSupported("WGL_EXT_swap_control_tear") || glfwExtensionSupported("GLX_EXT_swap_control_tear");
  // With a tear-control extension, -1 asks for adaptive sync: a late frame swaps at once instead
  // of waiting.
  VSyncInterval = hasTearControl ? -1 : 1;
  glfwSwapInterval(VSyncEnabled ? VSyncInterval : 0);

  // The registry is built here even without a setup hook: the timeline creates its effects through it.
  FxClassRegistry& registry = FxClassRegistry::Get();
  // The hook gets the registry before Run loads the timeline.
  if (descriptor.setupHook) descriptor.setupHook(registry);
}

void ApplyLoopRange(Sequence& sequence, int32_t start, int32_t end) {
  const int32_t loopStart = sequence.loopStart, loopEnd = sequence.loopEnd, endFrame = sequence.endFrame;
  // Example: loopStart 0, loopEnd 500, endFrame 600, start 100 gives loopStart 100; a start equal
  // to the current loopStart resets it to 0, and a start at or past loopEnd leaves it as it is.
  if (start == loopStart)
    sequence.loopStart = 0;
  else if (start < loopEnd)
    sequence.loopStart = start;
  // Continuing: end -1 becomes 600, which differs from 500 and exceeds the new loopStart 100, so
  // loopEnd = min(600, 600); an end at or below loopStart leaves loopEnd unchanged.
  if (end < 0) end = endFrame;
  if (end == loopEnd)
    sequence.loopEnd = endFrame;
  else if (end > sequence.loopStart)
    sequence.loopEnd = std::min(end, endFrame);
  // Looping is switched on even when neither bound changed.
  sequence.loop = true;
}

bool ShouldEndRun(bool escapeReported, float sequenceTime, int32_t endFrame, float framesPerSecond, bool looping) {
  // Example: endFrame 600 at 60 frames per second ends the run once the time reaches 10.0 s.
  return escapeReported || (!looping && sequenceTime >= static_cast<float>(endFrame) / framesPerSecond);
}

bool Application::Run(AppDescriptor& descriptor) {
  Sequence sequence(1);
  const VideoExportSettings exportSettings;
  SequencePath = descriptor.sequencePath;
  ApplicationTimelinePath = descriptor.sequencePath;

  LoaderBar::Init(descriptor.loadingListPath, {MainWindow, static_cast<uint32_t>(MainRenderBufferFlags),
                                               static_cast<uint32_t>(MainFramebufferFlags)});
  // No path plays the empty timeline; a named one that does not load ends the run (the load has
  // logged the file and the cause).
  const bool loaded = SequencePath.empty() || sequence.LoadSequence(SequencePath, true, true);
  LoaderBar::SwitchOff();
  // The end of the load that Init began: the bytes kept for it go.
  GetDataArchive().EndLoad();
  // On failure the close flag is set, so the loop body never runs, while Start and the teardown
  // below still run.
  if (!loaded) {
    LogPrintf(GetLog(), "[App] No timeline to play (%s): the run ends\n", SequencePath.c_str());
    glfwSetWindowShouldClose(MainWindow, GLFW_TRUE);
  }
  glfwSwapInterval(VSyncEnabled ? VSyncInterval : 0);

  sequence.Start();
  sequence.SetVolume(100.0f);
  if (descriptor.loopEnabled) ApplyLoopRange(sequence, descriptor.loopStartFrame, descriptor.loopEndFrame);

  double previous = glfwGetTime();
  double total = 0.0;
  while (!glfwWindowShouldClose(MainWindow)) {
    const double now = glfwGetTime();
    // `total` adds up capped steps, so after a stall it falls behind wall-clock time.
    const float step = std::min(static_cast<float>(now - previous), kMaxFrameStep);
    previous = now;
    total += step;

    glfwPollEvents();

    int clientWidth = 0, clientHeight = 0;
    // Read every frame in pixels; a minimised window gives 0 by 0.
    glfwGetFramebufferSize(MainWindow, &clientWidth, &clientHeight);
    originX = originY = 0;
    width = clientWidth;
    height = clientHeight;
    UpdateViewport();
    HandDownWindowRects(*this);

    const RenderBuffer* current = RenderBuffer::Current;
    // "Default" is recreated only when the render size differs from both the bound buffer and
    // "Default" itself and is positive; with nothing bound it is never recreated, and with a fixed
    // preset width resizing the window never changes the render size.
    const bool differsFromCurrent = current && (renderWidth != current->width || renderHeight != current->height);
    const bool differsFromMain = renderWidth != MainRenderBuffer.width || renderHeight != MainRenderBuffer.height;
    if (differsFromCurrent && differsFromMain && renderWidth > 0 && renderHeight > 0) {
      SetMainRenderSize(renderWidth, renderHeight);
      MainRenderBuffer.Create("Default", renderWidth, renderHeight, static_cast<uint32_t>(MainRenderBufferFlags) | 1u,
                              static_cast<uint32_t>(MainFramebufferFlags) | 0x40000007u);
    }

    // The last argument is true while the timeline is not playing.
    BeginFrame(total, step, !sequence.playing);
    sequence.Update(step);
    EndFrame((ShowFpsOverlay ? 1 : 0) | (ShowResolutionOverlay ? 2 : 0));
    ParamsChanged = false;

    glfwSwapBuffers(MainWindow);
    // Waits for the GPU, so the frame hook runs after the frame has completed; the wait counts
    // towards the next step.
    glFinish();
    if (descriptor.frameHook) descriptor.frameHook();

    // Escape is checked after the frame has been drawn; for a looping timeline, only Escape or
    // closing the window ends the run.
    const bool escape = platform::IsKeyReported(GLFW_KEY_ESCAPE);
    if (escape) LogPrintf(GetLog(), "[App] Escape pressed: the run ends\n");
    if (ShouldEndRun(escape, sequence.time, sequence.endFrame, FramesPerSecond, sequence.loop))
      glfwSetWindowShouldClose(MainWindow, GLFW_TRUE);
  }

  // Teardown order: the timeline, images and built-in shaders first, then every GL object while
  // the context is still current, then the context is marked dead.
  sequence.Clear();
  FreeAllImages();
  ReleaseBuiltinShaders();
  // Still current: "Default", every framebuffer still listed, the overlay font, the shared quad
  // and every shader's program and compiled stages release their GL objects now; after this no
  // destructor may call GL (the window goes next).
  ReleaseGpuObjects();
  ReleaseContextShaders();
  SetGlContextAlive(false);
  // False also means nothing was played.
  return loaded;
}
