/*
 * Keeps wanted angles and eased angles apart: input moves the wanted ones, and the eased ones
 * follow a fraction of the way each frame. Noise and stun are added only while the rotation is
 * built, so neither leaves a lasting change in the view angles.
 */
#include "control/MouseLooking.h"

#include <cmath>

#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/math/Scalar.h"
#include "platform/random/Random.h"

namespace vk {

void MouseLooking::Reflect(TypeBuilder<MouseLooking>& t) {
  t.Field("sensitivityX", &MouseLooking::sensitivityX)
      .Field("sensitivityY", &MouseLooking::sensitivityY)
      .Field("minimumY", &MouseLooking::minimumY)
      .Field("maximumY", &MouseLooking::maximumY)
      .Field("delayMouse", &MouseLooking::delayMouse)
      .Field("noise", &MouseLooking::noise)
      .Field("breathHolding", &MouseLooking::breathHolding)
      .Field("stun", &MouseLooking::stun)
      .Method("Stun", &MouseLooking::Stun);
}

// Yaw and pitch start at 0 and are applied on top of this starting rotation.
void MouseLooking::OnStart() { original = GetTransform().LocalRotation(); }

void MouseLooking::FrameUpdate() {
  const float dt = GetWorld().Time().deltaTime;
  yawTarget += Input::GetAxis("Mouse X") * sensitivityX;
  // The limits bind the wanted pitch only; noise and stun can carry the view past them.
  pitchTarget = math::Clamp(pitchTarget + Input::GetAxis("Mouse Y") * sensitivityY, minimumY, maximumY);
  // Ease: a delay of 1 (or less) follows at once.
  const float delay = std::isfinite(delayMouse) && delayMouse > 1 ? delayMouse : 1.0f;
  // With a delay of 3 and 9 degrees left, this frame turns 3 and leaves 6, the next turns 2 and
  // leaves 4.
  yaw += (yawTarget - yaw) / delay;
  pitch += (pitchTarget - pitch) / delay;
  float shakeX = 0, shakeY = 0;
  if (noise > 0 && !breathHolding) {
    shakeX = Random::Global().Range(-noise, noise);
    shakeY = Random::Global().Range(-noise, noise);
  }
  stun = math::MoveTowards(stun, 0, stunFade * dt);
  const Quaternion yawQ = Quaternion::AngleAxis(yaw + shakeX, Vector3::Up());
  const Quaternion pitchQ = Quaternion::AngleAxis(pitch + shakeY + stun, Vector3::Left());
  GetTransform().SetLocalRotation(original * yawQ * pitchQ);
}

}  // namespace vk
