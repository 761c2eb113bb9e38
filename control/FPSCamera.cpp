/*
 * Places the view camera, item holder and ray pointer each frame from the view flags, then sways
 * the item. FrameUpdate picks first-person or pulled-back framing, reports a change of IsThirdView
 * and ends with Sway, which compares this frame's directions with those saved by the previous one.
 * The aim offset and zoom flag are set from outside and only read here.
 */
#include "control/FPSCamera.h"

#include <cmath>

#include "control/ControlMessages.h"
#include "platform/core/Messages.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/math/Scalar.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"

namespace vk {

namespace {
constexpr float kOffsetRate = 30;    // camera towards its view offset, per second
constexpr float kSwayRate = 10;      // sway towards the turn of this frame
constexpr float kItemRate = 5;       // item view towards its rest + sway + aim position
constexpr float kPointerAhead = 0.7f;  // the ray pointer turns only to points roughly ahead
}  // namespace

void FPSCamera::Reflect(TypeBuilder<FPSCamera>& t) {
  t.Field("ThirdViewOffset", &FPSCamera::ThirdViewOffset)
      .Field("FreeViewOffset", &FPSCamera::FreeViewOffset)
      .Field("ThirdViewZoomMult", &FPSCamera::ThirdViewZoomMult)
      .Field("ThirdViewInvert", &FPSCamera::ThirdViewInvert)
      .Field("MainCamera", &FPSCamera::MainCamera)
      .Field("ViewCamera", &FPSCamera::ViewCamera)
      .Field("FPSItemView", &FPSCamera::FPSItemView)
      .Field("RayPointer", &FPSCamera::RayPointer)
      .Field("HorizonSway", &FPSCamera::HorizonSway)
      .Field("VerticalSway", &FPSCamera::VerticalSway)
      .Field("aimOffset", &FPSCamera::aimOffset)
      .Field("IsThirdView", &FPSCamera::IsThirdView)
      .Field("IsFreeView", &FPSCamera::IsFreeView)
      .Field("zooming", &FPSCamera::zooming)
      .Field("hideWhenScoping", &FPSCamera::hideWhenScoping)
      .Field("swayOffset", &FPSCamera::swayOffset)
      .Field("positionTmpOffset", &FPSCamera::positionTmpOffset);
}

void FPSCamera::OnCreate() {
  if (!ViewCamera.Get()) ViewCamera = Owner().GetComponentInChildren<Camera>(true);
}

// Seeds the values later frames compare against, so a rig that begins in third person sends no
// view change for it, and takes the item's placed position as its rest position.
void FPSCamera::OnStart() {
  if (SceneObject* item = FPSItemView.Get()) positionTmpOffset = item->GetTransform().LocalPosition();
  rootDirTmp = Owner().Root().GetTransform().Forward();
  fpsDirTmp = GetTransform().Forward();
  isThirdViewTmp = IsThirdView;
}

float FPSCamera::FieldOfView() const {
  Camera* c = ViewCamera.Get();
  return c ? c->fieldOfView : 0.0f;
}

void FPSCamera::SetFieldOfView(float fov) {
  // NaN, infinity and angles outside 0 to 180 are dropped, leaving the current field of view.
  if (!std::isfinite(fov) || fov <= 0 || fov >= 180) return;
  if (Camera* c = ViewCamera.Get()) c->fieldOfView = fov;
  if (Camera* gun = MainCamera.Get(); gun && gun != ViewCamera.Get()) gun->fieldOfView = fov;
}

void FPSCamera::FrameUpdate() {
  SceneObject* item = FPSItemView.Get();
  // Without an item holder the whole update is skipped, framing and message included.
  if (!item) return;
  const float dt = GetWorld().Time().deltaTime;
  Camera* view = ViewCamera.Get();
  // Null when the camera sits on the rig object itself, because moving it would then move the rig.
  Transform* viewT = view && &view->Owner() != &Owner() ? &view->Owner().GetTransform() : nullptr;
  SceneObject* pointer = RayPointer.Get();

  if (FirstPersonFraming()) {
    if (viewT) viewT->SetLocalPosition(Vector3::Zero());
    item->GetTransform().SetLocalScale(Vector3::One());
    if (pointer) pointer->GetTransform().SetRotation(Quaternion::LookRotation(GetTransform().Forward(), GetTransform().Up()));
  } else {
    AimRayPointer();
    // With ThirdViewInvert at -1 the default {1, -2, -4} becomes {-1, -2, -4}.
    const Vector3 third{ThirdViewOffset.x * ThirdViewInvert, ThirdViewOffset.y, ThirdViewOffset.z * ThirdViewZoomMult};
    const Vector3 free{FreeViewOffset.x * ThirdViewInvert, FreeViewOffset.y, FreeViewOffset.z};
    if (IsThirdView) {
      // At 60 frames per second this covers half of the remaining distance per frame.
      if (viewT) viewT->SetLocalPosition(Vector3::Lerp(viewT->LocalPosition(), third, kOffsetRate * dt));
      item->GetTransform().SetLocalScale(Vector3::Zero());
    }
    if (IsFreeView) {
      if (viewT) viewT->SetLocalPosition(Vector3::Lerp(viewT->LocalPosition(), free, kOffsetRate * dt));
      item->GetTransform().SetLocalScale(Vector3::Zero());
    }
  }

  if (IsThirdView != isThirdViewTmp) {
    SendMessageUpwards(Owner().Root(), ControlMessages::OnViewChanged);
    isThirdViewTmp = IsThirdView;
  }
  Sway(dt);
}

void FPSCamera::AimRayPointer() {
  SceneObject* pointer = RayPointer.Get();
  Camera* cam = MainCamera.Get() ? MainCamera.Get() : ViewCamera.Get();
  if (!pointer || !cam) return;
  const Transform& ct = cam->Owner().GetTransform();
  // The character's own colliders lie between a pulled-back camera and what it looks at.
  const SceneObject* self = &Owner().Root();
  const RaycastHit* best = nullptr;
  std::vector<RaycastHit> hits = Physics::RaycastAll(GetWorld(), ct.Position(), ct.Forward());
  for (const RaycastHit& h : hits)
    if (h.root != self && (!best || h.distance < best->distance)) best = &h;
  if (!best) return;
  Vector3 dir = best->point - pointer->GetTransform().Position();
  // Closer than 0.00001 units there is no usable direction to normalise.
  if (dir.SqrMagnitude() < 1e-10f) return;
  dir = dir.Normalized();
  // 0.7 is the cosine of about 46 degrees; beyond that the pointer keeps its last rotation.
  if (Vector3::Dot(dir, GetTransform().Forward()) > kPointerAhead)
    pointer->GetTransform().SetRotation(Quaternion::LookRotation(dir, GetTransform().Up()));
}

void FPSCamera::Sway(float dt) {
  SceneObject* item = FPSItemView.Get();
  const Transform& root = Owner().Root().GetTransform();
  const Transform& self = GetTransform();
  float h = 0, v = 0;
  // While aiming, both targets are zero, so sway fades out through the lerps instead of stopping
  // dead.
  if (aimOffset.SqrMagnitude() == 0) {
    // Forward and right are perpendicular, so no turn gives 0. Turning right by 10 degrees gives
    // -0.17, times 0.4 about -0.07, and subtracting swayOffset then moves the item to the right.
    h = Vector3::Dot(root.Right(), rootDirTmp) * HorizonSway;
    v = Vector3::Dot(self.Up(), fpsDirTmp) * VerticalSway;
  }
  rootDirHDot = math::Lerp(rootDirHDot, h, kSwayRate * dt);
  rootDirVDot = math::Lerp(rootDirVDot, v, kSwayRate * dt);
  swayOffset = Vector3{rootDirHDot, rootDirVDot, 0};
  if (item) {
    Transform& it = item->GetTransform();
    it.SetLocalPosition(Vector3::Lerp(it.LocalPosition(), positionTmpOffset - swayOffset + aimOffset, kItemRate * dt));
  }
  // Saved after use: saved earlier, both dot products would be 0 in every frame.
  rootDirTmp = root.Forward();
  fpsDirTmp = self.Forward();
}

}  // namespace vk
