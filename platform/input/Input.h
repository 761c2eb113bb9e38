#pragma once
// The input facade game code calls: static functions over the current world's InputSystem. With no
// input system every query reads as nothing pressed and zero.
#include <string_view>
#include <vector>

#include "platform/input/InputState.h"

namespace vk {

class InputSystem;

class Input {
 public:
  static InputSystem* System();

  static float GetAxis(std::string_view name);
  static float GetAxisRaw(std::string_view name);
  static bool GetButton(std::string_view name);
  static bool GetButtonDown(std::string_view name);
  static bool GetButtonUp(std::string_view name);
  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool GetKey(std::string_view name);
  static bool GetKeyDown(std::string_view name);
  static bool GetKeyUp(std::string_view name);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector2 MousePosition();
  static Vector2 MouseDelta();
  static int TouchCount();
  static std::vector<Touch> Touches();
  static void SetCursorLocked(bool locked);
  static bool CursorLocked();
  static void SetCursorVisible(bool visible);
};

}  // namespace vk
