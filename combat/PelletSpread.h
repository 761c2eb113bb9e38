#pragma once
// The directions of a shot's pellets, from the one-byte seed that travels with the shot. Every peer
// (and the third-person gun's tracers) draws the same numbers in the same order, so the pellets
// agree everywhere: see docs/combat.md for the draw order.
#include <cstdint>
#include <vector>

#include "platform/math/Vector3.h"

namespace vk {

class PelletSpread {
 public:
  // One deviated direction per pellet: direction + 0.001 * (a, b, c), with a, b, c drawn in that
  // order from ShotRandom(seed), each in [-s, s - 1]. s is `spread`, or 0 when the seed is 0 (a
  // zero seed shoots straight). The result is not normalised.
  static std::vector<Vector3> Directions(Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed);

  // The spread a seed allows: `spread`, or 0 for seed 0.
  static int EffectiveSpread(uint8_t spread, uint8_t seed) { return seed != 0 ? spread : 0; }

  // Thousandths of the direction per unit drawn.
  static constexpr float kStep = 0.001f;
};

}  // namespace vk
