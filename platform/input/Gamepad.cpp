/*
 * Turns axis and button names from text into enum values by folding the name and searching a table
 * laid out in enum order.
 */
#include "platform/input/Gamepad.h"

#include <cctype>
#include <string>

namespace vk {

namespace {
// Drops spaces, underscores and hyphens and lowercases the rest, so "Left_Stick" becomes
// "leftstick". tolower is undefined for negative char values, hence the cast to unsigned char.
std::string Squash(std::string_view name) {
  std::string s;
  for (char c : name)
    if (c != ' ' && c != '_' && c != '-') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

GamepadAxis GamepadAxisFromName(std::string_view name) {
  static const char* names[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
  const std::string s = Squash(name);
  for (int i = 0; i < kGamepadAxes; ++i)
    if (s == names[i]) return static_cast<GamepadAxis>(i);
  return GamepadAxis::None;
}

GamepadButton GamepadButtonFromName(std::string_view name) {
  // The matching index is cast to the enum, so this list must keep the order and length of
  // GamepadButton.
  static const char* names[] = {"a",          "b",           "x",            "y",         "back",   "guide",
                                "start",      "leftstick",   "rightstick",   "leftshoulder", "rightshoulder",
                                "dpup",       "dpdown",      "dpleft",       "dpright",   "lefttrigger", "righttrigger"};
  const std::string s = Squash(name);
  for (int i = 0; i < kGamepadButtons; ++i)
    if (s == names[i]) return static_cast<GamepadButton>(i);
  return GamepadButton::None;
}

}  // namespace vk
