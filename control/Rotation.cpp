/*
 * Spins an object by Axis per second, whatever the frame rate.
 */
#include "control/Rotation.h"

#include "platform/core/World.h"

namespace vk {

void Rotation::FrameUpdate() {
  Transform& t = GetTransform();
  t.SetLocalRotation(t.LocalRotation() * Quaternion::Euler(Axis * GetWorld().Time().deltaTime));
}

}  // namespace vk
