#pragma once
// Input driven by a program instead of devices: the automation console and tests press keys, move
// the mouse, touch the screen and set named axes and buttons through it. What it queues reaches the
// game at the next input sample, exactly like device events; named buttons and axes set here hold
// until released or cleared.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/Gamepad.h"
#include "platform/input/InputEvent.h"

namespace vk {

class ScriptedInput {
 public:
  // Keys by code or name. The named forms return false (and change nothing) for an unknown name.
  void PressKey(KeyCode key);
  void ReleaseKey(KeyCode key);
  // Down in the next sampled frame, up in the one after.
  void TapKey(KeyCode key);
  bool PressKey(std::string_view name);
  bool ReleaseKey(std::string_view name);
  bool TapKey(std::string_view name);

  void PressMouseButton(int button);
  void ReleaseMouseButton(int button);
  // Adds movement (pixels; y up) at the current position.
  void MoveMouse(Vector2 delta);
  void SetMousePosition(Vector2 position);
  void Scroll(float amount);

  void TouchBegin(int fingerId, Vector2 position);
  void TouchMove(int fingerId, Vector2 position);
  void TouchEnd(int fingerId, Vector2 position);
  void TouchCancel(int fingerId);

  // Text typed on the keyboard (UTF-8), as the focused text field receives it.
  void TypeText(const std::string& text);
  // A gamepad (as if one were plugged in): axis values as the input layer reads them (sticks
  // -1..1 y up, triggers 0..1), buttons held until released.
  void SetGamepadAxis(GamepadAxis axis, float value);
  void PressGamepadButton(GamepadButton button);
  void ReleaseGamepadButton(GamepadButton button);

  // The window loses focus: everything held by any device is released.
  void LoseFocus();

  // Named buttons and axes, on top of whatever devices and on-screen controls give.
  void PressButton(const std::string& name);
  void ReleaseButton(const std::string& name);
  void TapButton(const std::string& name);
  // Values are clamped to [-1000, 1000]; non-finite values clear the axis.
  void SetAxis(const std::string& name, float value);
  void ClearAxis(const std::string& name);

  // Releases every key, button and touch this source holds and clears its axes.
  void ReleaseAll();

  // ---- read by the input system ----
  // Moves the queued events into `out`; taps queued earlier release now.
  void Drain(std::vector<InputEvent>& out);
  const std::map<std::string, float, std::less<>>& Axes() const { return axes; }
  bool ButtonHeld(std::string_view name) const;
  const std::map<std::string, bool, std::less<>>& Buttons() const { return buttons; }

 private:
  std::vector<InputEvent> pending;
  std::vector<InputEvent> nextFrame;
  std::vector<std::string> releaseButtonsNext;
  std::vector<std::string> releaseButtonsNow;
  std::map<std::string, float, std::less<>> axes;
  std::map<std::string, bool, std::less<>> buttons;
  std::vector<KeyCode> heldKeys;
  std::vector<int> heldMouse;
  std::vector<int> heldTouches;
  Vector2 mouse;
};

}  // namespace vk
