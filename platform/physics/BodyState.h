#pragma once
// The physics system's bookkeeping for one Rigidbody. Internal to the physics layer.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/physics/BulletConvert.h"

namespace vk {

class Collider;
class PhysicsSystem;

// Carries the pose a kinematic body should reach in the next step; Bullet derives the body's
// velocity from the difference.
class KinematicMotionState : public btMotionState {
 public:
  btTransform target = btTransform::getIdentity();
  void getWorldTransform(btTransform& t) const override { t = target; }
  void setWorldTransform(const btTransform&) override {}
};

struct BodyState {
  PhysicsSystem* system = nullptr;
  size_t registryIndex = std::numeric_limits<size_t>::max();
  bool created = false;        // Bullet objects exist and are in the world
  bool dirty = true;           // compound, mass properties or flags must be rebuilt
  int depth = 0;               // depth of the object in its hierarchy (parents write back first)

  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<KinematicMotionState> motion;
  std::vector<Collider*> children;       // colliders that belong to the body (rebuilt into the compound)
  std::vector<Collider*> compoundOrder;  // index-aligned with the compound's child shapes as they are now

  // What the Bullet body was built from.
  float builtMass = 1.0f;
  bool builtKinematic = false;
  bool builtGravity = true;
  bool builtFreeze = false;
  bool builtAutomaticCom = true;
  Vector3 builtCom;        // centerOfMass field the body was built from
  Vector3 com;             // centre of mass in use, object local space
  uint32_t groupBits = 0;  // layer bits of the body and its colliders
  uint32_t maskBits = 0;
  int builtLayer = 0;

  Pose lastPose;  // object pose written (dynamic) or pushed (kinematic) last
  uint64_t seenStamp = 0;  // the object's transform change stamp when lastPose was taken
  // Accumulated for the next step (Force / Acceleration modes, already in newtons / newton-metres).
  Vector3 force;
  Vector3 torque;
  // Velocities set before the Bullet body existed.
  Vector3 pendingVelocity;
  Vector3 pendingAngularVelocity;
  bool hasPendingVelocity = false;
  Vector3 preStepVelocity;  // linear velocity just before the last step (for impact speeds)
};

}  // namespace vk
