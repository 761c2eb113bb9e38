/*
 * Holds the orbit as two angles that Aim accumulates and LateUpdate turns into a pose, so several
 * Aim calls in one frame simply add up.
 */
#include "control/OrbitCamera.h"

#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/math/Scalar.h"

namespace vk {

void OrbitCamera::Reflect(TypeBuilder<OrbitCamera>& t) {
  t.Field("Target", &OrbitCamera::Target)
      .Field("distance", &OrbitCamera::distance)
      .Field("xSpeed", &OrbitCamera::xSpeed)
      .Field("ySpeed", &OrbitCamera::ySpeed)
      .Field("yMinLimit", &OrbitCamera::yMinLimit)
      .Field("yMaxLimit", &OrbitCamera::yMaxLimit)
      .Field("distanceMin", &OrbitCamera::distanceMin)
      .Field("distanceMax", &OrbitCamera::distanceMax)
      .Field("x", &OrbitCamera::x)
      .Field("y", &OrbitCamera::y)
      .Method("Aim", &OrbitCamera::Aim);
}

void OrbitCamera::OnStart() {
  const Vector3 e = GetTransform().EulerAngles();
  x = e.y;
  y = e.x > 180 ? e.x - 360 : e.x;  // pitch as a signed angle (Euler angles read 0..360)
}

void OrbitCamera::Aim(Vector2 d) {
  // The angles are running sums, so one NaN let in here would stay in them for good.
  if (!std::isfinite(d.x) || !std::isfinite(d.y)) return;
  // Yaw also scales with the distance: by default an input of 1 turns 120 * 5 * 0.02 = 12 degrees,
  // against 2.4 for pitch.
  x += d.x * xSpeed * distance * 0.02f;
  y -= d.y * ySpeed * 0.02f;
}

void OrbitCamera::LateUpdate() {
  SceneObject* target = Target.Get();
  if (!target) return;
  y = math::Clamp(y, yMinLimit, yMaxLimit);
  const Quaternion rotation = Quaternion::Euler(y, x, 0);
  // Stepping back along the rotated forward axis keeps the target in the centre of the view.
  GetTransform().SetPositionAndRotation(target->GetTransform().Position() + rotation * Vector3{0, 0, -distance}, rotation);
}

}  // namespace vk
