/*
 * Drains SDL's queue on each Poll and appends translated InputEvents, in arrival order, to the
 * caller's list. A raw event goes to the listeners first, then through a switch that drops,
 * converts or records it. Two tables last from one Poll to the next: touches now down, with their
 * small ids, and open pads, with their last axis and button values. The pad values exist so that
 * an unplugged pad can be released with ordinary events.
 */
#include "platform/input/SdlInputSource.h"

#include <SDL.h>

#include <algorithm>

namespace vk {

// Scancodes name physical key positions, so the result does not depend on the keyboard layout. The
// range checks rely on both enumerations running in the same order: SDL_SCANCODE_C is two past
// SDL_SCANCODE_A and gives 'a' + 2, which is 'c'. SDL puts 0 after 9, so both zeros are handled in
// the switch.
KeyCode KeyFromSdlScancode(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<KeyCode>('a' + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<KeyCode>('1' + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sc - SDL_SCANCODE_F1));
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad0) + 1 + (sc - SDL_SCANCODE_KP_1));
  switch (sc) {
    case SDL_SCANCODE_0: return KeyCode::Alpha0;
    case SDL_SCANCODE_RETURN: return KeyCode::Return;
    case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
    case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
    case SDL_SCANCODE_TAB: return KeyCode::Tab;
    case SDL_SCANCODE_SPACE: return KeyCode::Space;
    case SDL_SCANCODE_MINUS: return KeyCode::Minus;
    case SDL_SCANCODE_EQUALS: return KeyCode::Equals;
    case SDL_SCANCODE_LEFTBRACKET: return KeyCode::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::RightBracket;
    case SDL_SCANCODE_BACKSLASH: return KeyCode::Backslash;
    case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return KeyCode::Quote;
    case SDL_SCANCODE_GRAVE: return KeyCode::BackQuote;
    case SDL_SCANCODE_COMMA: return KeyCode::Comma;
    case SDL_SCANCODE_PERIOD: return KeyCode::Period;
    case SDL_SCANCODE_SLASH: return KeyCode::Slash;
    case SDL_SCANCODE_CAPSLOCK: return KeyCode::CapsLock;
    case SDL_SCANCODE_INSERT: return KeyCode::Insert;
    case SDL_SCANCODE_HOME: return KeyCode::Home;
    case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
    case SDL_SCANCODE_DELETE: return KeyCode::Delete;
    case SDL_SCANCODE_END: return KeyCode::End;
    case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
    case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
    case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
    case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
    case SDL_SCANCODE_UP: return KeyCode::UpArrow;
    case SDL_SCANCODE_KP_DIVIDE: return KeyCode::KeypadDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return KeyCode::KeypadMultiply;
    case SDL_SCANCODE_KP_MINUS: return KeyCode::KeypadMinus;
    case SDL_SCANCODE_KP_PLUS: return KeyCode::KeypadPlus;
    case SDL_SCANCODE_KP_ENTER: return KeyCode::KeypadEnter;
    case SDL_SCANCODE_KP_0: return KeyCode::Keypad0;
    case SDL_SCANCODE_KP_PERIOD: return KeyCode::KeypadPeriod;
    case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
    case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
    case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
    case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
    case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
    case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
    default: return KeyCode::None;
  }
}

namespace {
// SDL numbers the middle button 2 and the right one 3; here right is 1 and middle is 2. Other
// buttons give -1, which Poll drops.
int MouseButtonIndex(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}
}  // namespace

// A failed start of the controller subsystem is not fatal: padSubsystem stays false, and the
// destructor then does not quit a subsystem that was never started.
SdlInputSource::SdlInputSource(SDL_Window* window) : window(window) {
  // Pads already plugged in arrive as "device added" events at the first poll.
  padSubsystem = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

SdlInputSource::~SdlInputSource() {
  for (auto& [id, pad] : pads) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad.controller));
  pads.clear();
  if (padSubsystem) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// A device index can shift as pads come and go, so the pad is stored under its instance id, which
// stays the same while it is connected. An id already in the table is skipped, so a repeated
// report does not open it twice.
void SdlInputSource::OpenPad(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (id < 0 || pads.count(id)) return;
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (!c) return;
  pads[id].controller = c;
}

// Appends an up event for each button still held and a zero for each axis off rest. With button 0
// held and axis 1 at 0.5, two events come out: up for button 0, then axis 1 at 0.
void SdlInputSource::ClosePad(int32_t instanceId, std::vector<InputEvent>& out) {
  auto it = pads.find(instanceId);
  if (it == pads.end()) return;
  Pad& pad = it->second;
  for (int b = 0; b < 15; ++b)
    if (pad.held[b]) {
      InputEvent e;
      e.type = InputEvent::Type::GamepadButtonUp;
      e.button = b;
      out.push_back(e);
    }
  for (int a = 0; a < 6; ++a)
    if (pad.axes[a] != 0) {
      InputEvent e;
      e.type = InputEvent::Type::GamepadAxis;
      e.button = a;
      e.delta = {0, 0};
      out.push_back(e);
    }
  // Close before erase: the controller pointer lives in the map entry, and pad refers to that
  // entry.
  SDL_GameControllerClose(static_cast<SDL_GameController*>(pad.controller));
  pads.erase(it);
}

void SdlInputSource::WindowSize(int& w, int& h) const {
  w = h = 0;
  if (window) SDL_GetWindowSize(window, &w, &h);
}

// Returns -1 for an unknown finger unless create is set. With ids 0 and 1 down, lifting 0 frees
// it; the next finger gets 0 while the other keeps 1.
int SdlInputSource::FingerIndex(int64_t touchId, int64_t fingerId, bool create) {
  auto key = std::make_pair(touchId, fingerId);
  auto it = fingers.find(key);
  if (it != fingers.end()) return it->second;
  if (!create) return -1;
  // Reuse the lowest free id so ids stay small (0 for the first finger down).
  int id = 0;
  while (std::any_of(fingers.begin(), fingers.end(), [&](auto& f) { return f.second == id; })) ++id;
  fingers[key] = id;
  return id;
}

void SdlInputSource::Poll(std::vector<InputEvent>& out) {
  int w = 0, h = 0;
  WindowSize(w, h);
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    // Listeners run before any filtering, so they also see key repeats and the synthesised events
    // dropped below. The vector is walked directly, so a listener must not add or remove listeners
    // from inside its call.
    for (auto& [token, l] : listeners) l(ev);
    InputEvent e;
    switch (ev.type) {
      case SDL_QUIT:
        quit = true;
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          e.type = InputEvent::Type::FocusLost;
          out.push_back(e);
        } else if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
          quit = true;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (ev.key.repeat) break;
        e.key = KeyFromSdlScancode(ev.key.keysym.scancode);
        if (e.key == KeyCode::None) break;
        e.type = ev.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
        out.push_back(e);
        break;
      case SDL_TEXTINPUT:
        e.type = InputEvent::Type::TextInput;
        e.text = ev.text.text;
        out.push_back(e);
        break;
      case SDL_MOUSEMOTION:
        if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
        e.type = InputEvent::Type::MouseMove;
        // SDL's y runs down from the top, so it is flipped against the window height: with h =
        // 600, y = 100 becomes 500. The delta only changes sign.
        e.position = {static_cast<float>(ev.motion.x), static_cast<float>(h - ev.motion.y)};
        e.delta = {static_cast<float>(ev.motion.xrel), static_cast<float>(-ev.motion.yrel)};
        out.push_back(e);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (ev.button.which == SDL_TOUCH_MOUSEID) break;
        e.button = MouseButtonIndex(ev.button.button);
        if (e.button < 0) break;
        e.type = ev.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::MouseButtonDown : InputEvent::Type::MouseButtonUp;
        e.position = {static_cast<float>(ev.button.x), static_cast<float>(h - ev.button.y)};
        out.push_back(e);
        break;
      case SDL_MOUSEWHEEL:
        if (ev.wheel.which == SDL_TOUCH_MOUSEID) break;
        e.type = InputEvent::Type::MouseWheel;
        e.delta = {static_cast<float>(ev.wheel.x), static_cast<float>(ev.wheel.y)};
        out.push_back(e);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        bool down = ev.type == SDL_FINGERDOWN;
        int id = FingerIndex(ev.tfinger.touchId, ev.tfinger.fingerId, down);
        if (id < 0) break;
        e.fingerId = id;
        // SDL gives touch positions as fractions of the window: x 0.5 and y 0.25 in an 800 by 600
        // window become 400 and 450.
        e.position = {ev.tfinger.x * w, (1.0f - ev.tfinger.y) * h};
        e.type = down ? InputEvent::Type::TouchDown
                      : (ev.type == SDL_FINGERUP ? InputEvent::Type::TouchUp : InputEvent::Type::TouchMove);
        if (ev.type == SDL_FINGERUP) fingers.erase({ev.tfinger.touchId, ev.tfinger.fingerId});
        out.push_back(e);
        break;
      }
      // For an added device, "which" is a device index; in the controller cases below it is the
      // instance id that keys the pads table.
      case SDL_CONTROLLERDEVICEADDED:
        OpenPad(ev.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        ClosePad(ev.cdevice.which, out);
        break;
      case SDL_CONTROLLERAXISMOTION: {
        auto it = pads.find(ev.caxis.which);
        // The limit matches the size of Pad's axes array, as 15 does for its held array in the
        // button case.
        if (it == pads.end() || ev.caxis.axis >= 6) break;
        // SDL's sticks read y down; ours read y up (pushed forward is +1).
        float v = std::clamp(static_cast<float>(ev.caxis.value) / 32767.0f, -1.0f, 1.0f);
        // The raw range is -32768 to 32767, so the clamp above trims the lowest value, which would
        // otherwise fall just below -1.
        if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY || ev.caxis.axis == SDL_CONTROLLER_AXIS_RIGHTY) v = -v;
        it->second.axes[ev.caxis.axis] = v;
        e.type = InputEvent::Type::GamepadAxis;
        e.button = ev.caxis.axis;
        e.delta = {v, 0};
        out.push_back(e);
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        auto it = pads.find(ev.cbutton.which);
        if (it == pads.end() || ev.cbutton.button >= 15) break;
        const bool down = ev.type == SDL_CONTROLLERBUTTONDOWN;
        it->second.held[ev.cbutton.button] = down;
        e.type = down ? InputEvent::Type::GamepadButtonDown : InputEvent::Type::GamepadButtonUp;
        e.button = ev.cbutton.button;
        out.push_back(e);
        break;
      }
      default:
        break;
    }
  }
}

// Relative mode hides the cursor and keeps motion deltas coming even where the cursor would have
// stopped at an edge.
void SdlInputSource::SetCursorLocked(bool locked) { SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE); }

void SdlInputSource::SetCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

// Tokens count up from 1 and are not reused, so removing an old token cannot hit a newer listener.
int SdlInputSource::AddRawListener(RawListener listener) {
  listeners.emplace_back(nextToken, std::move(listener));
  return nextToken++;
}

void SdlInputSource::RemoveRawListener(int token) {
  listeners.erase(std::remove_if(listeners.begin(), listeners.end(), [&](auto& l) { return l.first == token; }),
                  listeners.end());
}

}  // namespace vk
