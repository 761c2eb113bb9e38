#pragma once
// What OnCollisionEnter / OnCollisionExit receive. Seen from the receiving side: `collider` is the
// other one. Pointers are valid for the duration of the callback only.
#include <vector>

#include "platform/core/Ref.h"
#include "platform/math/Vector3.h"

namespace vk {

class Collider;
class Rigidbody;
class SceneObject;

struct ContactPoint {
  Vector3 point;            // world, midway between the two surfaces
  Vector3 normal;           // unit, from the other collider towards this one
  float separation = 0.0f;  // negative when the surfaces overlap
};

struct Collision {
  Collider* collider = nullptr;       // the other collider
  Ref<Collider> colliderRef;
  SceneObject* object = nullptr;      // the other collider's object
  Rigidbody* rigidbody = nullptr;     // the other collider's body, if any
  Collider* thisCollider = nullptr;   // the receiving side's collider
  // Linear velocity of this side minus that of the other, both taken before the step that made
  // (or broke) the contact, so an impact reports its closing speed.
  Vector3 relativeVelocity;
  std::vector<ContactPoint> contacts;  // empty for an exit
};

}  // namespace vk
