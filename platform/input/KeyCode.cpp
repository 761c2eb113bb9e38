/*
 * Translates between key codes and key names through one set of tables. KeyFromName brings the
 * given text into the form the map is keyed by and searches it, while KeyName indexes an array by
 * code. Both reach the tables through T(), which builds them on first use; after that they are
 * only read.
 */
#include "platform/input/KeyCode.h"

#include <array>
#include <cctype>
#include <map>

namespace vk {

namespace {

struct Tables {
  std::array<std::string, kKeyCodeLimit> names;
  std::map<std::string, KeyCode, std::less<>> byName;  // squashed lower case -> code

  // Stored names and looked-up names both pass through here, so "Left Shift", "left_shift" and
  // "LeftShift" all meet at "leftshift". The cast to unsigned char is needed because tolower is
  // undefined for negative char values.
  static std::string Squash(std::string_view s) {
    std::string out;
    for (char c : s)
      if (c != ' ' && c != '_') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
  }
  void Add(KeyCode k, const std::string& name) {
    names[static_cast<size_t>(k)] = name;
    byName[Squash(name)] = k;
  }
  // Writes only byName, so a key found as "enter" is still reported by KeyName as "return".
  void Alias(const char* alias, KeyCode k) { byName[Squash(alias)] = k; }

  Tables() {
    for (char c = 'a'; c <= 'z'; ++c) Add(static_cast<KeyCode>(c), std::string(1, c));
    for (char c = '0'; c <= '9'; ++c) Add(static_cast<KeyCode>(c), std::string(1, c));
    for (int i = 0; i <= 9; ++i) Add(static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad0) + i), "keypad " + std::to_string(i));
    // Counts from 1, hence the - 1: "f12" lands on 282 + 12 - 1 = 293, the value of F12.
    for (int i = 1; i <= 12; ++i) Add(static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i - 1), "f" + std::to_string(i));
    const std::pair<KeyCode, const char*> named[] = {
        {KeyCode::Backspace, "backspace"},   {KeyCode::Tab, "tab"},
        {KeyCode::Return, "return"},         {KeyCode::Escape, "escape"},
        {KeyCode::Space, "space"},           {KeyCode::Quote, "'"},
        {KeyCode::Comma, ","},               {KeyCode::Minus, "-"},
        {KeyCode::Period, "."},              {KeyCode::Slash, "/"},
        {KeyCode::Semicolon, ";"},           {KeyCode::Equals, "="},
        {KeyCode::LeftBracket, "["},         {KeyCode::Backslash, "\\"},
        {KeyCode::RightBracket, "]"},        {KeyCode::BackQuote, "`"},
        {KeyCode::Delete, "delete"},         {KeyCode::KeypadPeriod, "keypad ."},
        {KeyCode::KeypadDivide, "keypad /"}, {KeyCode::KeypadMultiply, "keypad *"},
        {KeyCode::KeypadMinus, "keypad -"},  {KeyCode::KeypadPlus, "keypad +"},
        {KeyCode::KeypadEnter, "keypad enter"}, {KeyCode::UpArrow, "up"},
        {KeyCode::DownArrow, "down"},        {KeyCode::RightArrow, "right"},
        {KeyCode::LeftArrow, "left"},        {KeyCode::Insert, "insert"},
        {KeyCode::Home, "home"},             {KeyCode::End, "end"},
        {KeyCode::PageUp, "page up"},        {KeyCode::PageDown, "page down"},
        {KeyCode::CapsLock, "caps lock"},    {KeyCode::RightShift, "right shift"},
        {KeyCode::LeftShift, "left shift"},  {KeyCode::RightControl, "right ctrl"},
        {KeyCode::LeftControl, "left ctrl"}, {KeyCode::RightAlt, "right alt"},
        {KeyCode::LeftAlt, "left alt"},
    };
    for (auto& [k, n] : named) Add(k, n);
    Alias("enter", KeyCode::Return);
    Alias("esc", KeyCode::Escape);
    Alias("left control", KeyCode::LeftControl);
    Alias("right control", KeyCode::RightControl);
    Alias("up arrow", KeyCode::UpArrow);
    Alias("down arrow", KeyCode::DownArrow);
    Alias("left arrow", KeyCode::LeftArrow);
    Alias("right arrow", KeyCode::RightArrow);
  }
};

// A function-local static is built once, on the first call, even when several threads arrive
// together.
const Tables& T() {
  static const Tables t;
  return t;
}

}  // namespace

KeyCode KeyFromName(std::string_view name) {
  if (name.empty() || name.size() > 32) return KeyCode::None;
  // Single characters are case-insensitive letters or the punctuation itself.
  std::string key = name.size() == 1 ? std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(name[0]))))
                                     : Tables::Squash(name);
  // Single characters bypass Squash, which would reduce a lone space to an empty key; the space is
  // looked up under its stored name instead.
  if (name == " ") key = "space";
  auto it = T().byName.find(key);
  return it == T().byName.end() ? KeyCode::None : it->second;
}

std::string KeyName(KeyCode key) {
  int c = static_cast<int>(key);
  // Keeps the index inside the array. A code in range that was never given a name yields its
  // slot's empty string.
  if (c <= 0 || c >= kKeyCodeLimit) return {};
  return T().names[static_cast<size_t>(c)];
}

}  // namespace vk
