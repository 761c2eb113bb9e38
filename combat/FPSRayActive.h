#pragma once
// The character's ray component: the shot, melee-overlap and interaction rays. This first form casts
// one ray (or one sphere) and hands the first thing struck a DamagePackage by the "OnHit" message;
// pellets from the shot seed, spread and penetration come with hit detection.
#include <cstdint>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class FPSRayActive : public Behaviour {
  VK_COMPONENT(FPSRayActive, Behaviour)
 public:
  // A shot from origin along direction up to distance. True when something (not the shooter's own
  // object tree) was struck; that object got "OnHit" with the package.
  virtual bool ShootRay(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed, uint8_t damage,
                        float distance, uint8_t penetrate, int id, uint8_t team);
  // Would a melee overlap from origin strike anything? Sends nothing.
  virtual bool OverlapTest(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot, int id,
                           uint8_t team);
  // The melee overlap: everything within distance whose direction from origin has at least `dot`
  // with `direction` gets "OnHit". True when something was struck.
  virtual bool Overlap(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot, int id,
                       uint8_t team);

 private:
  template <typename F>
  int ForEachOverlapTarget(Vector3 origin, Vector3 direction, float distance, float dot, F&& f);
};

}  // namespace vk
