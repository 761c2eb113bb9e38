/*
 * Each frame picks a point to watch, turns part of the way towards it, then places the camera at
 * that point plus a fixed offset. The target's own position is used until a ragdoll root is found,
 * after which the root's position takes over. LookAtObject and useragdoll carry this choice from
 * frame to frame, and without a live target the pose is left alone.
 */
#include "core/SpectreCamera.h"

#include "characters/RagdollReplace.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"

namespace vk {

void SpectreCamera::Reflect(TypeBuilder<SpectreCamera>& t) {
  t.Field("LookAtPosition", &SpectreCamera::LookAtPosition)
      .Field("PositionOffset", &SpectreCamera::PositionOffset)
      .Field("LookAtObject", &SpectreCamera::LookAtObject)
      .Field("useragdoll", &SpectreCamera::useragdoll)
      .Field("lookAtSomething", &SpectreCamera::lookAtSomething)
      .Method("Active", &SpectreCamera::Active);
}

void SpectreCamera::Active(bool active) {
  if (Camera* cam = Owner().GetComponent<Camera>()) cam->SetEnabled(active);
}

void SpectreCamera::LookingAtObject(SceneObject* object) {
  if (object != LookAtObject.Get()) useragdoll = false;
  LookAtObject = object;
}

void SpectreCamera::OnStart() {
  // A direction scaled, not a point ahead of the camera: until something is followed the camera
  // keeps its own pose, so this only matters to readers of the field.
  LookAtPosition = GetTransform().Forward() * 10.0f;
}

void SpectreCamera::FrameUpdate() {
  lookAtSomething = false;
  if (SceneObject* target = LookAtObject.Get()) {
    lookAtSomething = true;
    // Once the flag is set the object's own position is no longer read, so if the root disappears
    // the view stays at its last point.
    if (!useragdoll) LookAtPosition = target->GetTransform().Position();
    if (RagdollReplace* ragdoll = target->GetComponent<RagdollReplace>()) {
      if (SceneObject* root = ragdoll->RootRagdoll.Get()) {
        useragdoll = true;
        LookAtPosition = root->GetTransform().Position();
      }
    }
  }
  if (!lookAtSomething) return;
  Transform& t = GetTransform();
  const Vector3 toPoint = LookAtPosition - t.Position();
  // A point almost at the camera gives no usable direction, so the rotation is kept.
  if (toPoint.SqrMagnitude() > 1e-8f) {
    const Quaternion look = Quaternion::LookRotation(toPoint);
    // The blend fraction is frame time times kTurnRate: a 0.02 s frame covers 0.2 of the remaining
    // turn.
    t.SetRotation(Quaternion::Lerp(t.Rotation(), look, GetWorld().Time().deltaTime * kTurnRate));
  }
  // The position jumps without smoothing, and the turn above was measured from the previous
  // position.
  t.SetPosition(LookAtPosition + PositionOffset);
}

}  // namespace vk
