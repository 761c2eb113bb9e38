/*
 * Multiplies a small sine-driven turn onto the current local rotation, so successive frames build
 * on each other.
 */
#include "control/CameraSwing.h"

#include <cmath>

#include "platform/core/World.h"

namespace vk {

void CameraSwing::FrameUpdate() {
  const float s = static_cast<float>(std::sin(GetWorld().Time().time));
  Transform& t = GetTransform();
  t.SetLocalRotation(t.LocalRotation() * Quaternion::Euler(Speed * s));
}

}  // namespace vk
