/*
 * Once per frame SampleInput collects events from the SDL source and then the scripted source,
 * applies them to the raw state, and derives axis values, on-screen controls and named buttons, in
 * that order. Buttons come last because they also read what the controls have published. The Get
 * functions combine the stored results by name: the strongest axis value wins, and a button is
 * held if one of its sources holds it. ApplyCommand feeds the scripted source from JSON. Presses
 * that began over the interface are remembered, so they do not act on the game as well.
 */
#include "platform/input/InputSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/input/OnScreenControls.h"
#include "platform/input/SdlInputSource.h"
#include "platform/log/Log.h"
#include "platform/math/Scalar.h"

namespace vk {

namespace {
// Picks the value further from zero and keeps its sign: 0.5 and -0.8 give -0.8. On a tie the first
// one stays, so 1 and -1 give 1.
float Stronger(float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; }
}  // namespace

InputSystem::InputSystem() { SetMap(InputMap::Defaults()); }
// Defined here because deleting the SDL source needs its full type, which this file includes.
InputSystem::~InputSystem() = default;

// A null window drops the SDL source. The cursor setters just store their flags while no source is
// attached, so the stored values are handed over here.
void InputSystem::AttachSdl(SDL_Window* window) {
  sdl = window ? std::make_unique<SdlInputSource>(window) : nullptr;
  if (sdl) {
    int w = 0, h = 0;
    sdl->WindowSize(w, h);
    SetScreenSize(w, h);
    sdl->SetCursorLocked(cursorLocked);
    sdl->SetCursorVisible(cursorVisible && !cursorLocked);
  }
}

bool InputSystem::QuitRequested() const { return sdl && sdl->QuitRequested(); }

// axisValues runs parallel to map.axes by index, so both must change together. Key axes start
// again from rest.
void InputSystem::SetMap(InputMap m) {
  map = std::move(m);
  axisValues.assign(map.axes.size(), 0.0f);
}

bool InputSystem::LoadMap(const std::string& path, std::string* error) {
  // Loads into a local map, so a failed load keeps the current bindings and axis values.
  InputMap m;
  if (!m.LoadFile(path, error)) return false;
  SetMap(std::move(m));
  return true;
}

// A zero or negative size is ignored and the last usable one kept, since touch fractions and
// on-screen controls are worked out from it.
void InputSystem::SetScreenSize(int width, int height) {
  if (width > 0 && height > 0) {
    screenW = width;
    screenH = height;
  }
}

// The wish for a visible cursor is kept apart from the lock: locking hides the cursor, and
// unlocking brings it back if it was visible before.
void InputSystem::SetCursorLocked(bool locked) {
  cursorLocked = locked;
  if (sdl) {
    sdl->SetCursorLocked(locked);
    sdl->SetCursorVisible(cursorVisible && !locked);
  }
}

void InputSystem::SetCursorVisible(bool visible) {
  cursorVisible = visible;
  if (sdl) sdl->SetCursorVisible(visible && !cursorLocked);
}

// Several controls may publish the same axis in one frame; 0.3 followed by -0.7 leaves -0.7.
// Values that are not finite are dropped before they can spoil the comparison.
void InputSystem::SetControlAxis(const std::string& name, float value) {
  if (name.empty() || !std::isfinite(value)) return;
  auto it = controlAxes.find(name);
  if (it == controlAxes.end()) controlAxes.emplace(name, value);
  else it->second = Stronger(it->second, value);
}

void InputSystem::SetControlButton(const std::string& name) {
  if (!name.empty()) controlButtons[name] = true;
}

void InputSystem::SampleInput(World& world) {
  // Has to come before the events are applied, or it would wipe this frame's presses and movement.
  state.BeginFrame();
  events.clear();
  if (sdl) {
    int w = 0, h = 0;
    sdl->WindowSize(w, h);
    SetScreenSize(w, h);
    sdl->Poll(events);
  }
  // Scripted events follow the SDL ones, so a scripted mouse position wins over a real one from
  // the same frame.
  scripted.Drain(events);
  // The interface is asked at the moment of the press, with -1 for the mouse and the finger id for
  // a touch. Later movement does not change the answer: a drag begun on the interface stays there,
  // and one begun outside stays with the game.
  for (const InputEvent& e : events) {
    state.Apply(e);
    if (!pointerBlocker) continue;
    if (e.type == InputEvent::Type::MouseButtonDown && e.button >= 0 && e.button < InputState::kMouseButtons)
      uiMouse[e.button] = pointerBlocker(-1, e.position);
    else if (e.type == InputEvent::Type::TouchDown && pointerBlocker(e.fingerId, e.position))
      uiFingers.insert(e.fingerId);
  }
  // A frame time that is not finite or not positive counts as 0, and a long stall counts as at
  // most one second, so a 5 s hitch moves the axes as if 1 s had passed.
  float dt = world.Time().unscaledDeltaTime;
  UpdateAxes(std::isfinite(dt) && dt > 0 ? std::min(dt, 1.0f) : 0.0f);
  if (onScreenControls) {
    // Must run before UpdateButtons, which reads the control buttons published here.
    UpdateControls(world);
  } else {
    controlAxes.clear();
    controlButtons.clear();
    controls.clear();
  }
  UpdateButtons();
  // A press over the interface lasts until its button is up; a finger until it lifts.
  for (int b = 0; b < InputState::kMouseButtons; ++b)
    if (uiMouse[b] && !state.MouseButton(b) && !state.MouseButtonDown(b)) uiMouse[b] = false;
  // An ended touch is still listed during its last frame, so its mark lasts through that frame and
  // goes in the next.
  for (auto it = uiFingers.begin(); it != uiFingers.end();)
    it = state.FindTouch(*it) ? std::next(it) : uiFingers.erase(it);
}

// Advances the stored value of each axis binding. Dead zones for keys and mouse, and inversion for
// all sources, are left to the Get functions.
void InputSystem::UpdateAxes(float dt) {
  // While a button pressed over the interface is down, mouse movement reads 0 for the game, so
  // dragging a slider does not also move a mouse axis. The wheel is not affected.
  bool uiDrag = std::any_of(std::begin(uiMouse), std::end(uiMouse), [](bool b) { return b; });
  for (size_t i = 0; i < map.axes.size(); ++i) {
    const AxisBinding& a = map.axes[i];
    float& v = axisValues[i];
    switch (a.source) {
      case AxisBinding::Source::Keys: {
        bool pos = state.Key(a.positive) || state.Key(a.altPositive);
        bool neg = state.Key(a.negative) || state.Key(a.altNegative);
        // Opposite keys held together cancel to 0, and the value then falls back at the gravity
        // rate.
        float target = (pos ? 1.0f : 0.0f) - (neg ? 1.0f : 0.0f);
        if (target != 0) {
          // With v at 0.6, target -1, sensitivity 3 and a step of 0.1 s, snapping starts from 0
          // and reaches -0.3; without it the value would only have come down to 0.3.
          if (a.snap && v * target < 0) v = 0;
          v = math::MoveTowards(v, target, a.sensitivity * dt);
        } else {
          v = math::MoveTowards(v, 0, a.gravity * dt);
        }
        break;
      }
      case AxisBinding::Source::MouseX: v = uiDrag ? 0.0f : state.MouseDelta().x * a.sensitivity; break;
      case AxisBinding::Source::MouseY: v = uiDrag ? 0.0f : state.MouseDelta().y * a.sensitivity; break;
      case AxisBinding::Source::MouseWheel: v = state.Scroll().y * a.sensitivity; break;
      case AxisBinding::Source::Gamepad: {
        const float stick = state.PadAxis(a.padAxis);
        // The dead zone looks at the raw stick, before scaling. With sensitivity 12, perSecond and
        // a 0.02 s frame, a stick at 0.5 gives 0.12, which a test after scaling at 0.15 would have
        // thrown away. Beyond the dead zone the stick value is used as it is, not stretched from
        // 0.
        v = std::fabs(stick) < a.dead ? 0.0f : stick * a.sensitivity * (a.perSecond ? dt : 1.0f);
        break;
      }
    }
  }
}

// Rebuilds the list of enabled controls each frame, assigns new touches to them and lets them
// publish their values. Clearing the published values first makes a control that is gone stop
// acting at once.
void InputSystem::UpdateControls(World& world) {
  controlAxes.clear();
  controlButtons.clear();
  // A control that goes inactive or is disabled lets go of its finger in its OnDisable.
  controls.clear();
  world.ForEachComponent<OnScreenControl>([&](OnScreenControl& c) {
    if (c.Enabled()) controls.push_back(&c);
  });
  if (controls.empty()) return;
  // New touches go to the top-most free control under them (created last = on top).
  for (const Touch& t : state.Touches()) {
    // A touch is offered to controls in its first frame alone, so a finger that slides onto a
    // control later does not grab it. Touches that began on the interface are left out.
    if (t.phase != TouchPhase::Began || uiFingers.count(t.fingerId)) continue;
    // Keeps one finger from driving two controls when a control already holds this id.
    bool taken = std::any_of(controls.begin(), controls.end(), [&](OnScreenControl* c) { return c->FingerId() == t.fingerId; });
    if (taken) continue;
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
      if (!(*it)->HasFinger() && (*it)->Contains(t.position, screenW, screenH)) {
        (*it)->Claim(t, screenW, screenH);
        break;
      }
  }
  for (OnScreenControl* c : controls) {
    // FindTouch gives null once the touch has left the list, so Track must accept that. A finger
    // claimed above is tracked in the same frame, before the control publishes.
    if (c->HasFinger()) c->Track(state.FindTouch(c->FingerId()), screenW, screenH);
    c->Publish(*this);
  }
}

// Works on names, not devices: if one key of a button is let go while another still holds it,
// there is no release and no new press. A press in frame 1 held through frame 2 gives down in 1,
// held in 2 and up in 3.
void InputSystem::UpdateButtons() {
  for (auto& [name, b] : buttons) {
    b.prev = b.held;
    b.held = false;
  }
  // A key pressed and released within one frame still holds its button for that frame.
  for (const ButtonBinding& bind : map.buttons) {
    // A press over the interface blocks the mouse part of the binding; its keys and gamepad
    // buttons still count. A binding without a mouse button has -1, which the state reads as not
    // pressed.
    bool mouseFree = !MouseButtonOverUi(bind.mouseButton);
    bool held = mouseFree && (state.MouseButton(bind.mouseButton) || state.MouseButtonDown(bind.mouseButton));
    for (KeyCode k : bind.keys) held = held || state.Key(k) || state.KeyDown(k);
    for (GamepadButton p : bind.gamepad) held = held || state.PadButton(p) || state.PadButtonDown(p);
    if (held) buttons[bind.name].held = true;
  }
  for (auto& [name, held] : controlButtons)
    if (held) buttons[name].held = true;
  for (auto& [name, held] : scripted.Buttons())
    if (held) buttons[name].held = true;
  // An entry let go this frame still has prev set and must stay, because GetButtonUp needs it. It
  // is erased a frame later; a missing entry reads as not pressed.
  for (auto it = buttons.begin(); it != buttons.end();)
    it = (!it->second.held && !it->second.prev) ? buttons.erase(it) : std::next(it);
}

float InputSystem::GetAxis(std::string_view name) const {
  float v = 0;
  for (size_t i = 0; i < map.axes.size(); ++i)
    if (map.axes[i].name == name) {
      const AxisBinding& a = map.axes[i];
      // A gamepad's dead zone applied to the stick already (its value may be scaled small).
      const bool deadApplied = a.source == AxisBinding::Source::Gamepad;
      // The dead zone is applied on reading, so the stored value can keep growing from below it.
      // Clearing the stored value instead could hold an axis at 0 when the steps are tiny.
      float x = !deadApplied && std::fabs(axisValues[i]) < a.dead ? 0.0f : axisValues[i];
      v = Stronger(v, a.invert ? -x : x);
    }
  // Control and scripted values join without dead zone or inversion, and can supply an axis that
  // the map does not name.
  if (auto it = controlAxes.find(name); it != controlAxes.end()) v = Stronger(v, it->second);
  if (auto it = scripted.Axes().find(name); it != scripted.Axes().end()) v = Stronger(v, it->second);
  return v;
}

// Key axes skip the ramp and read -1, 0 or 1 straight from the held keys. Other sources return the
// stored value; for a gamepad its dead zone is already in it, for the mouse none is applied.
float InputSystem::GetAxisRaw(std::string_view name) const {
  float v = 0;
  for (size_t i = 0; i < map.axes.size(); ++i) {
    const AxisBinding& a = map.axes[i];
    if (a.name != name) continue;
    float x = axisValues[i];
    if (a.source == AxisBinding::Source::Keys) {
      bool pos = state.Key(a.positive) || state.Key(a.altPositive);
      bool neg = state.Key(a.negative) || state.Key(a.altNegative);
      x = (pos ? 1.0f : 0.0f) - (neg ? 1.0f : 0.0f);
    }
    v = Stronger(v, a.invert ? -x : x);
  }
  if (auto it = controlAxes.find(name); it != controlAxes.end()) v = Stronger(v, it->second);
  if (auto it = scripted.Axes().find(name); it != scripted.Axes().end()) v = Stronger(v, it->second);
  return v;
}

bool InputSystem::GetButton(std::string_view name) const {
  auto it = buttons.find(name);
  return it != buttons.end() && it->second.held;
}

// True from the sample that first sees the button held until the next one.
bool InputSystem::GetButtonDown(std::string_view name) const {
  auto it = buttons.find(name);
  return it != buttons.end() && it->second.held && !it->second.prev;
}

bool InputSystem::GetButtonUp(std::string_view name) const {
  auto it = buttons.find(name);
  return it != buttons.end() && !it->second.held && it->second.prev;
}

// Carries out one scripted command and returns an empty string on success or a message on failure.
// The fields are tried in a fixed order and the first one present decides, so a command with both
// "key" and "button" acts on the key. Input goes through the scripted source and not straight into
// the state.
std::string InputSystem::ApplyCommand(const nlohmann::json& c) {
  using Json = nlohmann::json;
  if (!c.is_object()) return "input command must be an object";
  std::string action = "tap";
  if (c.contains("action")) {
    if (!c["action"].is_string()) return "\"action\" must be \"press\", \"release\" or \"tap\"";
    action = c["action"].get<std::string>();
    if (action != "press" && action != "release" && action != "tap")
      return "unknown action \"" + action + "\" (press, release or tap)";
  }
  // The limit of one million is checked as double, before the value is narrowed to float.
  auto number = [](const Json& j, float& out) {
    if (!j.is_number()) return false;
    double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e6) return false;
    out = static_cast<float>(d);
    return true;
  };
  if (c.contains("key")) {
    if (!c["key"].is_string()) return "\"key\" must be a key name";
    KeyCode k = KeyFromName(c["key"].get<std::string>());
    if (k == KeyCode::None) return "unknown key \"" + c["key"].get<std::string>() + "\"";
    if (action == "press") scripted.PressKey(k);
    else if (action == "release") scripted.ReleaseKey(k);
    else scripted.TapKey(k);
    return {};
  }
  if (c.contains("button")) {
    // The 64-character limit is the same as for names in the input map. The name is not looked up
    // there, so a button without a binding can be scripted too.
    if (!c["button"].is_string() || c["button"].get<std::string>().empty() || c["button"].get<std::string>().size() > 64)
      return "\"button\" must be a button name";
    std::string b = c["button"].get<std::string>();
    if (action == "press") scripted.PressButton(b);
    else if (action == "release") scripted.ReleaseButton(b);
    else scripted.TapButton(b);
    return {};
  }
  if (c.contains("axis")) {
    if (!c["axis"].is_string() || c["axis"].get<std::string>().empty() || c["axis"].get<std::string>().size() > 64)
      return "\"axis\" must be an axis name";
    std::string a = c["axis"].get<std::string>();
    // Leaving out the value clears the axis just as null does; "action" plays no part for an axis.
    if (!c.contains("value") || c["value"].is_null()) {
      scripted.ClearAxis(a);
      return {};
    }
    float v = 0;
    if (!number(c["value"], v)) return "\"value\" must be a finite number (or null to clear the axis)";
    scripted.SetAxis(a, v);
    return {};
  }
  if (c.contains("mouseButton")) {
    if (!c["mouseButton"].is_number_integer() || c["mouseButton"].get<int>() < 0 || c["mouseButton"].get<int>() > 2)
      return "\"mouseButton\" must be 0, 1 or 2";
    int b = c["mouseButton"].get<int>();
    if (action == "press") scripted.PressMouseButton(b);
    else if (action == "release") scripted.ReleaseMouseButton(b);
    else {
      // A tap is a press followed by a release. If both arrive in one frame, the down flag still
      // makes UpdateButtons hold the mapped button for that frame.
      scripted.PressMouseButton(b);
      scripted.ReleaseMouseButton(b);
    }
    return {};
  }
  if (c.contains("mouseMove") || c.contains("mousePosition")) {
    // When both fields are given, the relative move is used.
    bool move = c.contains("mouseMove");
    const Json& v = move ? c["mouseMove"] : c["mousePosition"];
    float x = 0, y = 0;
    if (!v.is_array() || v.size() != 2 || !number(v[0], x) || !number(v[1], y))
      return std::string("\"") + (move ? "mouseMove" : "mousePosition") + "\" must be [x, y] in pixels";
    if (move) scripted.MoveMouse({x, y});
    else scripted.SetMousePosition({x, y});
    return {};
  }
  if (c.contains("scroll")) {
    float s = 0;
    if (!number(c["scroll"], s)) return "\"scroll\" must be a number";
    scripted.Scroll(s);
    return {};
  }
  if (c.contains("touch")) {
    const Json& t = c["touch"];
    if (!t.is_object()) return "\"touch\" must be an object {id, phase, x, y} or {id, phase, u, v}";
    if (!t.contains("id") || !t["id"].is_number_integer() || t["id"].get<int>() < 0 || t["id"].get<int>() > 63)
      return "touch \"id\" must be an integer from 0 to 63";
    int id = t["id"].get<int>();
    // A missing phase becomes empty text and is refused at the end, after the position has been
    // checked.
    std::string phase = t.contains("phase") && t["phase"].is_string() ? t["phase"].get<std::string>() : "";
    Vector2 p;
    if (t.contains("u") || t.contains("v")) {
      float u = 0, v = 0;
      if (!t.contains("u") || !t.contains("v") || !number(t["u"], u) || !number(t["v"], v))
        return "touch \"u\" and \"v\" must both be numbers (fractions of the screen)";
      // Fractions are scaled by the current screen size with the origin at the lower left: u 0.5
      // on a screen 1920 wide gives x 960, and v 0 is the bottom edge.
      p = {u * screenW, v * screenH};
    } else if (phase != "canceled") {
      // A cancel carries no position, so x and y are required for the other phases alone.
      if (!t.contains("x") || !t.contains("y") || !number(t["x"], p.x) || !number(t["y"], p.y))
        return "touch needs \"x\" and \"y\" (pixels) or \"u\" and \"v\" (fractions)";
    }
    if (phase == "began") scripted.TouchBegin(id, p);
    else if (phase == "moved") scripted.TouchMove(id, p);
    else if (phase == "ended") scripted.TouchEnd(id, p);
    else if (phase == "canceled") scripted.TouchCancel(id);
    else return "touch \"phase\" must be \"began\", \"moved\", \"ended\" or \"canceled\"";
    return {};
  }
  if (c.contains("text")) {
    if (!c["text"].is_string() || c["text"].get<std::string>().size() > 1024)
      return "\"text\" must be a string of at most 1024 bytes (typed into the focused field)";
    scripted.TypeText(c["text"].get<std::string>());
    return {};
  }
  if (c.contains("gamepadAxis")) {
    GamepadAxis axis = c["gamepadAxis"].is_string() ? GamepadAxisFromName(c["gamepadAxis"].get<std::string>())
                                                    : GamepadAxis::None;
    if (axis == GamepadAxis::None)
      return "\"gamepadAxis\" must be leftx, lefty, rightx, righty, lefttrigger or righttrigger";
    float v = 0;
    // The same range serves sticks and triggers; InputState::Apply raises a negative trigger value
    // to 0.
    if (!c.contains("value") || !number(c["value"], v) || std::fabs(v) > 1)
      return "\"value\" must be a number from -1 to 1";
    scripted.SetGamepadAxis(axis, v);
    return {};
  }
  if (c.contains("gamepadButton")) {
    GamepadButton b = c["gamepadButton"].is_string() ? GamepadButtonFromName(c["gamepadButton"].get<std::string>())
                                                     : GamepadButton::None;
    // The triggers are refused as buttons because InputState derives them from their axes and
    // ignores button events for them. To press one, set its axis above 0.5.
    if (b == GamepadButton::None || b == GamepadButton::LeftTrigger || b == GamepadButton::RightTrigger)
      return "\"gamepadButton\" must be a gamepad button name (a, b, x, y, back, start, dpup, ...)";
    if (action == "press") scripted.PressGamepadButton(b);
    else if (action == "release") scripted.ReleaseGamepadButton(b);
    else {
      scripted.PressGamepadButton(b);
      scripted.ReleaseGamepadButton(b);
    }
    return {};
  }
  // The presence of the field is enough; its value is not read.
  if (c.contains("releaseAll")) {
    scripted.ReleaseAll();
    return {};
  }
  return "input command needs one of \"key\", \"button\", \"axis\", \"mouseButton\", \"mouseMove\", "
         "\"mousePosition\", \"scroll\", \"touch\", \"text\", \"gamepadAxis\", \"gamepadButton\", \"releaseAll\"";
}

}  // namespace vk
