#pragma once
// The first-person camera rig on a character: it sits at the eye (PlayerView puts it at the body
// state's camera offset) and pitches with the look. Under it:
//  - ViewCamera, the camera that draws the world (the first camera among its children): at the
//    rig's centre in first-person view, pulled back to ThirdViewOffset (x mirrored by
//    ThirdViewInvert) in third-person view, and to FreeViewOffset in free view;
//  - MainCamera, the camera that draws the item in the hands on top (HideGun switches it);
//  - FPSItemView, the holder of the first-person item, which sways against turns and moves to the
//    aim offset while zoomed; scaled to nothing in third-person view;
//  - RayPointer, origin and direction of interaction rays: the camera's forward in first person;
//    in third person it turns towards what the camera looks at (when that is roughly ahead).
// When the third-person flag changes, "OnViewChanged" goes upwards from the character's root.
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class Camera;

class FPSCamera : public Behaviour {
  VK_COMPONENT(FPSCamera, Behaviour)
 public:
  Vector3 ThirdViewOffset{1, -2, -4};
  Vector3 FreeViewOffset{0, 0, -10};
  float ThirdViewZoomMult = 1;
  int ThirdViewInvert = 1;  // +1 / -1 selects the shoulder side
  Ref<Camera> MainCamera;
  Ref<Camera> ViewCamera;   // found among the children at creation when unset
  Ref<SceneObject> FPSItemView;
  Ref<SceneObject> RayPointer;
  float HorizonSway = 0.4f;
  float VerticalSway = 0.4f;
  Vector3 aimOffset;
  bool IsThirdView = false;
  bool IsFreeView = false;
  bool zooming = false;
  bool hideWhenScoping = false;
  Vector3 swayOffset;
  Vector3 positionTmpOffset;
  Vector3 rootDirTmp;
  Vector3 fpsDirTmp;
  float rootDirHDot = 0;
  float rootDirVDot = 0;
  Vector3 rootDifPos;
  bool isThirdViewTmp = false;

  static void Reflect(TypeBuilder<FPSCamera>& t);

  void OnCreate() override;
  void OnStart() override;
  void FrameUpdate() override;

  // The field of view of the view camera (zoom); 0 without one.
  float FieldOfView() const;
  void SetFieldOfView(float fov);
  // First-person framing: not third-person, or zoomed through a scope that hides the body.
  bool FirstPersonFraming() const { return !IsThirdView || (zooming && hideWhenScoping); }

 private:
  void AimRayPointer();
  void Sway(float dt);
};

}  // namespace vk
