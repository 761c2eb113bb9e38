#pragma once
// General-purpose pseudo-random numbers: xoshiro128** (Blackman & Vigna) seeded through SplitMix64.
// Output is identical on every platform and compiler for the same seed. Not thread-safe: one
// instance per thread, or external locking. See docs/random.md.
#include <cstdint>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace vk {

class Random {
 public:
  // Seeds the state with two SplitMix64 outputs of seed (low word first).
  explicit Random(uint64_t seed);
  // A generator with this raw xoshiro128** state (reproducing a stream; published test vectors).
  // An all-zero state is replaced by {1, 0, 0, 0}.
  static Random FromState(uint32_t s0, uint32_t s1, uint32_t s2, uint32_t s3);
  // The process-wide generator, seeded from the clock on first use unless Seed is called.
  static Random& Global();
  // A seed derived from the wall clock and a steady-clock reading (different on every call).
  static uint64_t ClockSeed();

  void Seed(uint64_t seed);

  uint32_t NextU32();
  uint64_t NextU64();
  // Uniform integer in [min, max) — upper bound excluded. max <= min returns min.
  int Range(int min, int max);
  // Uniform float between min and max, both ends included (order of the bounds does not matter).
  float Range(float min, float max);
  // Uniform in [0, 1], both ends included.
  float Value();
  // Uniform point inside the unit disc (magnitude <= 1).
  Vector2 InsideUnitCircle();
  // Uniform point inside the unit ball.
  Vector3 InsideUnitSphere();
  // Uniform unit vector.
  Vector3 OnUnitSphere();
  // Uniformly distributed rotation.
  Quaternion RotationUniform();

 private:
  Random() = default;
  uint32_t s[4] = {1, 0, 0, 0};
};

}  // namespace vk
