// The loader bar: parses the loading list, counts the bytes that file reads report, and keeps the
// window responsive and showing progress while the timeline loads (the main loop does not run then).
#include "loader/LoaderBar.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/DataArchive.h"
#include "core/LogConsole.h"
#include "core/StaticObjects.h"
#include "gpu/RenderBuffer.h"
#include "shaders/BuiltinShaders.h"
#include "support/profiler/Profiler.h"

namespace {
int32_t totalBytes = 0;
int32_t loadedBytes = 0;
LoaderBarTarget barTarget;  // window null: the bar is off
// What the last drawn frame showed: the client size and the pixel column the fill ended on (-1:
// nothing drawn since Init).
int drawnWidth = 0, drawnHeight = 0, drawnFillEnd = -1;

constexpr float kBarLeft = 0.251f, kBarWidth = 0.498f;

// The pixel column where the fill of `fraction` ends at a client width w.
int FillEnd(float fraction, int w) {
  return static_cast<int>(std::floor((kBarLeft + fraction * kBarWidth) * static_cast<float>(w) + 0.5f));
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The value of one field the way atol reads it (leading blanks, a sign, digits), saturated to
// 32 bits instead of overflowing.
int64_t ParseField(const std::string& field) {
  const long long value = std::strtoll(field.c_str(), nullptr, 10);
  return std::clamp<long long>(value, INT32_MIN, INT32_MAX);
}

int64_t LineValue(const std::string& text, size_t begin, size_t end) {
  const size_t first = text.find(';', begin);
  if (first == std::string::npos || first >= end) return 0;
  const size_t second = text.find(';', first + 1);
  if (second == std::string::npos || second >= end) return 0;
  return ParseField(text.substr(first + 1, second - first - 1));
}

void DrawRect(float r, float g, float b, float x, float y, float width, float height) {
  shDrawRect2D& shader = LoaderBar::Shader();
  shDrawRect2D::BindWithColor(shader, r, g, b, 1.0f);
  shader.DrawRect(RECT_LEFT | RECT_TOP, x, y, width, height);
  shader.Unbind();
}

void DrawFrame() {
  // While loading, "Default" follows the client size (the frame loop restores the render size).
  int w = 0, h = 0;
  glfwGetFramebufferSize(barTarget.window, &w, &h);
  const RenderBuffer* current = RenderBuffer::Current;
  const bool differsFromCurrent = !current || w != current->width || h != current->height;
  const bool differsFromMain = w != MainRenderBuffer.width || h != MainRenderBuffer.height;
  if (differsFromCurrent && differsFromMain && w > 0 && h > 0) {
    MainRenderBuffer.Create("Default", w, h, barTarget.renderBufferFlags | kRenderBufferHasFramebuffer,
                            barTarget.framebufferFlags | 0x40000007u);
  }
  BeginFrame(0.0, 0.0f, false);
  // The 2D bind turns the depth test off for each rectangle.
  DrawRect(1.0f, 1.0f, 1.0f, 0.25f, 0.49f, 0.5f, 0.02f);
  DrawRect(0.0f, 0.0f, 0.0f, 0.251f, 0.491f, 0.498f, 0.018f);
  DrawRect(1.0f, 1.0f, 1.0f, kBarLeft, 0.491f, LoaderBar::Fraction() * kBarWidth, 0.018f);
  EndFrame(0);
  glfwSwapInterval(0);
  glfwSwapBuffers(barTarget.window);
}
}  // namespace

namespace LoaderBar {

int32_t SumLoadingList(const std::string& text) {
  int64_t sum = 0;
  size_t position = 0;
  while (position < text.size()) {
    while (position < text.size() && IsLineBreak(text[position])) ++position;
    size_t end = position;
    while (end < text.size() && !IsLineBreak(text[end])) ++end;
    if (end > position) sum += LineValue(text, position, end);
    position = end;
  }
  // A negative or overflowing sum would make the bar run backwards or wrap: keep it in range.
  return static_cast<int32_t>(std::clamp<int64_t>(sum, 0, INT32_MAX));
}

bool Init(const std::string& path, const LoaderBarTarget& target) {
  // The archive layer sits below the bar, so the bar registers to hear of every read.
  SetDataReadObserver(&Update);
  std::string list;
  GetDataArchive().ReadFileToString(path, list);
  if (list.empty() || !target.window) return false;
  totalBytes = SumLoadingList(list);
  loadedBytes = 0;
  barTarget = target;
  drawnFillEnd = -1;
  return true;
}

void Update(int32_t bytes) {
  if (!barTarget.window) return;
  PROFILE_BLOCK("Loader:Update");
  loadedBytes += std::min(std::max(bytes, 0), totalBytes - loadedBytes);
  if (glfwWindowShouldClose(barTarget.window)) {
    LogPrintf(GetLog(), "Loading stopped: the window was closed.\n");
    // Nothing is torn down: the load is in the middle of a file read.
    std::_Exit(-1);
  }
  glfwPollEvents();
  // A frame only when the bar would look different: a show's load is a hundred reads or more, most
  // of them too small to move the fill by a pixel, and each frame (clear, bar, copy into the
  // window, swap) cost as much as a whole frame of an empty show on a software rasteriser.
  int w = 0, h = 0;
  glfwGetFramebufferSize(barTarget.window, &w, &h);
  const int fillEnd = FillEnd(Fraction(), w);
  if (fillEnd == drawnFillEnd && w == drawnWidth && h == drawnHeight) return;
  DrawFrame();
  drawnWidth = w;
  drawnHeight = h;
  drawnFillEnd = fillEnd;
}

void SwitchOff() {
  barTarget.window = nullptr;
  if (LoaderBar::Shader().HasProgram()) LoaderBar::Shader().Release();
}

shDrawRect2D& Shader() {
  static shDrawRect2D shader;
  return shader;
}

void RegisterStaticObjects(StaticObjectRegistry& registry) {
  registry.SetRelease(StaticObject::LoaderRectShader, [] {
    if (Shader().HasProgram()) Shader().Release();
  });
}

bool IsArmed() { return barTarget.window != nullptr; }
int32_t TotalBytes() { return totalBytes; }
int32_t LoadedBytes() { return loadedBytes; }
float Fraction() { return totalBytes > 0 ? static_cast<float>(loadedBytes) / static_cast<float>(totalBytes) : 0.0f; }

}  // namespace LoaderBar
