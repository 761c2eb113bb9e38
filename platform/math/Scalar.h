#pragma once
// Scalar helpers shared by every math type. Angles at the API are in degrees.
#include <algorithm>
#include <cmath>

namespace vk::math {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
// Generic "too small to matter" threshold: below it a length counts as zero.
inline constexpr float kEpsilon = 1e-5f;

template <typename T>
constexpr T Clamp(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
constexpr float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// t is clamped to 0..1.
constexpr float Lerp(float a, float b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }

// Fraction of v between a and b, clamped to 0..1; 0 when a == b.
constexpr float InverseLerp(float a, float b, float v) {
  if (a == b) return 0.0f;
  return Clamp01((v - a) / (b - a));
}

// Steps current towards target by at most maxDelta (a negative maxDelta moves away).
inline float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

// Wraps t into [0, length). length must be positive.
inline float Repeat(float t, float length) {
  float r = t - std::floor(t / length) * length;
  // Float rounding can land exactly on length for tiny negative t.
  return r >= length ? 0.0f : Clamp(r, 0.0f, length);
}

// Shortest signed difference from angle a to angle b in degrees, in [-180, 180].
inline float DeltaAngle(float a, float b) {
  float d = Repeat(b - a, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

// Interpolates angles the short way round; t clamped.
inline float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

// True when a and b differ by less than 1e-6 relative to the larger magnitude, with an
// absolute floor of 8e-6 so values near zero compare sensibly.
inline bool Approximately(float a, float b) {
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 8e-6f);
}

// 1 for zero and positive values, -1 for negative ones.
constexpr float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

// Hermite ease between from and to; t clamped.
constexpr float SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}

inline bool IsFinite(float v) { return std::isfinite(v); }

}  // namespace vk::math
