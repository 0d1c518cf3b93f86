// Loading progress: the byte counts of a loading list against the bytes that file reads report.
#pragma once

#include <cstdint>
#include <string>

struct GLFWwindow;

namespace LoaderBar {
// Reads the loading list and arms the bar; false (bar off) when the list is missing or empty.
bool Init(const std::string& path);
// Adds the bytes of one file read; does nothing while the bar is off.
void Update(int32_t bytes);
// Switches the bar off after the load.
void SwitchOff();
bool IsArmed();
}  // namespace LoaderBar
