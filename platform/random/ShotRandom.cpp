#include "platform/random/ShotRandom.h"

namespace vk {

namespace {

constexpr uint64_t kMultiplier = 6364136223846793005ull;

}  // namespace

ShotRandom::ShotRandom(uint8_t seed) {
  // pcg32_srandom_r(initstate = seed, initseq = kStream).
  state = 0u;
  NextU32();
  state += seed;
  NextU32();
}

uint32_t ShotRandom::NextU32() {
  const uint64_t old = state;
  state = old * kMultiplier + inc;
  const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const uint32_t rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((0u - rot) & 31u));
}

int ShotRandom::Next(int s) {
  if (s <= 0) return 0;
  const uint32_t span = 2u * static_cast<uint32_t>(s);  // s <= INT_MAX, so this fits in 32 bits
  // Reject the lowest (2^32 mod span) values so that r % span is exactly uniform.
  const uint32_t threshold = (0u - span) % span;
  uint32_t r;
  do {
    r = NextU32();
  } while (r < threshold);
  return static_cast<int>(static_cast<int64_t>(r % span) - static_cast<int64_t>(s));
}

}  // namespace vk
