/*
 * Flies a free camera straight from input: the starting pose is split into yaw and pitch, and each
 * frame rebuilds the rotation from those two angles, so no roll can build up.
 */
#include "control/FPSFlyCamera.h"

#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/math/Scalar.h"

namespace vk {

void FPSFlyCamera::OnStart() {
  const Vector3 e = GetTransform().EulerAngles();
  yaw = e.y;
  // Pitch turns about the left axis, opposite in sign to Euler x: x = 350 gives 10, x = 20 gives
  // -20.
  pitch = e.x > 180 ? 360 - e.x : -e.x;
}

void FPSFlyCamera::FrameUpdate() {
  const float dt = GetWorld().Time().deltaTime;
  yaw += Input::GetAxis("Mouse X") * sensitivity;
  pitch = math::Clamp(pitch + Input::GetAxis("Mouse Y") * sensitivity, minimumY, maximumY);
  Transform& t = GetTransform();
  t.SetRotation(Quaternion::AngleAxis(yaw, Vector3::Up()) * Quaternion::AngleAxis(pitch, Vector3::Left()));
  const Vector3 move = t.Forward() * Input::GetAxis("Vertical") + t.Right() * Input::GetAxis("Horizontal");
  if (move.IsFinite()) t.SetPosition(t.Position() + move * (speed * dt));
}

}  // namespace vk
