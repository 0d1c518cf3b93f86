// The loader bar: parses the loading list, counts the bytes that file reads report, and keeps the
// window responsive while the timeline loads (the main loop does not run then).
#include "loader/LoaderBar.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/DataArchive.h"
#include "core/LogConsole.h"

namespace {
int32_t totalBytes = 0;
int32_t loadedBytes = 0;
GLFWwindow* barWindow = nullptr;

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

bool Init(const std::string& path, GLFWwindow* window) {
  // The archive layer sits below the bar, so the bar registers to hear of every read.
  SetDataReadObserver(&Update);
  std::string list;
  GetDataArchive().ReadFileToString(path, list);
  if (list.empty() || !window) return false;
  totalBytes = SumLoadingList(list);
  loadedBytes = 0;
  barWindow = window;
  return true;
}

void Update(int32_t bytes) {
  if (!barWindow) return;
  loadedBytes += std::min(std::max(bytes, 0), totalBytes - loadedBytes);
  if (glfwWindowShouldClose(barWindow)) {
    LogPrintf(GetLog(), "Loading stopped: the window was closed.\n");
    // Nothing is torn down: the load is in the middle of a file read.
    std::_Exit(-1);
  }
  glfwPollEvents();
}

void SwitchOff() { barWindow = nullptr; }
bool IsArmed() { return barWindow != nullptr; }
int32_t TotalBytes() { return totalBytes; }
int32_t LoadedBytes() { return loadedBytes; }
float Fraction() {
  return totalBytes > 0 ? static_cast<float>(loadedBytes) / static_cast<float>(totalBytes) : 0.0f;
}

}  // namespace LoaderBar
