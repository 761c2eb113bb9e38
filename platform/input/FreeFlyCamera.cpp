/*
 * Steers the component's own transform from player input. OnStart seeds yaw and pitch from the
 * current rotation; FrameUpdate adds look input to them, rebuilds the rotation without roll, then
 * moves along the new axes.
 */
#include "platform/input/FreeFlyCamera.h"

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/input/InputSystem.h"
#include "platform/math/Scalar.h"

namespace vk {

void FreeFlyCamera::OnStart() {
  Vector3 e = GetTransform().EulerAngles();
  yaw = e.y;
  // Maps 350 degrees to -10; otherwise the clamp in FrameUpdate would snap a slightly raised view
  // to 89.
  pitch = e.x > 180 ? e.x - 360 : e.x;
}

void FreeFlyCamera::FrameUpdate() {
  InputSystem* in = GetWorld().GetSystem<InputSystem>();
  if (!in) return;
  float dt = GetWorld().Time().deltaTime;
  bool looking = lookAlways || in->CursorLocked() || in->GetMouseButton(1);
  float lx = in->GetAxis("Touch X"), ly = in->GetAxis("Touch Y");
  if (looking) {
    lx += in->GetAxis("Mouse X");
    ly += in->GetAxis("Mouse Y");
  }
  yaw = math::Repeat(yaw + lx * lookSpeed, 360.0f);
  // Positive pitch looks down in our frame; moving the mouse up looks up.
  pitch = math::Clamp(pitch - ly * lookSpeed, -89.0f, 89.0f);
  Transform& t = GetTransform();
  t.SetRotation(Quaternion::Euler(pitch, yaw, 0));
  float rise = (in->GetKey(Letter('e')) ? 1.0f : 0.0f) - (in->GetKey(Letter('q')) ? 1.0f : 0.0f);
  Vector3 move = t.Right() * in->GetAxis("Horizontal") + t.Forward() * in->GetAxis("Vertical") + Vector3::Up() * rise;
  float speed = moveSpeed * (in->GetKey(KeyCode::LeftShift) ? fastMultiplier : 1.0f);
  // Clamping stops diagonals from being faster: forward 1 plus right 1 has length 1.41 and is cut
  // to 1.
  t.SetPosition(t.Position() + Vector3::ClampMagnitude(move, 1.0f) * speed * dt);
}

}  // namespace vk
