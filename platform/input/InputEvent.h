#pragma once
// One raw input happening, from the platform (SDL) or from the scripted source. Positions are in
// screen pixels with the origin at the lower left (y up), like viewport coordinates.
#include <cstdint>
#include <string>

#include "platform/input/KeyCode.h"
#include "platform/math/Vector2.h"

namespace vk {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct InputEvent {
  enum class Type : uint8_t {
    KeyDown,
    KeyUp,
    MouseButtonDown,  // button 0 left, 1 right, 2 middle
    MouseButtonUp,
    MouseMove,        // position = new position, delta = movement (also in relative / locked mode)
    MouseWheel,       // delta.y > 0 scrolls up / away
    TouchDown,
    TouchMove,
    TouchUp,
    TouchCancel,
    FocusLost,        // releases everything held
    TextInput,        // typed text (UTF-8 in `text`), after the keyboard layout and dead keys
    GamepadAxis,      // button = axis (GamepadAxis), delta.x = value (sticks -1..1 y up, triggers 0..1)
    GamepadButtonDown,  // button = GamepadButton
    GamepadButtonUp,
  };
  Type type = Type::KeyDown;
  KeyCode key = KeyCode::None;
  int button = 0;
  int fingerId = 0;
  Vector2 position;
  Vector2 delta;
  std::string text;
};

}  // namespace vk
