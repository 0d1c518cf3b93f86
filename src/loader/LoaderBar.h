// Loading progress: the byte counts of a loading list against the bytes that data reads report.
// Armed by Application::Run around the timeline load; every file read then advances it, polls the
// window's events, ends the process when the window has been closed, and draws and presents the bar.
#pragma once

#include <cstdint>
#include <string>

struct GLFWwindow;
class shDrawRect2D;
class StaticObjectRegistry;

// Where the bar draws: the main window, and the flag words of the main render buffer and its
// framebuffer, with which "Default" is re-created at the window's client size during the load.
struct LoaderBarTarget {
  GLFWwindow* window = nullptr;
  uint32_t renderBufferFlags = 0;
  uint32_t framebufferFlags = 0;
};

namespace LoaderBar {
// Reads the loading list through the data archive (creating it when needed) and arms the bar on
// the target. False, with the bar off, when the list is missing or empty, or there is no window.
bool Init(const std::string& path, const LoaderBarTarget& target);
// Adds the bytes of one file read (clamped to what is left of the total); when the window was
// asked to close by the previous poll, the process ends with exit code -1; else polls events and
// draws one frame of the bar into "Default", presented without waiting for vertical sync.
// Does nothing while the bar is off. Needs the window's GL context current.
void Update(int32_t bytes);
// Switches the bar off after the load (the totals stay) and releases the bar's shader program;
// call it while the context is current.
void SwitchOff();
bool IsArmed();

int32_t TotalBytes();
int32_t LoadedBytes();
// The fraction that the bar shows: loaded / total, 0 when the total is 0.
float Fraction();

// The bar's own rectangle shader, apart from the shared one: compiled on its first draw, its program
// released by SwitchOff.
shDrawRect2D& Shader();
// Fills in the exit release of the bar's rectangle shader (its program, when it holds one).
void RegisterStaticObjects(StaticObjectRegistry& registry);

// Sum of the second ';' field of every line (CR, LF or any run of them separate lines; lines of
// any length), clamped to 0..INT32_MAX. Lines with fewer than two ';' add nothing.
int32_t SumLoadingList(const std::string& text);
}  // namespace LoaderBar
