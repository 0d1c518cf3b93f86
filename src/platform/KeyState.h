// Asynchronous key state over the main window: a key reads as down when it is held now or was
// pressed since the previous query (GLFW sticky keys). Keys are GLFW key codes.
#pragma once

#include <functional>

struct GLFWwindow;

namespace platform {

// The window whose keys are read; enables sticky keys on it. Null stops all key reports.
void SetKeyWindow(GLFWwindow* window);
bool IsKeyReported(int glfwKey);

// Test seam: when set, answers every key query instead of the window.
void SetKeyStateOverride(std::function<bool(int glfwKey)> query);

}  // namespace platform
