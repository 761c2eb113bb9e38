/*
 * Strikes and pushes what lies around the object once at start, then schedules the object's
 * removal. Explode first collects the colliders in a sphere, then casts one ray from the centre
 * towards each and handles the live colliders along it. The sphere only picks the directions; the
 * rays decide what is struck.
 */
#include "combat/Explosion.h"

#include "characters/DamagePackage.h"
#include "combat/HitMessages.h"
#include "platform/core/Messages.h"
#include "platform/core/World.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace vk {

void Explosion::Reflect(TypeBuilder<Explosion>& t) {
  t.Field("IgnoreTeam", &Explosion::IgnoreTeam)
      .Field("Duration", &Explosion::Duration)
      .Field("Force", &Explosion::Force)
      .Field("Radius", &Explosion::Radius)
      .Field("Damage", &Explosion::Damage)
      .Field("BlockerTag", &Explosion::BlockerTag);
}

void Explosion::OnStart() {
  Explode();
  GetWorld().Destroy(Owner(), Duration);
}

int Explosion::Explode() {
  World& world = GetWorld();
  const Vector3 centre = GetTransform().Position();
  // A Radius of zero, below zero or NaN fails the comparison, so nothing is struck and the result
  // is 0.
  if (!centre.IsFinite() || !(Radius > 0)) return 0;
  PhysicsSystem* physics = Physics::Of(world);
  const uint32_t mask = physics ? physics->DefaultQueryMask() : Physics::kAllLayers;
  // Held as Refs because the receiver of a strike may destroy colliders that come later in the
  // list.
  std::vector<Ref<Collider>> found;
  for (Collider* c : Physics::OverlapSphere(world, centre, Radius, mask)) found.emplace_back(c);
  int strikes = 0;
  for (Ref<Collider>& ref : found) {
    Collider* target = ref.Get();
    if (!target || target->IsPendingDestroy()) continue;
    const Vector3 offset = target->Owner().GetTransform().Position() - centre;
    const float dist = offset.Magnitude();
    const Vector3 u = offset.Normalized();
    // A collider whose object sits at the centre gives no direction to cast along.
    if (u.SqrMagnitude() < 0.5f) continue;
    // The ray ends just past the object's position: at distance 5 it is 5.2 long. That position
    // can lie outside Radius when just the edge of the collider reaches into the sphere, and the
    // ray then runs beyond Radius too.
    std::vector<RaycastHit> hits = Physics::RaycastAll(world, centre, u, dist + kRayOvershoot, mask);
    for (RaycastHit& hit : hits) {
      Collider* c = hit.colliderRef.Get();
      if (!c || c->IsPendingDestroy() || c->Owner().IsPendingDestroy()) continue;
      if (Rigidbody* body = c->AttachedRigidbody())
        body->AddExplosionForce(Force, centre, Radius, kUpwardsModifier, ForceMode::VelocityChange);
      DamagePackage pack;
      pack.Position = hit.point;
      pack.Direction = u * Force;
      pack.Normal = hit.normal;
      pack.Damage = Damage;
      pack.ID = OwnerID;
      pack.Team = IgnoreTeam ? OwnerTeam : uint8_t{0};
      pack.DamageType = 0;
      SendMessage(c->Owner(), HitMessages::OnHit, pack);
      ++strikes;
    }
  }
  return strikes;
}

}  // namespace vk
