#pragma once
// The ground the character rides: any collider it stands on is its "platform"; a moving or turning
// one carries the character along.
#include "characters/MovementTransferOnJump.h"
#include "platform/core/SceneObject.h"
#include "platform/core/TypeBuilder.h"
#include "platform/math/Matrix4x4.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace vk {

struct CharacterMotorMovingPlatform {
  VK_RECORD(CharacterMotorMovingPlatform)
  bool enabled = true;
  MovementTransferOnJump movementTransfer = MovementTransferOnJump::PermaTransfer;
  Ref<SceneObject> hitPlatform;     // ground met by the last move (none when it met none)
  Ref<SceneObject> activePlatform;  // ground the character rides
  Vector3 activeLocalPoint;         // the character's base in the platform's space
  Vector3 activeGlobalPoint;        // ... and in world space, at the end of the last update
  Quaternion activeLocalRotation;
  Quaternion activeGlobalRotation;
  Matrix4x4 lastMatrix;             // the platform's local-to-world matrix at the last physics step
  Vector3 platformVelocity;         // of the character's base point, units per second
  bool newPlatform = false;         // the active platform changed since the last velocity update

  static void Reflect(TypeBuilder<CharacterMotorMovingPlatform>& t) {
    t.Field("enabled", &CharacterMotorMovingPlatform::enabled)
        .Field("movementTransfer", &CharacterMotorMovingPlatform::movementTransfer)
        .Field("hitPlatform", &CharacterMotorMovingPlatform::hitPlatform)
        .Field("activePlatform", &CharacterMotorMovingPlatform::activePlatform)
        .Field("activeLocalPoint", &CharacterMotorMovingPlatform::activeLocalPoint)
        .Field("activeGlobalPoint", &CharacterMotorMovingPlatform::activeGlobalPoint)
        .Field("activeLocalRotation", &CharacterMotorMovingPlatform::activeLocalRotation)
        .Field("activeGlobalRotation", &CharacterMotorMovingPlatform::activeGlobalRotation)
        .Field("platformVelocity", &CharacterMotorMovingPlatform::platformVelocity)
        .Field("newPlatform", &CharacterMotorMovingPlatform::newPlatform);
  }
};

}  // namespace vk
