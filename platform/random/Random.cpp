/*
 * Turns a 64-bit seed into four 32-bit state words and derives its other results from that stream.
 * Each draw, from integers to rotations, goes through NextU32, which advances the state, so the
 * number and order of draws decide what comes later. The rejection loops use a varying number of
 * draws per call.
 */
#include "platform/random/Random.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace vk {

namespace {

// x is taken by reference and advanced on each call, so repeated calls on one variable give a
// sequence.
uint64_t SplitMix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// k must stay within 1 to 31, since a shift by 32 is undefined; the callers pass 7 and 11.
constexpr uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

constexpr double kTwoPi = 6.283185307179586476925;

}  // namespace

Random::Random(uint64_t seed) { Seed(seed); }

Random Random::FromState(uint32_t s0, uint32_t s1, uint32_t s2, uint32_t s3) {
  Random r;
  r.s[0] = s0;
  r.s[1] = s1;
  r.s[2] = s2;
  r.s[3] = s3;
  if ((s0 | s1 | s2 | s3) == 0) r.s[0] = 1;
  return r;
}

Random& Random::Global() {
  static Random instance(ClockSeed());
  return instance;
}

uint64_t Random::ClockSeed() {
  static std::atomic<uint64_t> counter{0};
  uint64_t wall = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  uint64_t steady = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The call count goes into the top 16 bits, so two calls within one clock tick still differ.
  uint64_t x = wall ^ (steady * 0x9E3779B97F4A7C15ull) ^ (counter.fetch_add(1) << 48);
  return SplitMix64(x);
}

void Random::Seed(uint64_t seed) {
  uint64_t x = seed;
  uint64_t a = SplitMix64(x), b = SplitMix64(x);
  s[0] = static_cast<uint32_t>(a);
  s[1] = static_cast<uint32_t>(a >> 32);
  s[2] = static_cast<uint32_t>(b);
  s[3] = static_cast<uint32_t>(b >> 32);
  if ((s[0] | s[1] | s[2] | s[3]) == 0) s[0] = 1;  // the all-zero state is a fixed point
}

uint32_t Random::NextU32() {
  const uint32_t result = Rotl(s[1] * 5u, 7) * 9u;
  const uint32_t t = s[1] << 9;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 11);
  return result;
}

// The high word is drawn in its own statement because the order of two calls inside one expression
// is unspecified.
uint64_t Random::NextU64() {
  uint64_t hi = NextU32();
  return (hi << 32) | NextU32();
}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(max) - static_cast<int64_t>(min));
  // Reject the low values that would make r % span favour small results.
  const uint32_t threshold = (0u - span) % span;
  // For a span of 6 the threshold is 4, and the 4294967292 values left divide evenly by 6.
  uint32_t r;
  do {
    r = NextU32();
  } while (r < threshold);
  return static_cast<int>(static_cast<int64_t>(min) + r % span);
}

float Random::Value() {
  // 24 random bits on an even grid that includes both 0 and 1.
  return static_cast<float>(NextU32() >> 8) / 16777215.0f;
}

float Random::Range(float min, float max) {
  // Double keeps max - min finite for bounds such as -3e38 and 3e38; the clamp catches rounding
  // back to float.
  double v = Value();
  double r = min + (static_cast<double>(max) - min) * v;
  float lo = min < max ? min : max, hi = min < max ? max : min;
  float f = static_cast<float>(r);
  return f < lo ? lo : (f > hi ? hi : f);
}

Vector2 Random::InsideUnitCircle() {
  for (;;) {
    float x = 2.0f * Value() - 1.0f, y = 2.0f * Value() - 1.0f;
    if (x * x + y * y <= 1.0f) return {x, y};
  }
}

Vector3 Random::InsideUnitSphere() {
  for (;;) {
    Vector3 p{2.0f * Value() - 1.0f, 2.0f * Value() - 1.0f, 2.0f * Value() - 1.0f};
    if (p.SqrMagnitude() <= 1.0f) return p;
  }
}

Vector3 Random::OnUnitSphere() {
  for (;;) {
    Vector3 p = InsideUnitSphere();
    float sq = p.SqrMagnitude();
    // Points within about 0.01 of the centre are redrawn, as dividing by a tiny length would
    // magnify rounding.
    if (sq > 1e-4f) return p / std::sqrt(sq);
  }
}

Quaternion Random::RotationUniform() {
  // K. Shoemake, "Uniform random rotations", Graphics Gems III.
  double u1 = Value(), u2 = Value(), u3 = Value();
  // u1 lies in [0, 1], so both roots are real, and a * a + b * b = 1 gives a unit quaternion.
  double a = std::sqrt(1.0 - u1), b = std::sqrt(u1);
  return Quaternion{static_cast<float>(a * std::sin(kTwoPi * u2)), static_cast<float>(a * std::cos(kTwoPi * u2)),
                    static_cast<float>(b * std::sin(kTwoPi * u3)), static_cast<float>(b * std::cos(kTwoPi * u3))}
      .Normalized();
}

}  // namespace vk
