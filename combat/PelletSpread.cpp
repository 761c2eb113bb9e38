/*
 * Builds a fresh generator from the seed on each call, so equal inputs give the same list of
 * pellet directions.
 */
#include "combat/PelletSpread.h"

#include "platform/random/ShotRandom.h"

namespace vk {

std::vector<Vector3> PelletSpread::Directions(Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed) {
  std::vector<Vector3> out;
  out.reserve(num);
  ShotRandom random(seed);
  const int s = EffectiveSpread(spread, seed);
  for (int i = 0; i < num; ++i) {
    // The order a, b, c is part of the protocol.
    const int a = random.Next(s);
    const int b = random.Next(s);
    const int c = random.Next(s);
    // A draw of 5 shifts that axis by 0.005, whatever the direction's length.
    out.push_back(direction +
                  Vector3{kStep * static_cast<float>(a), kStep * static_cast<float>(b), kStep * static_cast<float>(c)});
  }
  return out;
}

}  // namespace vk
