/*
 * Casts the rays and overlaps behind shots, melee strikes and interaction, and tells the struck
 * objects by message. The public shot and melee methods are thin fronts: Pellets pierces through
 * several colliders, SinglePellets takes one hit per ray, and Melee tests a cone inside a sphere.
 * The Test variants of the shots send OnHitTest in place of OnHit, while the melee test sends
 * nothing. Receivers run inside SendMessage and may destroy objects, so colliders are kept as Refs
 * and checked again before use.
 */
#include "combat/FPSRayActive.h"

#include <algorithm>

#include "characters/CharacterMessages.h"
#include "characters/CharacterSystem.h"
#include "characters/DamagePackage.h"
#include "combat/HitMessages.h"
#include "combat/PelletSpread.h"
#include "platform/core/Messages.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"

namespace vk {

namespace {

// Shots and melee strikes leave out the "ignore raycast" layers.
uint32_t RayQueryMask(World& world) {
  // A world without a physics system falls back to the full layer mask.
  PhysicsSystem* physics = Physics::Of(world);
  return physics ? physics->DefaultQueryMask() : Physics::kAllLayers;
}

// A collider that was destroyed since the cast (its object may be going too).
bool ColliderGone(const Collider* c) { return !c || c->IsPendingDestroy() || c->Owner().IsPendingDestroy(); }

// What a ray or an overlap tells the object it struck.
DamagePackage HitPackage(Vector3 at, Vector3 direction, Vector3 normal, uint8_t damage, int id, uint8_t team) {
  DamagePackage pack;
  pack.Position = at;
  pack.Direction = direction;
  pack.Normal = normal;
  pack.Damage = damage;
  pack.ID = id;
  pack.Team = team;
  return pack;
}

// The squared limit 1e-12 is a length of 0.000001; a shorter direction is too small to normalise
// into a meaningful ray.
bool RayUsable(Vector3 origin, Vector3 direction) {
  return origin.IsFinite() && direction.IsFinite() && direction.SqrMagnitude() > 1e-12f;
}

}  // namespace

void FPSRayActive::Reflect(TypeBuilder<FPSRayActive>& t) {
  t.Field("Sorting", &FPSRayActive::Sorting)
      .Field("IgnoreTag", &FPSRayActive::IgnoreTag)
      .Field("DestroyerTag", &FPSRayActive::DestroyerTag);
}

// Tags must match exactly, and an empty list matches nothing.
bool FPSRayActive::HasTag(const SceneObject& o, const std::vector<std::string>& tags) const {
  return std::find(tags.begin(), tags.end(), o.Tag()) != tags.end();
}

bool FPSRayActive::ShootRay(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                            uint8_t damage, float size, uint8_t hitmax, int id, uint8_t team) {
  return Pellets(HitMessages::OnHit, origin, direction, num, spread, seed, damage, size, hitmax, id, team);
}

bool FPSRayActive::ShootRayTest(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                                uint8_t damage, float size, uint8_t hitmax, int id, uint8_t team) {
  return Pellets(HitMessages::OnHitTest, origin, direction, num, spread, seed, damage, size, hitmax, id, team);
}

// Each pellet is a ray of its own with its own count of strikes: 8 pellets with hitmax 3 can send
// up to 24 messages, and one object may receive several of them. The result says whether a message
// was sent, not whether a receiver took damage.
bool FPSRayActive::Pellets(const char* message, Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread,
                           uint8_t seed, uint8_t damage, float size, uint8_t hitmax, int id, uint8_t team) {
  if (num == 0) return false;
  World& world = GetWorld();
  const uint32_t mask = RayQueryMask(world);
  SceneObject& me = Owner();
  SceneObject& myRoot = me.Root();
  bool struck = false;
  for (const Vector3& d : PelletSpread::Directions(direction, num, spread, seed)) {
    // The negated comparison also rejects a NaN size.
    if (!RayUsable(origin, d) || !(size > 0)) continue;
    int count = 0;
    for (const RaycastHit& hit : Physics::RaycastAll(world, origin, d.Normalized(), size, mask)) {
      // A receiver of an earlier hit may have destroyed what comes next.
      Collider* collider = hit.colliderRef.Get();
      if (ColliderGone(collider)) continue;
      SceneObject& o = collider->Owner();
      // Skipped colliders neither use up hitmax nor stop the ray. This test comes before the
      // destroyer check, so an object tagged in both lists lets the ray through.
      if (HasTag(o, IgnoreTag) || &o == &me) continue;
      SceneObject& root = o.Root();
      if (&root == &myRoot || &root == &me) continue;  // the shooter's own body
      // The package carries the pellet direction as PelletSpread gave it; only the cast uses the
      // normalised one.
      const DamagePackage pack = HitPackage(hit.point, d, hit.normal, damage, id, team);
      const bool destroyer = HasTag(o, DestroyerTag);  // read before the receivers run
      SendMessage(o, message, pack);
      struck = true;
      // Counted after the send: with hitmax 3 the third strike ends this ray, and a hitmax of 0
      // still lets one strike through, as 1 does.
      if (++count >= hitmax) break;
      // The destroyer object is itself struck before it stops the ray; the remaining pellets still
      // fly.
      if (destroyer) break;
    }
  }
  return struck;
}

bool FPSRayActive::ShootSingleRay(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                                  uint8_t damage, float size, int id, uint8_t team) {
  return SinglePellets(HitMessages::OnHit, origin, direction, num, spread, seed, damage, size, id, team);
}

bool FPSRayActive::ShootSingleRayTest(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                                      uint8_t damage, float size, int id, uint8_t team) {
  return SinglePellets(HitMessages::OnHitTest, origin, direction, num, spread, seed, damage, size, id, team);
}

// Takes the one hit that Raycast reports for each pellet. Unlike Pellets it applies neither the
// tag lists nor the own-body test, so whatever is hit gets the message and ends that pellet.
bool FPSRayActive::SinglePellets(const char* message, Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread,
                                 uint8_t seed, uint8_t damage, float size, int id, uint8_t team) {
  if (num == 0) return false;
  World& world = GetWorld();
  const uint32_t mask = RayQueryMask(world);
  bool struck = false;
  for (const Vector3& d : PelletSpread::Directions(direction, num, spread, seed)) {
    RaycastHit hit;
    if (!RayUsable(origin, d) || !(size > 0) || !Physics::Raycast(world, origin, d.Normalized(), hit, size, mask))
      continue;
    Collider* collider = hit.colliderRef.Get();
    if (ColliderGone(collider)) continue;
    const DamagePackage pack = HitPackage(hit.point, d, hit.normal, damage, id, team);
    SendMessage(collider->Owner(), message, pack);
    struck = true;
  }
  return struck;
}

// A single shot with fixed reach and damage. A hit on this very object ends the call without a
// message; the ray is not continued behind it.
void FPSRayActive::ShootRayOnce(Vector3 origin, Vector3 direction, int id, uint8_t team) {
  World& world = GetWorld();
  RaycastHit hit;
  if (!RayUsable(origin, direction) ||
      !Physics::Raycast(world, origin, direction.Normalized(), hit, kOnceReach, RayQueryMask(world)))
    return;
  Collider* collider = hit.colliderRef.Get();
  if (ColliderGone(collider) || &collider->Owner() == &Owner()) return;
  const DamagePackage pack = HitPackage(hit.point, direction, hit.normal, kOnceDamage, id, team);
  SendMessage(collider->Owner(), HitMessages::OnHit, pack);
}

bool FPSRayActive::Overlap(Vector3 origin, Vector3 forward, uint8_t damage, float size, float dot, int id,
                           uint8_t team) {
  return Melee(true, origin, forward, damage, size, dot, id, team);
}

bool FPSRayActive::OverlapTest(Vector3 origin, Vector3 forward, uint8_t damage, float size, float dot, int id,
                               uint8_t team) {
  return Melee(false, origin, forward, damage, size, dot, id, team);
}

// Strikes objects within size of origin whose direction lies inside a cone around forward. Both
// modes apply the same tests, so a test call answers what a real strike would find at that moment;
// send adds only the log line and the messages.
bool FPSRayActive::Melee(bool send, Vector3 origin, Vector3 forward, uint8_t damage, float size, float dot, int id,
                         uint8_t team) {
  if (!origin.IsFinite() || !forward.IsFinite() || !(size > 0)) return false;
  World& world = GetWorld();
  SceneObject& me = Owner();
  // The cone is measured against the unit forward, whatever length the caller passed.
  const Vector3 ahead = forward.Normalized();
  std::vector<Ref<Collider>> found;
  for (Collider* c : Physics::OverlapSphere(world, origin, size, RayQueryMask(world))) found.emplace_back(c);
  bool struck = false;
  for (Ref<Collider>& ref : found) {
    Collider* collider = ref.Get();
    if (ColliderGone(collider)) continue;
    SceneObject& o = collider->Owner();
    if (&o == &me || &o.Root() == &me) continue;
    if (send) Log::Info("{}", o.Root().Name());
    // The direction goes to the object's position, not to the nearest point of its collider, so a
    // large object can touch the sphere and still fall outside the cone.
    const Vector3 n = (o.GetTransform().Position() - origin).Normalized();
    // dot is the cosine of the cone's half angle: 0.5 accepts up to 60 degrees off forward. A
    // target as far to the side as it is ahead gives about 0.707, so it is struck with 0.5 and
    // refused with 0.8.
    if (Vector3::Dot(n, ahead) < dot) continue;
    struck = true;
    if (!send) continue;
    // An overlap has no contact point, so the object's position stands in for it, and the normal
    // is the direction from origin to the object rather than a surface normal.
    const DamagePackage pack = HitPackage(o.GetTransform().Position(), forward, n, damage, id, team);
    SendMessage(o, HitMessages::OnHit, pack);
  }
  return struck;
}

void FPSRayActive::ActiveRay(Vector3 origin, Vector3 direction) {
  // The argument travels in the std::any as a CharacterSystem pointer, and receivers must read it
  // as exactly that type. Without the component the any holds a null pointer and is not empty.
  Interaction(origin, direction, CharacterMessages::Pickup, Owner().GetComponent<CharacterSystem>());
}

void FPSRayActive::ActiveLocalRay(Vector3 origin, Vector3 direction) {
  Interaction(origin, direction, CharacterMessages::PickupLocal, Owner().GetComponent<CharacterSystem>());
}

void FPSRayActive::CheckingRay(Vector3 origin, Vector3 direction) {
  // Sends an empty any, so a receiver of this message has no character to read from it.
  Interaction(origin, direction, CharacterMessages::GetInfo, {});
}

void FPSRayActive::Interaction(Vector3 origin, Vector3 direction, const char* message, const std::any& arg) {
  if (!RayUsable(origin, direction)) return;
  // Interaction must reach world items' trigger colliders.
  std::vector<Ref<Collider>> found;
  // The colliders are gathered before any message goes out, so receivers cannot disturb the query.
  // Nothing stops this ray: each live collider within kInteractionReach is told, including those
  // behind another.
  for (const RaycastHit& hit : Physics::RaycastAll(GetWorld(), origin, direction.Normalized(), kInteractionReach,
                                                   Physics::kAllLayers, QueryTriggers::Collide))
    found.push_back(hit.colliderRef);
  // Checked again for each collider, because an earlier receiver may have removed it, as a
  // picked-up item might be.
  for (Ref<Collider>& ref : found)
    if (Collider* c = ref.Get(); !ColliderGone(c)) SendMessage(c->Owner(), message, arg);
}

}  // namespace vk
