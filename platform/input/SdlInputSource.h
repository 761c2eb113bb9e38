#pragma once
// Reads SDL's event queue (needs SDL video started, i.e. an open window) and turns keyboard, mouse
// and touch events into InputEvents in our screen convention (pixels, origin lower left). Every raw
// SDL event is also offered to the listeners (the immediate-mode UI needs them too). Mouse events SDL
// synthesises from touches, and touches synthesised from the mouse, are dropped so nothing counts twice.
//
// Gamepads go through SDL's game-controller API (standard layout, any pad SDL knows a mapping for):
// pads plugged in before or during play are opened when SDL reports them, and a pad pulled out
// releases what it held (its buttons go up, its axes back to rest).
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/input/InputEvent.h"

struct SDL_Window;
union SDL_Event;

namespace vk {

class SdlInputSource {
 public:
  using RawListener = std::function<void(const SDL_Event&)>;

  explicit SdlInputSource(SDL_Window* window);
  ~SdlInputSource();
  SdlInputSource(const SdlInputSource&) = delete;
  SdlInputSource& operator=(const SdlInputSource&) = delete;

  // Drains SDL's queue into `out`.
  void Poll(std::vector<InputEvent>& out);
  // Window closed (or the platform asked the application to quit).
  bool QuitRequested() const { return quit; }
  void WindowSize(int& w, int& h) const;

  void SetCursorLocked(bool locked);
  void SetCursorVisible(bool visible);

  // Gamepads open now.
  int GamepadCount() const { return static_cast<int>(pads.size()); }

  int AddRawListener(RawListener listener);
  void RemoveRawListener(int token);

 private:
  int FingerIndex(int64_t touchId, int64_t fingerId, bool create);
  struct Pad {
    void* controller = nullptr;  // SDL_GameController
    float axes[6] = {};
    bool held[15] = {};
  };
  void OpenPad(int deviceIndex);
  void ClosePad(int32_t instanceId, std::vector<InputEvent>& out);

  SDL_Window* window;
  bool quit = false;
  std::map<std::pair<int64_t, int64_t>, int> fingers;  // (device, finger) -> small id
  int nextFinger = 0;
  std::map<int32_t, Pad> pads;  // by SDL joystick instance id
  bool padSubsystem = false;
  std::vector<std::pair<int, RawListener>> listeners;
  int nextToken = 1;
};

// Maps an SDL scancode to our key code (KeyCode::None for keys we do not name).
KeyCode KeyFromSdlScancode(int scancode);

}  // namespace vk
