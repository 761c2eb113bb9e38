#pragma once
// The capsule of a character in one body state (standing, crouching, falling, ...), selected by the
// motor's MovementIndex.
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

struct MotorPreset {
  VK_RECORD(MotorPreset)
  Vector3 Center{0.0f, 0.9f, 0.0f};        // capsule centre, object local space
  float Height = 1.8f;
  float Redius = 0.3f;                     // capsule radius
  Vector3 FPSCamOffset{0.0f, 1.5f, 0.0f};  // where first-person control puts the camera

  static void Reflect(TypeBuilder<MotorPreset>& t) {
    t.Field("Center", &MotorPreset::Center)
        .Field("Height", &MotorPreset::Height)
        .Field("Redius", &MotorPreset::Redius)
        .Field("FPSCamOffset", &MotorPreset::FPSCamOffset);
  }
};

}  // namespace vk
