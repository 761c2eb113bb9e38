#pragma once
// How the character slides down ground steeper than the controller's slope limit.
#include "platform/core/TypeBuilder.h"

namespace vk {

struct CharacterMotorSliding {
  VK_RECORD(CharacterMotorSliding)
  bool enabled = true;          // read by IsSliding(); the slide itself follows the slope limit
  float slidingSpeed = 15.0f;
  float sidewaysControl = 1.0f; // share of the input across the slope that steers the slide
  float speedControl = 0.4f;    // share of the input along the slope that speeds or slows it

  static void Reflect(TypeBuilder<CharacterMotorSliding>& t) {
    t.Field("enabled", &CharacterMotorSliding::enabled)
        .Field("slidingSpeed", &CharacterMotorSliding::slidingSpeed)
        .Field("sidewaysControl", &CharacterMotorSliding::sidewaysControl)
        .Field("speedControl", &CharacterMotorSliding::speedControl);
  }
};

}  // namespace vk
