/*
 * Keeps the device state that the input system reads each frame. BeginFrame clears what belongs to
 * one frame, then Apply folds in the events in order, setting both the lasting "held" state and
 * the one-frame edge flags. Touches live in a list and stay there for one more frame after they
 * end, so readers can see the end. Gamepad triggers arrive as axes and are turned into buttons
 * here.
 */
#include "platform/input/InputState.h"

#include <algorithm>
#include <cmath>

namespace vk {

void InputState::BeginFrame() {
  down.reset();
  up.reset();
  for (int i = 0; i < kMouseButtons; ++i) mouseDown[i] = mouseUp[i] = false;
  for (bool& d : padDown) d = false;
  mouseDelta = {};
  scroll = {};
  // Finished touches go before the pending ends are marked below; the other way round, a touch
  // marked Ended here would vanish unseen. A tap inside frame 1 reads Began in frame 1 and Ended
  // in frame 2, and is gone in frame 3.
  touches.erase(std::remove_if(touches.begin(), touches.end(),
                               [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }),
                touches.end());
  for (Touch& t : touches) {
    t.deltaPosition = {};
    bool ending = std::find(endNextFrame.begin(), endNextFrame.end(), t.fingerId) != endNextFrame.end();
    t.phase = ending ? TouchPhase::Ended : TouchPhase::Stationary;
  }
  endNextFrame.clear();
}

Touch* InputState::Find(int fingerId) {
  for (Touch& t : touches)
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

const Touch* InputState::FindTouch(int fingerId) const {
  for (const Touch& t : touches)
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

void InputState::ReleaseAll() {
  // The up flags are taken from the held state, so they must be set before it is cleared.
  for (size_t i = 0; i < held.size(); ++i)
    if (held[i]) up[i] = true;
  held.reset();
  for (int i = 0; i < kMouseButtons; ++i) {
    if (mouseHeld[i]) mouseUp[i] = true;
    mouseHeld[i] = false;
  }
  // The touches stay listed as Canceled until the next BeginFrame removes them.
  for (Touch& t : touches) t.phase = TouchPhase::Canceled;
  for (bool& h : padHeld) h = false;
  for (float& a : padAxes) a = 0;
}

// Out-of-range indices are ignored. The down flag is set on the change to held alone, so repeated
// reports of a pulled trigger do not count as new presses.
void InputState::SetPadButton(int index, bool held) {
  if (index < 0 || index >= kGamepadButtons) return;
  if (held && !padHeld[index]) padDown[index] = true;
  padHeld[index] = held;
}

void InputState::Apply(const InputEvent& e) {
  switch (e.type) {
    case InputEvent::Type::KeyDown:
      // Keyboard repeat sends more downs for a held key; the held test drops them. A release does
      // not clear the down flag, so a short tap shows both edges.
      if (Valid(e.key) && !held[Index(e.key)]) {
        held[Index(e.key)] = true;
        down[Index(e.key)] = true;
      }
      break;
    case InputEvent::Type::KeyUp:
      if (Valid(e.key) && held[Index(e.key)]) {
        held[Index(e.key)] = false;
        up[Index(e.key)] = true;
      }
      break;
    case InputEvent::Type::MouseButtonDown:
      if (e.button >= 0 && e.button < kMouseButtons && !mouseHeld[e.button]) {
        mouseHeld[e.button] = true;
        mouseDown[e.button] = true;
      }
      break;
    case InputEvent::Type::MouseButtonUp:
      if (e.button >= 0 && e.button < kMouseButtons && mouseHeld[e.button]) {
        mouseHeld[e.button] = false;
        mouseUp[e.button] = true;
      }
      break;
    case InputEvent::Type::MouseMove:
      mousePosition = e.position;
      // Movement is summed over the frame's events instead of taken from positions, since in
      // locked mode the position need not follow the movement.
      mouseDelta = mouseDelta + e.delta;
      break;
    case InputEvent::Type::MouseWheel:
      scroll = scroll + e.delta;
      break;
    case InputEvent::Type::TouchDown: {
      if (Touch* t = Find(e.fingerId)) {
        // A finger id reused before its end was seen: treat as a fresh touch.
        *t = Touch{e.fingerId, e.position, {}, e.position, TouchPhase::Began};
      } else {
        touches.push_back(Touch{e.fingerId, e.position, {}, e.position, TouchPhase::Began});
      }
      break;
    }
    case InputEvent::Type::TouchMove:
      if (Touch* t = Find(e.fingerId)) {
        // Several moves in one frame add up: from x 10 to 14 to 20 gives a delta of 10. A touch
        // that began this frame stays Began, so its start is not hidden by a move.
        t->deltaPosition = t->deltaPosition + (e.position - t->position);
        t->position = e.position;
        if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
      }
      break;
    case InputEvent::Type::TouchUp:
    case InputEvent::Type::TouchCancel:
      if (Touch* t = Find(e.fingerId)) {
        t->deltaPosition = t->deltaPosition + (e.position - t->position);
        t->position = e.position;
        TouchPhase end = e.type == InputEvent::Type::TouchUp ? TouchPhase::Ended : TouchPhase::Canceled;
        if (t->phase == TouchPhase::Began)
          endNextFrame.push_back(t->fingerId);  // let this frame see the touch begin
        else
          t->phase = end;
      }
      break;
    case InputEvent::Type::TextInput:
      break;
    case InputEvent::Type::FocusLost:
      ReleaseAll();
      break;
    case InputEvent::Type::GamepadAxis: {
      // The finite test comes before the clamp because clamping a NaN would let it through.
      if (e.button < 0 || e.button >= kGamepadAxes || !std::isfinite(e.delta.x)) break;
      const bool trigger = e.button == static_cast<int>(GamepadAxis::LeftTrigger) ||
                           e.button == static_cast<int>(GamepadAxis::RightTrigger);
      const float v = std::clamp(e.delta.x, trigger ? 0.0f : -1.0f, 1.0f);
      padAxes[e.button] = v;
      if (trigger) {
        const int b = e.button == static_cast<int>(GamepadAxis::LeftTrigger) ? static_cast<int>(GamepadButton::LeftTrigger)
                                                                            : static_cast<int>(GamepadButton::RightTrigger);
        // The comparison is strict: a trigger at exactly 0.5 is not pressed, one at 0.51 is.
        SetPadButton(b, v > kTriggerButtonThreshold);
      }
      break;
    }
    case InputEvent::Type::GamepadButtonDown:
    case InputEvent::Type::GamepadButtonUp:
      // The trigger "buttons" follow their axes only.
      if (e.button < static_cast<int>(GamepadButton::LeftTrigger))
        SetPadButton(e.button, e.type == InputEvent::Type::GamepadButtonDown);
      break;
  }
}

}  // namespace vk
