// Standard gamepad state of the joystick slots, read through GLFW's gamepad API (its built-in
// mapping database decides which joysticks are gamepads). Tests inject the state instead.
#pragma once

#include <functional>

namespace platform {

constexpr int kGamepadSlotCount = 16;

// GLFW's standard gamepad layout.
enum GamepadButton : int {
  PadA = 0,
  PadB,
  PadX,
  PadY,
  PadLeftBumper,
  PadRightBumper,
  PadBack,
  PadStart,
  PadGuide,
  PadLeftThumb,
  PadRightThumb,
  PadDpadUp,
  PadDpadRight,
  PadDpadDown,
  PadDpadLeft,
  PadButtonCount,
};
enum GamepadAxis : int {
  PadLeftX = 0,
  PadLeftY,
  PadRightX,
  PadRightY,
  PadLeftTrigger,  // -1 released .. +1 pressed
  PadRightTrigger,
  PadAxisCount,
};

struct GamepadState {
  bool buttons[PadButtonCount] = {};
  float axes[PadAxisCount] = {0.0f, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f};
};

// True, with the state filled, when slot `slot` (0..15) holds a present joystick that has a
// gamepad mapping and delivers a state. False without GLFW or without such a pad.
bool ReadGamepad(int slot, GamepadState& state);

// Test seam: when set, answers every read instead of GLFW.
void SetGamepadOverride(std::function<bool(int slot, GamepadState& state)> read);

}  // namespace platform
