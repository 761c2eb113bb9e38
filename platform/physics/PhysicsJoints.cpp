// PhysicsSystem: building and removing the constraints of ragdoll joints.
#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/math/Scalar.h"
#include "platform/physics/PhysicsAccess.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/PhysicsWorldParts.h"
#include "platform/physics/RagdollJoint.h"

namespace vk {

namespace {

using A = PhysicsAccess;

// An object may carry several Rigidbody components; the first one whose Bullet body exists in this
// very system is used.
Rigidbody* SimulatedBodyOn(SceneObject* o, const PhysicsSystem* system) {
  if (!o) return nullptr;
  for (Rigidbody* rb : o->GetComponents<Rigidbody>())
    if (A::State(*rb).system == system && A::State(*rb).created) return rb;
  return nullptr;
}

}  // namespace

// The world keeps a plain pointer to the constraint, so it must be removed there before being
// freed. Calling this on a joint without a constraint just clears the body pointers.
void PhysicsSystem::DestroyJoint(RagdollJoint& j) {
  if (j.constraint) {
    parts->world.removeConstraint(j.constraint.get());
    j.constraint.reset();
  }
  j.bodyA = nullptr;
  j.bodyB = nullptr;
}

// The constraint refers to both Bullet bodies, so it cannot stay once b is taken away. The joint
// itself stays listed and is marked dirty.
void PhysicsSystem::DetachAllJointsOf(Rigidbody& b) {
  for (RagdollJoint* j : joints) {
    if (j && (j->bodyA == &b || j->bodyB == &b)) {
      DestroyJoint(*j);
      MarkDirty(*j);
    }
  }
}

void PhysicsSystem::RebuildJoint(RagdollJoint& j) {
  // Cleared before any check, so a joint that fails below is left without a constraint but no
  // longer dirty.
  j.dirty = false;
  DestroyJoint(j);
  j.RememberFields();
  Rigidbody* b = SimulatedBodyOn(&j.Owner(), this);
  if (!b) {
    Log::Error("RagdollJoint on \"{}\" needs a simulated Rigidbody on its own object", j.Owner().Path());
    return;
  }
  Rigidbody* a = j.connectedBody.Get();
  if (a && !(A::State(*a).system == this && A::State(*a).created)) a = nullptr;
  // Only an unset reference searches the parents, and the nearest simulated body wins. A reference
  // that is set but not simulated here ends in the error below.
  if (!a && j.connectedBody.IsUnset())
    for (SceneObject* o = j.Owner().Parent(); o && !a; o = o->Parent()) a = SimulatedBodyOn(o, this);
  if (!a || a == b) {
    Log::Error("RagdollJoint on \"{}\" has no other simulated body to connect to", j.Owner().Path());
    return;
  }
  if (!j.anchor.IsFinite() || !j.axis.IsFinite() || j.axis.SqrMagnitude() < 1e-12f) {
    Log::Error("RagdollJoint on \"{}\": anchor and axis must be finite and the axis non-zero", j.Owner().Path());
    return;
  }
  const Transform& t = j.GetTransform();
  Vector3 anchorWorld = t.TransformPoint(j.anchor);
  Vector3 axisWorld = t.TransformDirection(j.axis).Normalized();
  // The joint frame: its X axis is the twist axis.
  btTransform frame = ToBt(anchorWorld, Quaternion::FromToRotation(Vector3::Right(), axisWorld));
  btRigidBody& ra = *A::State(*a).body;
  btRigidBody& rb = *A::State(*b).body;
  // Both local frames come from one world frame, so the pose at build time becomes the joint's
  // rest pose.
  btTransform frameA = ra.getWorldTransform().inverse() * frame;
  btTransform frameB = rb.getWorldTransform().inverse() * frame;
  auto c = std::make_unique<btConeTwistConstraint>(ra, rb, frameA, frameB);
  // Limits are held to 0 to 180 degrees: -20 becomes 0 and 90 becomes about 1.571 radians.
  auto rad = [](float deg) { return math::Clamp(deg, 0.0f, 180.0f) * math::kDeg2Rad; };
  c->setLimit(rad(j.swingLimit1), rad(j.swingLimit2), rad(j.twistLimit));
  // Bullet's second argument disables collisions between the linked bodies, hence the negation.
  parts->world.addConstraint(c.get(), !j.enableCollision);
  j.constraint = std::move(c);
  j.bodyA = a;
  j.bodyB = b;
}

}  // namespace vk
