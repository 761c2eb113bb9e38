#pragma once
// The player's look sensitivity preferences, one for the mouse (and gamepad) and one for touch:
// multipliers of the look input, stored in the preference store under "look_sensitivity_mouse" and
// "look_sensitivity_touch" (float, default 1, kept within 0.1..10; a missing, unreadable or
// non-finite value reads as 1).
#include <string_view>

namespace vk {

class LookSensitivity {
 public:
  LookSensitivity() = delete;
  static constexpr std::string_view kMouseKey = "look_sensitivity_mouse";
  static constexpr std::string_view kTouchKey = "look_sensitivity_touch";
  static constexpr float kMin = 0.1f, kMax = 10.0f;

  static float Mouse();
  static float Touch();
  // Store the value clamped into range; false (nothing stored) for a non-finite value or when the
  // store refuses the write.
  static bool SetMouse(float value);
  static bool SetTouch(float value);
  // The value as it would be stored.
  static float Sanitize(float value);
};

}  // namespace vk
