#pragma once
// Area damage with a physics push, run once when the explosion object starts, on every peer where
// it is created (each peer makes its own from the projectile). For every collider within Radius a
// ray runs from the centre towards it, and everything that ray crosses is pushed (rigid bodies)
// and struck with the full Damage: there is no falloff and nothing shields, so a body behind a
// wall is struck and so is the wall, and a collider crossed by several rays is struck each time.
// The object destroys itself after Duration seconds.
#include <string>
#include <vector>

#include "characters/DamageBase.h"

namespace vk {

class Explosion : public DamageBase {
  VK_COMPONENT(Explosion, DamageBase)
 public:
  bool IgnoreTeam = false;  // set: hits carry the owner's team (team mates are spared); clear: team 0
  float Duration = 3;
  float Force = 100;  // push strength (a velocity change at the centre, less with distance) and
                      // the length of the reported hit direction
  float Radius = 30;
  uint8_t Damage = 100;
  std::vector<std::string> BlockerTag{"Scene"};  // kept for content; not read

  static void Reflect(TypeBuilder<Explosion>& t);

  void OnStart() override;
  // The strikes and pushes; returns how many "OnHit" messages were sent.
  int Explode();

  static constexpr float kRayOvershoot = 0.2f;
  static constexpr float kUpwardsModifier = 3.0f;
};

}  // namespace vk
