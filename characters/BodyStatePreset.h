#pragma once
// One body state of a character (standing, crouching, ...): its move speeds, the first-person pitch
// limits and the upper-chest offset used by the aim sync.
#include "platform/core/TypeBuilder.h"

namespace vk {

struct BodyStatePreset {
  VK_RECORD(BodyStatePreset)
  float MoveSpeed = 3;
  float MoveSpeedMax = 5;
  float FPSCameraMinY = -90;
  float FPSCameraMaxY = 90;
  float UpperChestOffset = -90;
  static void Reflect(TypeBuilder<BodyStatePreset>& t) {
    t.Field("MoveSpeed", &BodyStatePreset::MoveSpeed)
        .Field("MoveSpeedMax", &BodyStatePreset::MoveSpeedMax)
        .Field("FPSCameraMinY", &BodyStatePreset::FPSCameraMinY)
        .Field("FPSCameraMaxY", &BodyStatePreset::FPSCameraMaxY)
        .Field("UpperChestOffset", &BodyStatePreset::UpperChestOffset);
  }
};

}  // namespace vk
