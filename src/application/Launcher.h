// The launcher window that runs before start-up when "-launcher" is given: the viewer picks the
// render options and the production's demo options, and "START DEMO" hands the equivalent switches
// to Application::Init as the new command line. Used by Application::Init.
#pragma once

#include <cstdint>
#include <string>

#include "application/AppDescriptor.h"

struct GLFWwindow;

// The viewer's render choices; they live in LauncherState across frames and after the launcher.
struct LauncherChoices {
  bool fullscreen = true;
  bool vsync = true;
  int32_t sizeIndex = 6;  // into LauncherSizeEntries; 6 is 1920x1080
  int32_t customWidth = 1600;
  int32_t customHeight = 900;
};

constexpr int32_t kLauncherSizeEntryCount = 8;
constexpr int32_t kLauncherCustomSizeIndex = 0;
// Each entry's switch is the text between its first "(" and the next ")".
extern const char* const LauncherSizeEntries[kLauncherSizeEntryCount];

extern LauncherChoices LauncherState;

// Clamps the custom size to 640..3840 by 480..2160 and a stray size index to the list.
void ClampLauncherChoices(LauncherChoices& choices);
// The size switch with its leading space: " -1920x1080", or " -<w>x<h>" for the custom entry.
std::string LauncherSizeSwitch(const LauncherChoices& choices);
// The switches the launcher hands over: " -win" when windowed, the size switch, " -nosync" when
// vertical sync is off, then the production's switches as they are.
std::string AssembleLauncherCommandLine(const LauncherChoices& choices, const std::string& productionSwitches);

// Writes the launcher's style into the current UI context.
void ApplyLauncherTheme();

// Runs the launcher; commandLine is replaced by the assembled switches whatever the outcome.
// Returns true when "START DEMO" was pressed; false when the window was closed or could not open.
bool RunLauncher(AppDescriptor& descriptor, std::string& commandLine, int32_t width, int32_t height);

// Test seam: called every launcher frame (from 0) after the back ends' new frame and before the
// UI's, so that it can feed synthetic input through ImGui::GetIO() or close the window.
using LauncherFrameHook = void (*)(int32_t frame, GLFWwindow* window);
void SetLauncherFrameHook(LauncherFrameHook hook);

// Screen rectangle of a launcher widget as drawn in the last frame (test seam for the hook above).
struct LauncherItemRect {
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
};
bool FindLauncherItem(const std::string& label, LauncherItemRect& rect);
