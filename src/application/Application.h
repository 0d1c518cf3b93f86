// The application object: start-up from the command line to a window with a current GL context,
// the letterbox arithmetic, and the frame loop that plays the root timeline.
#pragma once

#include <cstdint>
#include <string>

#include "application/AppDescriptor.h"

struct GLFWwindow;
struct GLFWmonitor;
class Sequence;

class Application {
 public:
  static Application& Get();

  void Init(AppDescriptor& descriptor);
  // False when the timeline named by the descriptor could not be loaded (nothing was played).
  bool Run(AppDescriptor& descriptor);
  void UpdateViewport();

  std::string title;
  int32_t originX = 0, originY = 0;
  int32_t width = 0, height = 0;
  int32_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
  int32_t renderWidth = 0, renderHeight = 0;
  float aspectRatio = 0.0f;
  float presetWidth = 0.0f;
};

struct RenderSizePreset {
  const char* name;
  float aspectRatio;
  float width;
};
constexpr int kRenderSizePresetCount = 12;
extern const RenderSizePreset RenderSizePresets[kRenderSizePresetCount];

// Index of the row named exactly so (-1 for none); on a match sets WindowWidth and WindowHeight.
int32_t FindRenderSizePreset(const char* name);
void GlfwErrorCallback(int code, const char* description);

// The engine's switches (substring tests on the whole text): flags, size preset and ratio.
void ApplyEngineSwitches(Application& app, const std::string& commandLine);
// Applies a descriptor loop range (start, end; end < 0 means the end frame) to a timeline. A loop
// end past the timeline's end frame loops at the end frame.
void ApplyLoopRange(Sequence& sequence, int32_t start, int32_t end);
// The frame loop's end test, after a frame: a looping timeline never ends by itself.
bool ShouldEndRun(bool escapeReported, float sequenceTime, int32_t endFrame, float framesPerSecond,
                  bool looping = false);

// Start-up globals.
extern std::string DataFolder;
extern std::string ArchivePath;
extern std::string SequencePath;

// Fills the process's exit release list with the objects of every layer up to the effects
// (Application::Init does it first); the entry point adds its own and runs the list at exit.
class StaticObjectRegistry;
void RegisterApplicationStaticObjects(StaticObjectRegistry& registry);
extern bool ShowFpsOverlay;
extern bool ShowResolutionOverlay;
extern bool VSyncEnabled;
extern bool FullscreenEnabled;
extern int32_t RenderSizePresetIndex;
extern int32_t WindowWidth;
extern int32_t WindowHeight;
extern int32_t VSyncInterval;
extern int32_t MainRenderBufferFlags;
extern int32_t MainFramebufferFlags;
extern GLFWwindow* MainWindow;
extern GLFWmonitor* PrimaryMonitor;
