/*
 * Waits out DisableDelay from the start time, then tests the root's speed each frame until Freeze
 * ends the component's work.
 */
#include "characters/RagdollReplace.h"

#include "platform/core/World.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace vk {

namespace {
constexpr float kRestSqrSpeed = 0.01f;  // 0.1 units per second
}

void RagdollReplace::OnStart() {
  timeTemp = static_cast<float>(GetWorld().Time().time);
  // A root set in content wins; otherwise the first rigid body found in the hierarchy stands for
  // the whole body.
  if (!RootRagdoll.Get())
    if (Rigidbody* rb = Owner().GetComponentInChildren<Rigidbody>(true)) RootRagdoll = &rb->Owner();
}

void RagdollReplace::FrameUpdate() {
  if (GetWorld().Time().time < timeTemp + DisableDelay) return;
  SceneObject* root = RootRagdoll.Get();
  Rigidbody* rb = root ? root->GetComponent<Rigidbody>() : nullptr;
  // A missing root or rigid body counts as at rest, so such a body still gets frozen.
  if (!root || !rb || rb->Velocity().SqrMagnitude() <= kRestSqrSpeed) Freeze();
}

void RagdollReplace::Freeze() {
  // Kinematic comes first: gravity no longer moves the parts, so they stay put once their
  // colliders are gone.
  for (Rigidbody* rb : Owner().GetComponentsInChildren<Rigidbody>(true)) rb->SetKinematic(true);
  for (Collider* c : Owner().GetComponentsInChildren<Collider>(true)) GetWorld().Destroy(*c);
  GetWorld().Destroy(*this);
}

}  // namespace vk
