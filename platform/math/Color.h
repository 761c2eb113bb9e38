#pragma once
// Linear RGBA colour, components nominally 0..1 (not clamped by arithmetic).
#include <optional>
#include <string>
#include <string_view>

#include "platform/math/Scalar.h"

namespace vk {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Red() { return {1, 0, 0, 1}; }
  static constexpr Color Green() { return {0, 1, 0, 1}; }
  static constexpr Color Blue() { return {0, 0, 1, 1}; }
  static constexpr Color Yellow() { return {1, 0.92f, 0.016f, 1}; }
  static constexpr Color Cyan() { return {0, 1, 1, 1}; }
  static constexpr Color Magenta() { return {1, 0, 1, 1}; }
  static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }

  static constexpr Color LerpUnclamped(Color x, Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }
  // t clamped to 0..1.
  static constexpr Color Lerp(Color x, Color y, float t) { return LerpUnclamped(x, y, math::Clamp01(t)); }

  // Parses "#RRGGBB" or "#RRGGBBAA" (hex digits in either case; alpha defaults to FF).
  // Anything else — missing '#', wrong length, non-hex digit — gives nullopt.
  static std::optional<Color> FromHex(std::string_view text);
  // "#RRGGBBAA" in upper case, each component clamped to 0..1 and rounded to 8 bits;
  // withAlpha = false gives "#RRGGBB".
  std::string ToHex(bool withAlpha = true) const;

  constexpr bool ExactlyEquals(Color o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

constexpr Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
constexpr Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
// Component-wise (tinting).
constexpr Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
constexpr Color operator*(Color x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
constexpr Color operator*(float s, Color x) { return x * s; }
constexpr Color operator/(Color x, float s) { return {x.r / s, x.g / s, x.b / s, x.a / s}; }
// Approximate, like vectors: squared difference below 1e-10.
constexpr bool operator==(Color x, Color y) {
  float dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b, da = x.a - y.a;
  return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}
constexpr bool operator!=(Color x, Color y) { return !(x == y); }

}  // namespace vk
