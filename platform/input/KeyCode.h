#pragma once
// Keyboard keys by code and by name. Codes of printable keys and of Backspace (8), Tab (9),
// Return (13), Escape (27), Space (32) and Delete (127) are their ASCII values (letters lower case);
// every other key has a code from 256 up. Keys are physical positions (a US layout names them), so
// "w" is the key above "s" whatever the keyboard layout prints on it.
//
// Names are lower case, words separated by one space: "a", "7", "space", "return", "left shift",
// "up", "f1", "page down", "keypad 5", "-", "[". Lookup ignores case and accepts the words run
// together ("LeftShift", "pagedown") and a few aliases ("enter" = "return", "esc" = "escape").
#include <string>
#include <string_view>

namespace vk {

enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Quote = 39,
  Comma = 44,
  Minus = 45,
  Period = 46,
  Slash = 47,
  Alpha0 = 48,
  Alpha9 = 57,
  Semicolon = 59,
  Equals = 61,
  LeftBracket = 91,
  Backslash = 92,
  RightBracket = 93,
  BackQuote = 96,
  A = 97,
  Z = 122,
  Delete = 127,
  Keypad0 = 256,
  Keypad9 = 265,
  KeypadPeriod = 266,
  KeypadDivide = 267,
  KeypadMultiply = 268,
  KeypadMinus = 269,
  KeypadPlus = 270,
  KeypadEnter = 271,
  UpArrow = 273,
  DownArrow = 274,
  RightArrow = 275,
  LeftArrow = 276,
  Insert = 277,
  Home = 278,
  End = 279,
  PageUp = 280,
  PageDown = 281,
  F1 = 282,
  F12 = 293,
  CapsLock = 301,
  RightShift = 303,
  LeftShift = 304,
  RightControl = 305,
  LeftControl = 306,
  RightAlt = 307,
  LeftAlt = 308,
};

// Every code is below this (the key tables size themselves with it).
inline constexpr int kKeyCodeLimit = 512;

constexpr KeyCode Letter(char lower) { return static_cast<KeyCode>(lower); }

// KeyCode::None when the name is unknown.
KeyCode KeyFromName(std::string_view name);
// The canonical name; "" for None or unknown codes.
std::string KeyName(KeyCode key);

}  // namespace vk
