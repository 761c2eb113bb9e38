#pragma once
// The view switcher on a character: first-person (body parts hidden, FPS camera on), third-person
// (body shown, the FPS camera pulled back over the shoulder) or free view (an orbit camera around
// the character instead of the FPS camera). Only the local player's own character shows a camera;
// every other character shows its body and keeps its cameras off.
//
// It runs late in the frame, after every frame update, so the cameras follow the final pose.
#include <vector>

#include "control/PlayerViewType.h"
#include "platform/core/TemplateRef.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class FPSCamera;
class CharacterSystem;
class OrbitCamera;

class PlayerView : public Behaviour {
  VK_COMPONENT(PlayerView, Behaviour)
 public:
  Ref<::vk::FPSCamera> FPSCamera;          // the first in its children, found at creation
  TemplateRef FreeCamera;                  // orbit-camera template
  std::vector<Ref<SceneObject>> PlayerObjects;  // body parts hidden in first-person view
  Ref<SceneObject> freeCamera;             // the instantiated orbit camera
  float OrbitDistance = 5;
  PlayerViewType View = PlayerViewType::FirstVeiw;
  Ref<CharacterSystem> character;          // found at creation

  static void Reflect(TypeBuilder<PlayerView>& t);

  void OnCreate() override;
  void OnStart() override;
  void LateUpdate() override;
  void OnDestroy() override;

  // First-person <-> third-person; free view (and None) are left as they are.
  void SwithView();
  // The other shoulder in third-person view.
  void SwithViewSide();
  // The orbit camera of the free view, when it exists and is enabled on an active object.
  OrbitCamera* ActiveOrbitCamera() const;
  // The orbit camera component, whatever its state (null when none was made).
  OrbitCamera* Orbit() const;

 private:
  void UpdateView();
  void MakeFreeCamera();
  bool LocalPlayers() const;
};

}  // namespace vk
