#pragma once
// The input system (World "SampleInput" slot). Each frame it collects the events of its sources (SDL
// when a window is attached, and always the scripted source), updates the raw device state, runs the
// named axes of the input map (keyboard axes ramp towards their target at `sensitivity` units per
// second and fall back at `gravity`), lets the on-screen controls claim and track touches, and
// combines everything under the names the game reads.
//
// Named values combine as follows: an axis reads the value of largest magnitude among its map
// entries, the on-screen controls and the scripted source; a button is held when any of its keys or
// mouse buttons, an on-screen button or the scripted source holds it; it is "down" in the frame it
// becomes held and "up" in the frame it stops being held. Headless hosts use the system without SDL: only the scripted source feeds it.
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/WorldSystem.h"
#include "platform/input/InputMap.h"
#include "platform/input/InputState.h"
#include "platform/input/ScriptedInput.h"

struct SDL_Window;

namespace vk {

class SdlInputSource;
class OnScreenControl;

class InputSystem final : public WorldSystem {
 public:
  InputSystem();
  ~InputSystem() override;

  // Starts reading SDL events of the window (SDL video must be running). Null detaches.
  void AttachSdl(SDL_Window* window);
  SdlInputSource* Sdl() { return sdl.get(); }
  bool QuitRequested() const;

  void SampleInput(World& world) override;

  // ---- map ----
  const InputMap& Map() const { return map; }
  void SetMap(InputMap m);
  // Keeps the current map (and returns false with the reason) when the file is missing or bad.
  bool LoadMap(const std::string& path, std::string* error);

  // ---- named axes and buttons ----
  float GetAxis(std::string_view name) const;
  // Keyboard axes without ramping (-1, 0 or 1); other sources as GetAxis.
  float GetAxisRaw(std::string_view name) const;
  bool GetButton(std::string_view name) const;
  bool GetButtonDown(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;

  // ---- raw devices ----
  bool GetKey(KeyCode k) const { return state.Key(k); }
  bool GetKeyDown(KeyCode k) const { return state.KeyDown(k); }
  bool GetKeyUp(KeyCode k) const { return state.KeyUp(k); }
  bool GetKey(std::string_view name) const { return state.Key(KeyFromName(name)); }
  bool GetKeyDown(std::string_view name) const { return state.KeyDown(KeyFromName(name)); }
  bool GetKeyUp(std::string_view name) const { return state.KeyUp(KeyFromName(name)); }
  bool GetMouseButton(int b) const { return state.MouseButton(b); }
  bool GetMouseButtonDown(int b) const { return state.MouseButtonDown(b); }
  bool GetMouseButtonUp(int b) const { return state.MouseButtonUp(b); }
  Vector2 MousePosition() const { return state.MousePosition(); }
  Vector2 MouseDelta() const { return state.MouseDelta(); }
  const std::vector<Touch>& Touches() const { return state.Touches(); }
  int TouchCount() const { return static_cast<int>(state.Touches().size()); }
  const InputState& State() const { return state; }

  // ---- cursor ----
  // A locked cursor is hidden and held in the window; mouse movement still arrives as deltas.
  void SetCursorLocked(bool locked);
  bool CursorLocked() const { return cursorLocked; }
  void SetCursorVisible(bool visible);
  bool CursorVisible() const { return cursorVisible; }

  // ---- screen size used for touch controls and normalised script coordinates ----
  void SetScreenSize(int width, int height);
  int ScreenWidth() const { return screenW; }
  int ScreenHeight() const { return screenH; }

  // ---- interfaces over the game ----
  // Every event sampled this frame, in order (text typing and key events for interface widgets).
  const std::vector<InputEvent>& FrameEvents() const { return events; }
  // Asks whether a pointer (-1 = the mouse, else a finger id) at a position (pixels, y up) is over an
  // interface element that takes input. A mouse press that begins there does not reach the named
  // buttons bound to that mouse button (no shot through a menu), mouse look reads zero while it is
  // held, and a touch that begins there is not claimed by the on-screen controls.
  using PointerBlocker = std::function<bool(int pointerId, Vector2 position)>;
  void SetPointerBlocker(PointerBlocker blocker) { pointerBlocker = std::move(blocker); }
  // The mouse button's current press began over an interface element.
  bool MouseButtonOverUi(int button) const { return button >= 0 && button < InputState::kMouseButtons && uiMouse[button]; }

  // ---- virtual input ----
  ScriptedInput& Scripted() { return scripted; }
  // On-screen controls publish here every frame (values last one frame).
  void SetControlAxis(const std::string& name, float value);
  void SetControlButton(const std::string& name);

  // One automation-console command (see docs/input.md). Returns "" or what was wrong.
  std::string ApplyCommand(const nlohmann::json& command);

  // Off: on-screen controls are neither looked for nor fed touches (a headless host has none to
  // serve). Keys, axes, buttons and scripted input go on as before.
  void SetOnScreenControlsActive(bool on) { onScreenControls = on; }
  bool OnScreenControlsActive() const { return onScreenControls; }

 private:
  struct NamedButton {
    bool held = false, prev = false;
  };
  void UpdateAxes(float dt);
  void UpdateControls(World& world);
  void UpdateButtons();

  InputMap map;
  std::vector<float> axisValues;  // parallel to map.axes
  InputState state;
  ScriptedInput scripted;
  std::unique_ptr<SdlInputSource> sdl;
  std::vector<InputEvent> events;
  std::map<std::string, float, std::less<>> controlAxes;
  std::map<std::string, bool, std::less<>> controlButtons;
  std::map<std::string, NamedButton, std::less<>> buttons;  // every named button held now or last frame
  std::vector<OnScreenControl*> controls;
  PointerBlocker pointerBlocker;
  bool uiMouse[InputState::kMouseButtons] = {};
  std::set<int> uiFingers;
  int screenW = 1280, screenH = 720;
  bool cursorLocked = false;
  bool cursorVisible = true;
  bool onScreenControls = true;
};

}  // namespace vk
