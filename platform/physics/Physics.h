#pragma once
// The physics queries as free functions of a World, for code that has no PhysicsSystem at hand.
// With no PhysicsSystem in the world they find nothing (and warn once).
#include <vector>

#include "platform/physics/PhysicsSystem.h"

namespace vk {

class World;

class Physics {
 public:
  static constexpr float kInfinity = PhysicsSystem::kInfinity;
  static constexpr uint32_t kAllLayers = PhysicsSettings::kAllLayers;

  // The world's physics system, or null (warning once per world).
  static PhysicsSystem* Of(World& world);

  static bool Raycast(World& world, const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance = kInfinity, uint32_t layerMask = kAllLayers,
                      QueryTriggers triggers = QueryTriggers::UseGlobal);
  static std::vector<RaycastHit> RaycastAll(World& world, const Vector3& origin, const Vector3& direction,
                                            float maxDistance = kInfinity, uint32_t layerMask = kAllLayers,
                                            QueryTriggers triggers = QueryTriggers::UseGlobal);
  static std::vector<Collider*> OverlapSphere(World& world, const Vector3& center, float radius,
                                              uint32_t layerMask = kAllLayers,
                                              QueryTriggers triggers = QueryTriggers::UseGlobal);
  static bool SphereCast(World& world, const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance = kInfinity, uint32_t layerMask = kAllLayers,
                         QueryTriggers triggers = QueryTriggers::UseGlobal);
  static bool CapsuleCast(World& world, const Vector3& point1, const Vector3& point2, float radius,
                          const Vector3& direction, RaycastHit& hit, float maxDistance = kInfinity,
                          uint32_t layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::UseGlobal);
};

}  // namespace vk
