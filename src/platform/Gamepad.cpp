// Gamepad reads through GLFW, or through the injected state of tests.
#include "platform/Gamepad.h"

#include <GLFW/glfw3.h>

#include <utility>

namespace platform {

static_assert(PadA == GLFW_GAMEPAD_BUTTON_A && PadY == GLFW_GAMEPAD_BUTTON_Y && PadStart == GLFW_GAMEPAD_BUTTON_START &&
              PadRightThumb == GLFW_GAMEPAD_BUTTON_RIGHT_THUMB && PadDpadLeft == GLFW_GAMEPAD_BUTTON_DPAD_LEFT &&
              PadButtonCount == GLFW_GAMEPAD_BUTTON_LAST + 1);
static_assert(PadLeftX == GLFW_GAMEPAD_AXIS_LEFT_X && PadRightY == GLFW_GAMEPAD_AXIS_RIGHT_Y &&
              PadLeftTrigger == GLFW_GAMEPAD_AXIS_LEFT_TRIGGER && PadAxisCount == GLFW_GAMEPAD_AXIS_LAST + 1);
static_assert(kGamepadSlotCount == GLFW_JOYSTICK_LAST + 1);

namespace {
std::function<bool(int, GamepadState&)>& Override() {
  static std::function<bool(int, GamepadState&)> read;
  return read;
}
}  // namespace

void SetGamepadOverride(std::function<bool(int slot, GamepadState& state)> read) { Override() = std::move(read); }

bool ReadGamepad(int slot, GamepadState& state) {
  if (slot < 0 || slot >= kGamepadSlotCount) return false;
  if (Override()) return Override()(slot, state);
  // Without an initialised GLFW there is no joystick to ask (and asking would only raise errors).
  if (glfwGetTime() == 0.0) return false;
  if (glfwJoystickPresent(slot) != GLFW_TRUE || glfwJoystickIsGamepad(slot) != GLFW_TRUE) return false;
  GLFWgamepadstate raw;
  if (glfwGetGamepadState(slot, &raw) != GLFW_TRUE) return false;
  for (int i = 0; i < PadButtonCount; ++i) state.buttons[i] = raw.buttons[i] == GLFW_PRESS;
  for (int i = 0; i < PadAxisCount; ++i) state.axes[i] = raw.axes[i];
  return true;
}

}  // namespace platform
