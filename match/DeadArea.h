#pragma once
// One stage of the shrinking play area, configured on the match manager in stage order.
#include <cstdint>

#include "platform/core/TypeBuilder.h"

namespace vk {

struct DeadArea {
  VK_RECORD(DeadArea)
  float Time = 0;        // seconds the stage waits before its boundary starts to move
  float EscapeTime = 0;  // seconds the boundary takes to reach the stage's circle
  float Radius = 0;      // radius of the stage's safe circle
  uint8_t Damage = 0;    // hit points taken per tick outside the boundary during the stage
  bool AirDrop = false;  // entering this stage sends a supply plane to the new centre

  static void Reflect(TypeBuilder<DeadArea>& t) {
    t.Field("Time", &DeadArea::Time)
        .Field("EscapeTime", &DeadArea::EscapeTime)
        .Field("Radius", &DeadArea::Radius)
        .Field("Damage", &DeadArea::Damage)
        .Field("AirDrop", &DeadArea::AirDrop);
  }
};

}  // namespace vk
