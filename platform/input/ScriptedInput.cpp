/*
 * Lets code play the part of the input devices. Key, mouse, touch, text and gamepad calls queue
 * events that Drain hands over once per sample, while named buttons and axes are kept as state
 * that lasts until released or cleared. The held lists remember which keys, mouse buttons and
 * touches are down so that ReleaseAll can let go of them. Taps span two Drain calls, the press
 * going out with the first and the release with the second.
 */
#include "platform/input/ScriptedInput.h"

#include <algorithm>
#include <cmath>

namespace vk {

namespace {
// Erases every copy of x, not just the first; an absent value leaves the list as it was.
template <typename T>
void Remove(std::vector<T>& v, const T& x) {
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}
InputEvent Key(InputEvent::Type t, KeyCode k) {
  InputEvent e;
  e.type = t;
  e.key = k;
  return e;
}
}  // namespace

void ScriptedInput::PressKey(KeyCode key) {
  if (key == KeyCode::None) return;
  pending.push_back(Key(InputEvent::Type::KeyDown, key));
  // A repeated press queues another event but is listed once, so ReleaseAll sends a single KeyUp
  // for the key.
  if (std::find(heldKeys.begin(), heldKeys.end(), key) == heldKeys.end()) heldKeys.push_back(key);
}

void ScriptedInput::ReleaseKey(KeyCode key) {
  if (key == KeyCode::None) return;
  pending.push_back(Key(InputEvent::Type::KeyUp, key));
  Remove(heldKeys, key);
}

void ScriptedInput::TapKey(KeyCode key) {
  if (key == KeyCode::None) return;
  pending.push_back(Key(InputEvent::Type::KeyDown, key));
  // The release waits in nextFrame, so the down and the up never leave in the same Drain. A tapped
  // key is not entered in heldKeys, since its release is already scheduled.
  nextFrame.push_back(Key(InputEvent::Type::KeyUp, key));
}

// An unknown name becomes KeyCode::None, which the overload below ignores, so nothing is queued
// and the caller gets false.
bool ScriptedInput::PressKey(std::string_view name) {
  KeyCode k = KeyFromName(name);
  PressKey(k);
  return k != KeyCode::None;
}
bool ScriptedInput::ReleaseKey(std::string_view name) {
  KeyCode k = KeyFromName(name);
  ReleaseKey(k);
  return k != KeyCode::None;
}
bool ScriptedInput::TapKey(std::string_view name) {
  KeyCode k = KeyFromName(name);
  TapKey(k);
  return k != KeyCode::None;
}

void ScriptedInput::PressMouseButton(int button) {
  InputEvent e;
  e.type = InputEvent::Type::MouseButtonDown;
  e.button = button;
  e.position = mouse;
  pending.push_back(e);
  heldMouse.push_back(button);
}

void ScriptedInput::ReleaseMouseButton(int button) {
  InputEvent e;
  e.type = InputEvent::Type::MouseButtonUp;
  e.button = button;
  e.position = mouse;
  pending.push_back(e);
  Remove(heldMouse, button);
}

void ScriptedInput::MoveMouse(Vector2 delta) {
  // The position accumulates, so a single NaN or infinity would spoil every later one.
  if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
  mouse = mouse + delta;
  InputEvent e;
  e.type = InputEvent::Type::MouseMove;
  e.position = mouse;
  e.delta = delta;
  pending.push_back(e);
}

// Expressed as a move so that the event carries a delta too: going from (100, 50) to (130, 40)
// queues a delta of (30, -10).
void ScriptedInput::SetMousePosition(Vector2 position) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
  MoveMouse(position - mouse);
}

void ScriptedInput::Scroll(float amount) {
  if (!std::isfinite(amount)) return;
  InputEvent e;
  e.type = InputEvent::Type::MouseWheel;
  e.delta = {0, amount};
  pending.push_back(e);
}

void ScriptedInput::TouchBegin(int fingerId, Vector2 position) {
  InputEvent e;
  e.type = InputEvent::Type::TouchDown;
  e.fingerId = fingerId;
  e.position = position;
  pending.push_back(e);
  if (std::find(heldTouches.begin(), heldTouches.end(), fingerId) == heldTouches.end()) heldTouches.push_back(fingerId);
}

void ScriptedInput::TouchMove(int fingerId, Vector2 position) {
  InputEvent e;
  e.type = InputEvent::Type::TouchMove;
  e.fingerId = fingerId;
  e.position = position;
  pending.push_back(e);
}

void ScriptedInput::TouchEnd(int fingerId, Vector2 position) {
  InputEvent e;
  e.type = InputEvent::Type::TouchUp;
  e.fingerId = fingerId;
  e.position = position;
  pending.push_back(e);
  Remove(heldTouches, fingerId);
}

// Carries no position, unlike TouchEnd.
void ScriptedInput::TouchCancel(int fingerId) {
  InputEvent e;
  e.type = InputEvent::Type::TouchCancel;
  e.fingerId = fingerId;
  pending.push_back(e);
  Remove(heldTouches, fingerId);
}

void ScriptedInput::TypeText(const std::string& text) {
  if (text.empty()) return;
  InputEvent e;
  e.type = InputEvent::Type::TextInput;
  e.text = text;
  pending.push_back(e);
}

// One FocusLost event is queued in place of separate releases, and the held lists are emptied so
// that a later ReleaseAll does not release those inputs again. Named buttons and axes stay set.
void ScriptedInput::LoseFocus() {
  InputEvent e;
  e.type = InputEvent::Type::FocusLost;
  pending.push_back(e);
  heldKeys.clear();
  heldMouse.clear();
  heldTouches.clear();
}

void ScriptedInput::PressButton(const std::string& name) { buttons[name] = true; }
void ScriptedInput::ReleaseButton(const std::string& name) { buttons.erase(name); }
void ScriptedInput::TapButton(const std::string& name) {
  buttons[name] = true;
  // The name moves to releaseButtonsNow in the next Drain and is erased in the one after, so the
  // button reads as held for one full sample.
  releaseButtonsNext.push_back(name);
}

void ScriptedInput::SetAxis(const std::string& name, float value) {
  // Checked first because clamp would let NaN through. A value that is not finite removes the
  // axis, as ClearAxis does; 5000 is stored as 1000.
  if (!std::isfinite(value)) {
    axes.erase(name);
    return;
  }
  axes[name] = std::clamp(value, -1000.0f, 1000.0f);
}
void ScriptedInput::ClearAxis(const std::string& name) { axes.erase(name); }

void ScriptedInput::ReleaseAll() {
  // The loops run over copies because each release call erases from the list being walked. The
  // releases are queued until the next Drain, whereas buttons and axes drop at once.
  for (KeyCode k : std::vector<KeyCode>(heldKeys)) ReleaseKey(k);
  for (int b : std::vector<int>(heldMouse)) ReleaseMouseButton(b);
  for (int t : std::vector<int>(heldTouches)) TouchCancel(t);
  buttons.clear();
  axes.clear();
  releaseButtonsNext.clear();
}

// The axis number travels in `button` and its value in delta.x. Gamepad input is not entered in a
// held list, so ReleaseAll leaves it alone.
void ScriptedInput::SetGamepadAxis(GamepadAxis axis, float value) {
  InputEvent e;
  e.type = InputEvent::Type::GamepadAxis;
  e.button = static_cast<int>(axis);
  e.delta = {value, 0};
  pending.push_back(e);
}

void ScriptedInput::PressGamepadButton(GamepadButton button) {
  InputEvent e;
  e.type = InputEvent::Type::GamepadButtonDown;
  e.button = static_cast<int>(button);
  pending.push_back(e);
}

void ScriptedInput::ReleaseGamepadButton(GamepadButton button) {
  InputEvent e;
  e.type = InputEvent::Type::GamepadButtonUp;
  e.button = static_cast<int>(button);
  pending.push_back(e);
}

// Appends to `out` without clearing it.
void ScriptedInput::Drain(std::vector<InputEvent>& out) {
  // Taps pressed in the previous sample release now, before this sample's own events.
  for (const std::string& name : releaseButtonsNow) buttons.erase(name);
  releaseButtonsNow.swap(releaseButtonsNext);
  releaseButtonsNext.clear();
  out.insert(out.end(), pending.begin(), pending.end());
  // The swap makes the delayed key releases the start of the next batch, ahead of anything queued
  // later. It also leaves the events just copied in nextFrame, so the clear is needed to keep them
  // from going out again.
  pending.swap(nextFrame);
  nextFrame.clear();
}

// Uses find, so asking about an unknown name gives false and adds no entry.
bool ScriptedInput::ButtonHeld(std::string_view name) const {
  auto it = buttons.find(name);
  return it != buttons.end() && it->second;
}

}  // namespace vk
