/*
 * Applies one operation to all the rigid bodies found under the owner. The hierarchy is searched
 * again on each call instead of keeping a list, so no body pointers are held between calls.
 */
#include "platform/physics/Ragdoll.h"

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RagdollJoint.h"
#include "platform/physics/Rigidbody.h"

namespace vk {

void Ragdoll::Reflect(TypeBuilder<Ragdoll>& t) { t.Method("Freeze", &Ragdoll::Freeze); }

std::vector<Rigidbody*> Ragdoll::Bodies() const { return Owner().GetComponentsInChildren<Rigidbody>(true); }

void Ragdoll::SetKinematic(bool kinematic) {
  for (Rigidbody* b : Bodies()) b->SetKinematic(kinematic);
}

void Ragdoll::AddVelocityChange(const Vector3& delta) {
  for (Rigidbody* b : Bodies()) b->AddForce(delta, ForceMode::VelocityChange);
}

void Ragdoll::Freeze() {
  frozen = true;
  // Done before the joints go, so that no dynamic bones are left to fall apart without them.
  SetKinematic(true);
  World& world = GetWorld();
  for (RagdollJoint* j : Owner().GetComponentsInChildren<RagdollJoint>(true)) world.Destroy(*j);
  for (Collider* c : Owner().GetComponentsInChildren<Collider>(true)) world.Destroy(*c);
}

}  // namespace vk
