#pragma once
// Raw device state for one frame: keys and mouse buttons held / pressed / released this frame, the
// mouse position and movement, the scroll wheel and the touches. Fed with InputEvents between
// BeginFrame calls. A press and release inside one frame still reports "down" in that frame (and
// "up" too); a touch that begins and ends in one frame reports Began, then Ended the next frame.
#include <bitset>
#include <vector>

#include "platform/input/Gamepad.h"
#include "platform/input/InputEvent.h"

namespace vk {

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;  // movement this frame
  Vector2 startPosition;
  TouchPhase phase = TouchPhase::Began;
};

class InputState {
 public:
  static constexpr int kMouseButtons = 3;

  // Starts a new frame: clears the this-frame flags and movement, drops ended touches and marks
  // touches that did not move as stationary.
  void BeginFrame();
  void Apply(const InputEvent& e);

  bool Key(KeyCode k) const { return Valid(k) && held[Index(k)]; }
  bool KeyDown(KeyCode k) const { return Valid(k) && down[Index(k)]; }
  bool KeyUp(KeyCode k) const { return Valid(k) && up[Index(k)]; }
  bool AnyKey() const { return held.any() || down.any(); }
  bool AnyKeyDown() const { return down.any(); }

  bool MouseButton(int b) const { return b >= 0 && b < kMouseButtons && mouseHeld[b]; }
  bool MouseButtonDown(int b) const { return b >= 0 && b < kMouseButtons && mouseDown[b]; }
  bool MouseButtonUp(int b) const { return b >= 0 && b < kMouseButtons && mouseUp[b]; }
  Vector2 MousePosition() const { return mousePosition; }
  Vector2 MouseDelta() const { return mouseDelta; }
  Vector2 Scroll() const { return scroll; }

  // Gamepad: the last value each axis reported (of any pad), and its buttons; the triggers also
  // count as buttons while pulled past halfway.
  float PadAxis(GamepadAxis a) const { return ValidAxis(a) ? padAxes[static_cast<int>(a)] : 0.0f; }
  bool PadButton(GamepadButton b) const { return ValidPad(b) && padHeld[static_cast<int>(b)]; }
  bool PadButtonDown(GamepadButton b) const { return ValidPad(b) && padDown[static_cast<int>(b)]; }

  const std::vector<Touch>& Touches() const { return touches; }
  const Touch* FindTouch(int fingerId) const;

  // Releases everything (window focus lost): held keys and buttons report "up" this frame.
  void ReleaseAll();

 private:
  static bool Valid(KeyCode k) { return static_cast<int>(k) > 0 && static_cast<int>(k) < kKeyCodeLimit; }
  static size_t Index(KeyCode k) { return static_cast<size_t>(k); }
  Touch* Find(int fingerId);
  static bool ValidAxis(GamepadAxis a) { return static_cast<int>(a) >= 0 && static_cast<int>(a) < kGamepadAxes; }
  static bool ValidPad(GamepadButton b) { return static_cast<int>(b) >= 0 && static_cast<int>(b) < kGamepadButtons; }
  void SetPadButton(int index, bool held);

  std::bitset<kKeyCodeLimit> held, down, up;
  bool mouseHeld[kMouseButtons] = {}, mouseDown[kMouseButtons] = {}, mouseUp[kMouseButtons] = {};
  Vector2 mousePosition, mouseDelta, scroll;
  float padAxes[kGamepadAxes] = {};
  bool padHeld[kGamepadButtons] = {}, padDown[kGamepadButtons] = {};
  std::vector<Touch> touches;
  std::vector<int> endNextFrame;
};

}  // namespace vk
