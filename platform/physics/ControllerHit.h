#pragma once
// One contact met by CharacterController::Move, passed to OnControllerHit of every component of the
// controller's object while the move runs. Pointers are valid for the duration of the callback.
#include "platform/core/Ref.h"
#include "platform/math/Vector3.h"

namespace vk {

class CharacterController;
class Collider;
class Rigidbody;
class SceneObject;

struct ControllerHit {
  CharacterController* controller = nullptr;
  Collider* collider = nullptr;     // what was hit
  Ref<Collider> colliderRef;
  SceneObject* object = nullptr;    // its object
  Rigidbody* rigidbody = nullptr;   // its body, if any
  Vector3 point;                    // world contact point
  Vector3 normal;                   // unit, from the surface towards the capsule
  Vector3 moveDirection;            // unit direction of the sweep that met the contact
  float moveLength = 0.0f;          // distance the capsule had travelled in this move before the contact
};

}  // namespace vk
