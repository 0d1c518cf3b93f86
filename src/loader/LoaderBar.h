// Loading progress: the byte counts of a loading list against the bytes that data reads report.
// Armed by Application::Run around the timeline load; every file read then advances it, polls the
// window's events and ends the process when the window has been closed.
#pragma once

#include <cstdint>
#include <string>

struct GLFWwindow;

namespace LoaderBar {
// Reads the loading list through the data archive (creating it when needed) and arms the bar on
// window. False, with the bar off, when the list is missing or empty, or there is no window.
bool Init(const std::string& path, GLFWwindow* window);
// Adds the bytes of one file read (clamped to what is left of the total), then polls events; when
// the window was asked to close by the previous poll, the process ends with exit code -1.
// Does nothing while the bar is off.
void Update(int32_t bytes);
// Switches the bar off after the load; the totals stay.
void SwitchOff();
bool IsArmed();

int32_t TotalBytes();
int32_t LoadedBytes();
// The fraction that the bar shows: loaded / total, 0 when the total is 0.
float Fraction();

// Sum of the second ';' field of every line (CR, LF or any run of them separate lines; lines of
// any length), clamped to 0..INT32_MAX. Lines with fewer than two ';' add nothing.
int32_t SumLoadingList(const std::string& text);
}  // namespace LoaderBar
