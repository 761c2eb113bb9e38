#pragma once
// The motor's record of its last move.
#include <cstdint>
#include <limits>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

struct CharacterMotorMovement {
  VK_RECORD(CharacterMotorMovement)
  uint8_t collisionFlags = 0;  // CollisionFlags bits of the last controller move
  Vector3 velocity;            // measured velocity of the last update (units per second)
  Vector3 frameVelocity;       // platform velocity carried into the air (see MovementTransferOnJump)
  Vector3 hitPoint;            // ground contact of the last move
  Vector3 lastHitPoint{std::numeric_limits<float>::infinity(), 0.0f, 0.0f};

  static void Reflect(TypeBuilder<CharacterMotorMovement>& t) {
    t.Field("collisionFlags", &CharacterMotorMovement::collisionFlags)
        .Field("velocity", &CharacterMotorMovement::velocity)
        .Field("frameVelocity", &CharacterMotorMovement::frameVelocity)
        .Field("hitPoint", &CharacterMotorMovement::hitPoint)
        .Field("lastHitPoint", &CharacterMotorMovement::lastHitPoint);
  }
};

}  // namespace vk
