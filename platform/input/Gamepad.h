#pragma once
// Gamepad axes and buttons as the input layer names them (the standard controller layout: Xbox
// naming, positions as on the pad). Stick axes read -1..1 with y up (pushed forward is +1);
// triggers read 0..1. The triggers can also serve as buttons ("lefttrigger" / "righttrigger"),
// held while pulled more than halfway.
#include <string_view>

namespace vk {

enum class GamepadAxis : int { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count, None = -1 };

enum class GamepadButton : int {
  A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
  DPadUp, DPadDown, DPadLeft, DPadRight,
  LeftTrigger, RightTrigger,  // the triggers pulled past halfway
  Count,
  None = -1
};

constexpr int kGamepadAxes = static_cast<int>(GamepadAxis::Count);
constexpr int kGamepadButtons = static_cast<int>(GamepadButton::Count);
constexpr float kTriggerButtonThreshold = 0.5f;

// "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger" (case and spaces ignored).
GamepadAxis GamepadAxisFromName(std::string_view name);
// "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder",
// "rightshoulder", "dpup", "dpdown", "dpleft", "dpright", "lefttrigger", "righttrigger".
GamepadButton GamepadButtonFromName(std::string_view name);

}  // namespace vk
