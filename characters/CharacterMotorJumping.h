#pragma once
// Jump tuning and the state of the current jump.
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

struct CharacterMotorJumping {
  VK_RECORD(CharacterMotorJumping)
  bool enabled = true;
  float baseHeight = 1.6f;       // height of a tap
  float extraHeight = 1.6f;      // added while the button is held
  float perpAmount = 2.0f;       // how far the jump leans towards the ground normal
  float steepPerpAmount = 1.5f;  // the same on ground too steep to stand on
  bool jumping = false;
  bool holdingJumpButton = false;
  float lastStartTime = 0.0f;
  float lastButtonDownTime = -100.0f;
  Vector3 jumpDir{0.0f, 1.0f, 0.0f};

  static void Reflect(TypeBuilder<CharacterMotorJumping>& t) {
    t.Field("enabled", &CharacterMotorJumping::enabled)
        .Field("baseHeight", &CharacterMotorJumping::baseHeight)
        .Field("extraHeight", &CharacterMotorJumping::extraHeight)
        .Field("perpAmount", &CharacterMotorJumping::perpAmount)
        .Field("steepPerpAmount", &CharacterMotorJumping::steepPerpAmount)
        .Field("jumping", &CharacterMotorJumping::jumping)
        .Field("holdingJumpButton", &CharacterMotorJumping::holdingJumpButton)
        .Field("lastStartTime", &CharacterMotorJumping::lastStartTime)
        .Field("lastButtonDownTime", &CharacterMotorJumping::lastButtonDownTime)
        .Field("jumpDir", &CharacterMotorJumping::jumpDir);
  }
};

}  // namespace vk
