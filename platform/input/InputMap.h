#pragma once
// Named axes and buttons, read from content/input/inputmap.json (format in docs/input.md).
// Several entries may share a name ("Horizontal" from the arrows and from A/D); the game reads the
// strongest of them, and on-screen controls add theirs under the same names.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/input/Gamepad.h"
#include "platform/input/KeyCode.h"

namespace vk {

struct AxisBinding {
  enum class Source : uint8_t { Keys, MouseX, MouseY, MouseWheel, Gamepad };
  std::string name;
  Source source = Source::Keys;
  KeyCode positive = KeyCode::None, negative = KeyCode::None;
  KeyCode altPositive = KeyCode::None, altNegative = KeyCode::None;
  GamepadAxis padAxis = GamepadAxis::None;  // Gamepad source
  // Keys: units per second towards the pressed direction / back to rest. Mouse: units per pixel.
  // Gamepad: a scale of the stick value (per second of the frame with perSecond).
  float sensitivity = 3;
  float gravity = 3;
  float dead = 0.001f;  // |value| below this reads 0
  bool snap = true;     // pressing the opposite direction jumps through 0 at once
  bool invert = false;
  // Gamepad: the value is stick x sensitivity x frame time, i.e. movement this frame like a mouse's
  // (for look axes); the dead zone applies to the stick before scaling.
  bool perSecond = false;
};

struct ButtonBinding {
  std::string name;
  std::vector<KeyCode> keys;
  int mouseButton = -1;  // -1 = none
  std::vector<GamepadButton> gamepad;
};

class InputMap {
 public:
  std::vector<AxisBinding> axes;
  std::vector<ButtonBinding> buttons;

  // Parses the JSON text. On any error the map is left unchanged and false is returned with every
  // problem, one per line, naming the entry ("axes[2] \"Horizontal\": unknown key \"lft\"").
  bool Parse(const std::string& text, std::string* error);
  bool ParseJson(const nlohmann::json& j, std::string* error);
  bool LoadFile(const std::string& path, std::string* error);

  // The built-in map, identical to the shipped content file: used when that file is missing or bad.
  static InputMap Defaults();
  static const char* DefaultJson();

  bool HasAxis(const std::string& name) const;
  bool HasButton(const std::string& name) const;
};

}  // namespace vk
