/*
 * Turns a claimed touch into axis and button values. Track recomputes the value from the touch, or
 * resets the control when the touch is missing, ended or cancelled; Publish then writes nothing
 * without a finger, so a lifted finger stops contributing in that same frame.
 */
#include "platform/input/OnScreenControls.h"

#include <algorithm>
#include <cmath>

#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"

namespace vk {

// Edges count as inside. The default rect on a 1280x720 screen covers x 0 to 320 and y 0 to 180.
bool OnScreenControl::Contains(Vector2 p, int w, int h) const {
  float x0 = rect.x * w, y0 = rect.y * h;
  float x1 = (rect.x + rect.z) * w, y1 = (rect.y + rect.w) * h;
  return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

void OnScreenControl::Claim(const Touch& touch, int, int) { fingerId = touch.fingerId; }

void OnScreenStick::Claim(const Touch& touch, int w, int h) {
  OnScreenControl::Claim(touch, w, h);
  origin = floating ? touch.position : Vector2{(rect.x + rect.z * 0.5f) * w, (rect.y + rect.w * 0.5f) * h};
  value = {};
}

void OnScreenStick::Track(const Touch* touch, int w, int h) {
  if (!touch || touch->phase == TouchPhase::Ended || touch->phase == TouchPhase::Canceled) {
    Reset();
    return;
  }
  // At 1280x720 the default radius is 72 pixels, so a finger 36 pixels right reads 0.5. The floor
  // of one pixel prevents division by zero.
  float r = std::max(1.0f, radius * static_cast<float>(std::min(w, h)));
  Vector2 d = (touch->position - origin) * (1.0f / r);
  float len = std::sqrt(d.x * d.x + d.y * d.y);
  value = len > 1 ? d * (1.0f / len) : d;
}

void OnScreenStick::Publish(InputSystem& input) {
  if (!HasFinger()) return;
  input.SetControlAxis(horizontalAxis, value.x);
  input.SetControlAxis(verticalAxis, value.y);
}

void OnScreenTouchPad::Track(const Touch* touch, int, int) {
  if (!touch || touch->phase == TouchPhase::Ended || touch->phase == TouchPhase::Canceled) {
    Reset();
    return;
  }
  // Not clamped: 20 pixels at 0.1 gives 2.
  value = touch->deltaPosition * sensitivity;
}

void OnScreenTouchPad::Publish(InputSystem& input) {
  if (!HasFinger()) return;
  input.SetControlAxis(horizontalAxis, value.x);
  input.SetControlAxis(verticalAxis, value.y);
  input.SetControlButton(button);
}

void OnScreenButton::Track(const Touch* touch, int, int) {
  if (!touch || touch->phase == TouchPhase::Ended || touch->phase == TouchPhase::Canceled) Reset();
}

void OnScreenButton::Publish(InputSystem& input) {
  if (HasFinger()) input.SetControlButton(button);
}

}  // namespace vk
