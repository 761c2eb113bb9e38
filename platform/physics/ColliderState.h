#pragma once
// The physics system's bookkeeping for one Collider. Internal to the physics layer.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/physics/BulletConvert.h"

namespace vk {

class CharacterController;
class PhysicsSystem;
class Rigidbody;
class Transform;

// Tags in btCollisionObject::getUserIndex(): what getUserPointer() points at.
enum BulletObjectKind : int {
  kKindNone = 0,
  kKindCollider = 1,  // user pointer: Collider* (a standalone collision object)
  kKindBody = 2,      // user pointer: Rigidbody* (its compound's children are colliders)
};

struct ColliderState {
  PhysicsSystem* system = nullptr;  // set while registered; cleared when the system goes away
  uint64_t stableId = 0;
  size_t registryIndex = std::numeric_limits<size_t>::max();
  bool dirty = true;  // shape or attachment must be rebuilt at the next flush

  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;  // when standalone (static, trigger, controller, mesh, terrain)
  Rigidbody* compoundBody = nullptr;          // when a child of this body's compound shape
  int childIndex = -1;                        // index in that compound
  Rigidbody* attachedBody = nullptr;          // nearest registered body on the object or its parents
  CharacterController* ancestorController = nullptr;  // nearest controller above (never itself)
  std::string lastError;                       // reported once until it changes
  bool poseError = false;                      // a non-finite object pose was reported
  bool isController = false;                   // the collider is a CharacterController
  bool outOfStep = false;                      // a static object held by the broadphase alone (not by the Bullet world)
  bool queryOnly = false;                      // ... by the broadphase of query-only colliders (with outOfStep)
  // Place in the system's per-step check: its list of built static colliders or of all the others.
  bool watchedStatic = false;
  size_t watchIndex = std::numeric_limits<size_t>::max();

  // What the current shape and attachment were built from; a difference triggers a rebuild.
  Vector3 builtScale;
  Vector3 builtCenter;
  bool builtTrigger = false;
  int builtLayer = 0;
  const Transform* builtParent = nullptr;

  Pose lastPose;  // world pose of the object last pushed to a standalone collision object
  uint64_t seenStamp = 0;  // the object's transform change stamp when lastPose was taken
  bool poseDeferred = false;  // moved on a query-only layer; pushed before the next query that looks
};

}  // namespace vk
