#pragma once
// Deterministic integer generator for shot spread: seeded by one byte that travels with the shot,
// it yields the same sequence on every peer. PCG32 (M. O'Neill's pcg32_random_r, XSH-RR output),
// seeded as pcg32_srandom_r(seed, 54); fixed-width unsigned arithmetic only. See docs/random.md.
#include <cstdint>

namespace vk {

class ShotRandom {
 public:
  explicit ShotRandom(uint8_t seed);
  // Uniform integer in [-s, s - 1] (unbiased); s <= 0 returns 0 without drawing.
  int Next(int s);
  uint32_t NextU32();

  // The stream selector used for every shot (pcg32_srandom_r's initseq).
  static constexpr uint64_t kStream = 54;

 private:
  uint64_t state = 0;
  uint64_t inc = (kStream << 1u) | 1u;
};

}  // namespace vk
