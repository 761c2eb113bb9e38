#pragma once
// One hit of a ray or shape query. The raw pointers are valid until the end of the current frame's
// pass (objects are only torn down between passes); keep `colliderRef` to hold on to the collider.
#include "platform/core/Ref.h"
#include "platform/math/Vector3.h"

namespace vk {

class Collider;
class Rigidbody;
class SceneObject;

struct RaycastHit {
  Vector3 point;
  Vector3 normal;            // unit, facing the query's origin side of the surface
  float distance = 0.0f;     // along the query direction from its origin (for casts: of the shape's centre)
  Collider* collider = nullptr;
  Ref<Collider> colliderRef;
  SceneObject* object = nullptr;  // the collider's object
  SceneObject* root = nullptr;    // the root of that object's hierarchy
  Rigidbody* rigidbody = nullptr; // the body the collider belongs to, if any
  int triangleIndex = -1;         // triangle of a mesh or terrain collider, else -1
};

}  // namespace vk
