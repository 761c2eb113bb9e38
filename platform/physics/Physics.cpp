/*
 * Looks up the world's PhysicsSystem on each call and forwards the query to it with the arguments
 * unchanged. Without a system, the yes-or-no queries return false and the list queries return an
 * empty vector, so callers need no null check of their own.
 */
#include "platform/physics/Physics.h"

#include "platform/core/World.h"
#include "platform/physics/PhysicsAccess.h"

namespace vk {

PhysicsSystem* Physics::Of(World& world) {
  // Nothing is cached, so the answer follows the world's current systems.
  PhysicsSystem* s = world.GetSystem<PhysicsSystem>();
  if (!s) WarnNoPhysicsSystem(world, "Physics query");
  return s;
}

bool Physics::Raycast(World& world, const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask, QueryTriggers triggers) {
  PhysicsSystem* s = Of(world);
  // The && stops at a null system, so hit keeps whatever the caller had in it.
  return s && s->Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(World& world, const Vector3& origin, const Vector3& direction,
                                            float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  PhysicsSystem* s = Of(world);
  // An empty result can therefore mean no hits or no physics system; callers who must tell them
  // apart can test Of.
  return s ? s->RaycastAll(origin, direction, maxDistance, layerMask, triggers) : std::vector<RaycastHit>{};
}

std::vector<Collider*> Physics::OverlapSphere(World& world, const Vector3& center, float radius, uint32_t layerMask,
                                              QueryTriggers triggers) {
  PhysicsSystem* s = Of(world);
  return s ? s->OverlapSphere(center, radius, layerMask, triggers) : std::vector<Collider*>{};
}

bool Physics::SphereCast(World& world, const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  PhysicsSystem* s = Of(world);
  return s && s->SphereCast(origin, radius, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::CapsuleCast(World& world, const Vector3& point1, const Vector3& point2, float radius,
                          const Vector3& direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                          QueryTriggers triggers) {
  PhysicsSystem* s = Of(world);
  // The two points are the centres of the capsule's end spheres, so its full length is their
  // distance plus twice the radius.
  return s && s->CapsuleCast(point1, point2, radius, direction, hit, maxDistance, layerMask, triggers);
}

}  // namespace vk
