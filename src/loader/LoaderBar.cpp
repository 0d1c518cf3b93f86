// Loader bar. Loading lists are read through the data archive, which is not mounted yet, so the
// bar never arms.
#include "loader/LoaderBar.h"

namespace {
GLFWwindow* barWindow = nullptr;
}

namespace LoaderBar {
bool Init(const std::string& /*path*/) {
  barWindow = nullptr;
  return false;
}
void Update(int32_t /*bytes*/) {}
void SwitchOff() { barWindow = nullptr; }
bool IsArmed() { return barWindow != nullptr; }
}  // namespace LoaderBar
