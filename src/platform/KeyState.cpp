// Key state through GLFW's sticky keys, with an override for tests.
#include "platform/KeyState.h"

#include <GLFW/glfw3.h>

namespace platform {

namespace {
GLFWwindow* keyWindow = nullptr;
std::function<bool(int)>& Override() {
  static std::function<bool(int)> query;
  return query;
}
}  // namespace

void SetKeyWindow(GLFWwindow* window) {
  keyWindow = window;
  if (window) glfwSetInputMode(window, GLFW_STICKY_KEYS, GLFW_TRUE);
}

bool IsKeyReported(int glfwKey) {
  if (Override()) return Override()(glfwKey);
  if (!keyWindow) return false;
  return glfwGetKey(keyWindow, glfwKey) == GLFW_PRESS;
}

void SetKeyStateOverride(std::function<bool(int)> query) { Override() = std::move(query); }

}  // namespace platform
