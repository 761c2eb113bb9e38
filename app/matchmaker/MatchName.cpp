/*
 * Walks a name one code point at a time and returns the reason for the first rule it breaks, or an
 * empty string. Control and bidirectional characters end the walk at once, while a name of blanks
 * alone is known only at its end.
 */
#include "app/matchmaker/MatchName.h"

#include <cstdint>

namespace vk {

namespace {

// Decodes the code point at `i` of valid UTF-8 and advances `i`.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[k])); };
  uint32_t c = b(i);
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // A sequence cut off by the end of the string consumes the rest, so the caller's loop ends.
  if (i + n > s.size()) {
    i = s.size();
    return 0xFFFD;
  }
  uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  // Each further byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
  i += n;
  return cp;
}

bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

bool IsBidiControl(uint32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool IsBlank(uint32_t c) {
  switch (c) {
    case 0x20: case 0xA0: case 0xAD: case 0x34F: case 0x115F: case 0x1160: case 0x1680: case 0x17B4:
    case 0x17B5: case 0x180E: case 0x202F: case 0x205F: case 0x3000: case 0x3164: case 0xFEFF: case 0xFFA0:
      return true;
    default:
      return (c >= 0x2000 && c <= 0x200D) || (c >= 0x2060 && c <= 0x2064);
  }
}

}  // namespace

const char* MatchNameProblem(std::string_view name) {
  if (name.empty()) return "name must not be empty";
  // Counts bytes, so only 21 three-byte characters fit.
  if (name.size() > 64) return "name is too long";
  bool visible = false;
  for (size_t i = 0; i < name.size();) {
    uint32_t c = NextCodePoint(name, i);
    if (IsControl(c)) return "name must not hold control characters";
    if (IsBidiControl(c)) return "name must not hold bidirectional controls";
    if (!IsBlank(c)) visible = true;
  }
  if (!visible) return "name must hold a visible character";
  return "";
}

}  // namespace vk
