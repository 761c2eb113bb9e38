#pragma once
// Ragdoll: put on the root of a hierarchy of bones that carry Rigidbody, collider and RagdollJoint
// components. It drives them as one: Freeze turns every body kinematic and destroys every collider
// under it, leaving the pose as it lies (a dead body that no longer reacts to anything).
#include <vector>

#include "platform/core/TypeBuilder.h"

namespace vk {

class Collider;
class Rigidbody;

class Ragdoll : public Component {
  VK_COMPONENT(Ragdoll, Component)
 public:
  static void Reflect(TypeBuilder<Ragdoll>& t);

  // Every body on this object and its children, depth first.
  std::vector<Rigidbody*> Bodies() const;
  void SetKinematic(bool kinematic);
  // All bodies kinematic, all colliders (and joints) destroyed.
  void Freeze();
  bool IsFrozen() const { return frozen; }
  // The same velocity change for every body (knocking the body over on death).
  void AddVelocityChange(const Vector3& delta);

 private:
  bool frozen = false;
};

}  // namespace vk
