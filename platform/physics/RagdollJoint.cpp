/*
 * Ties the component's lifetime to its registration with the PhysicsSystem, using a non-null
 * system pointer as the sign of being registered. The constraint is not built here; the two
 * helpers at the end only keep and compare a snapshot of the fields it depends on.
 */
#include "platform/physics/RagdollJoint.h"

#include <btBulletDynamicsCommon.h>

#include "platform/core/World.h"
#include "platform/physics/PhysicsAccess.h"
#include "platform/physics/PhysicsSystem.h"

namespace vk {

void RagdollJoint::Reflect(TypeBuilder<RagdollJoint>& t) {
  t.Field("connectedBody", &RagdollJoint::connectedBody)
      .Field("anchor", &RagdollJoint::anchor)
      .Field("axis", &RagdollJoint::axis)
      .Field("swingLimit1", &RagdollJoint::swingLimit1)
      .Field("swingLimit2", &RagdollJoint::swingLimit2)
      .Field("twistLimit", &RagdollJoint::twistLimit)
      .Field("enableCollision", &RagdollJoint::enableCollision);
}

RagdollJoint::RagdollJoint() = default;

RagdollJoint::~RagdollJoint() {
  // Covers a joint that is destroyed while still registered.
  if (system) system->RemoveJoint(*this);
}

void RagdollJoint::OnEnable() {
  if (system) return;
  PhysicsSystem* s = GetWorld().GetSystem<PhysicsSystem>();
  if (!s) {
    WarnNoPhysicsSystem(GetWorld(), "RagdollJoint");
    return;
  }
  s->AddJoint(*this);
}

void RagdollJoint::OnDisable() {
  if (system) system->RemoveJoint(*this);
}

// The fields are public and have no setters, so edits are found by comparison. The limits have no
// tolerance: 30 to 30.001 counts as a change.
bool RagdollJoint::FieldsChanged() const {
  return connectedBody.Get() != builtConnected || !anchor.ExactlyEquals(builtAnchor) || !axis.ExactlyEquals(builtAxis) ||
         swingLimit1 != builtSwing1 || swingLimit2 != builtSwing2 || twistLimit != builtTwist ||
         enableCollision != builtCollision;
}

// Must copy each field that FieldsChanged compares; one left out would keep reporting a change.
void RagdollJoint::RememberFields() {
  builtConnected = connectedBody.Get();
  builtAnchor = anchor;
  builtAxis = axis;
  builtSwing1 = swingLimit1;
  builtSwing2 = swingLimit2;
  builtTwist = twistLimit;
  builtCollision = enableCollision;
}

}  // namespace vk
