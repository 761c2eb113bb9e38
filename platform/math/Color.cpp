/*
 * Converts colours to and from hex text at 8 bits per component, rejecting malformed text when
 * parsing and clamping out-of-range components when writing.
 */
#include "platform/math/Color.h"

#include <cmath>

namespace vk {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// NaN becomes 0 before clamping, as lround has no meaningful result for it. 0.5 gives 127.5, which
// rounds to 128 and prints as "80".
int To8Bit(float v) {
  float c = math::Clamp01(std::isnan(v) ? 0.0f : v);
  return static_cast<int>(std::lround(c * 255.0f));
}

}  // namespace

std::optional<Color> Color::FromHex(std::string_view text) {
  if (text.size() != 7 && text.size() != 9) return std::nullopt;
  if (text[0] != '#') return std::nullopt;
  // Alpha starts at 1 and stays so for the seven-character form.
  float c[4] = {0, 0, 0, 1};
  for (size_t i = 1, k = 0; i < text.size(); i += 2, ++k) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    c[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return Color{c[0], c[1], c[2], c[3]};
}

std::string Color::ToHex(bool withAlpha) const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  int parts[4] = {To8Bit(r), To8Bit(g), To8Bit(b), To8Bit(a)};
  std::string out = "#";
  for (int i = 0; i < (withAlpha ? 4 : 3); ++i) {
    out += kDigits[parts[i] >> 4];
    out += kDigits[parts[i] & 15];
  }
  return out;
}

}  // namespace vk
