#pragma once
// The character's ray component: shot pellets, melee overlaps and the short interaction and
// information rays. Every peer runs the same shot from the same arguments (origin, direction and
// the one-byte seed cross the network; the pellets are recomputed here), so every peer strikes the
// same colliders in the same order and sends them the same "OnHit" packages. Only the host's
// damage rule changes hit points.
#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class Collider;
class SceneObject;

class FPSRayActive : public Behaviour {
  VK_COMPONENT(FPSRayActive, Behaviour)
 public:
  bool Sorting = false;                            // kept for content; not read
  std::vector<std::string> IgnoreTag{"Player"};    // shots pass these without counting them
  std::vector<std::string> DestroyerTag{"scene"};  // a pellet stops after striking one of these

  static void Reflect(TypeBuilder<FPSRayActive>& t);

  // Pellet rays (see docs/combat.md): `num` pellets spread by the seed, each cast `size` long,
  // passing colliders tagged IgnoreTag and the shooter's own body, striking at most `hitmax`
  // others (0 counts as 1) and stopping at a DestroyerTag object. True when any "OnHit" was sent.
  virtual bool ShootRay(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed, uint8_t damage,
                        float size, uint8_t hitmax, int id, uint8_t team);
  // As ShootRay, with "OnHitTest" (effects without damage).
  bool ShootRayTest(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed, uint8_t damage,
                    float size, uint8_t hitmax, int id, uint8_t team);
  // Per pellet only the nearest collider is struck; no tag or self filtering.
  bool ShootSingleRay(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed, uint8_t damage,
                      float size, int id, uint8_t team);
  bool ShootSingleRayTest(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed, uint8_t damage,
                          float size, int id, uint8_t team);
  // One ray 100 long; the nearest collider, unless it is this object, gets "OnHit" with damage 50.
  void ShootRayOnce(Vector3 origin, Vector3 direction, int id, uint8_t team);

  // Melee strike: every collider within `size` of origin whose direction from origin has at least
  // `dot` with `forward` gets "OnHit" (each collider of a body counts; no tag filter, no limit),
  // except this object's own tree. True when anything was struck.
  virtual bool Overlap(Vector3 origin, Vector3 forward, uint8_t damage, float size, float dot, int id, uint8_t team);
  // The same selection, sending and logging nothing.
  virtual bool OverlapTest(Vector3 origin, Vector3 forward, uint8_t damage, float size, float dot, int id,
                           uint8_t team);

  // Rays 3 long that reach every collider on the way (triggers included), nearest or not:
  // "Pickup" / "PickupLocal" with this object's CharacterSystem, or "GetInfo".
  void ActiveRay(Vector3 origin, Vector3 direction);
  void ActiveLocalRay(Vector3 origin, Vector3 direction);
  void CheckingRay(Vector3 origin, Vector3 direction);

  static constexpr float kInteractionReach = 3.0f;
  static constexpr float kOnceReach = 100.0f;
  static constexpr uint8_t kOnceDamage = 50;

 private:
  bool Pellets(const char* message, Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
               uint8_t damage, float size, uint8_t hitmax, int id, uint8_t team);
  bool SinglePellets(const char* message, Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                     uint8_t damage, float size, int id, uint8_t team);
  bool Melee(bool send, Vector3 origin, Vector3 forward, uint8_t damage, float size, float dot, int id, uint8_t team);
  void Interaction(Vector3 origin, Vector3 direction, const char* message, const std::any& arg);
  bool HasTag(const SceneObject& o, const std::vector<std::string>& tags) const;
};

}  // namespace vk
