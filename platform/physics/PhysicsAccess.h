#pragma once
// Gives the physics layer's own code access to the private bookkeeping of its components.
// Internal to the physics layer: game code never includes this.
#include "platform/physics/BodyState.h"
#include "platform/physics/Collider.h"
#include "platform/physics/ColliderState.h"
#include "platform/physics/Rigidbody.h"

namespace vk {

struct PhysicsAccess {
  static ColliderState& State(Collider& c) { return *c.state; }
  static const ColliderState& State(const Collider& c) { return *c.state; }
  static BodyState& State(Rigidbody& b) { return *b.state; }
  static const BodyState& State(const Rigidbody& b) { return *b.state; }
  static std::unique_ptr<btCollisionShape> BuildShape(Collider& c, const Vector3& scale, std::string& error) {
    return c.BuildShape(scale, error);
  }
  static bool ShapeFieldsChanged(const Collider& c) { return c.ShapeFieldsChanged(); }
  static void RememberShapeFields(Collider& c) { c.RememberShapeFields(); }
  static bool CanJoinBody(const Collider& c) { return c.CanJoinBody(); }
  static Vector3 ShapeOrigin(const Collider& c) { return c.ShapeOrigin(); }
  static bool KeepsUpright(const Collider& c) { return c.KeepsUpright(); }
};

// Absolute value of each component (scales may be negative for mirroring).
inline Vector3 AbsScale(const Vector3& s) { return Vector3{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; }

}  // namespace vk

namespace vk {
class World;
// Logs, once per world, that a physics component found no PhysicsSystem and does nothing.
void WarnNoPhysicsSystem(World& world, const char* component);
}  // namespace vk
