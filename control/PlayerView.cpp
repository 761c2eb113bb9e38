/*
 * Applies the chosen view by switching objects on and off: the body parts, the FPS camera's object
 * and a separately instantiated orbit camera. The switching operations only change a value;
 * LateUpdate reads it and reapplies the whole state each frame, which also corrects a character
 * whose ownership changes after it started. The FPS camera's third-person flag and its offset for
 * the current movement state are passed on last.
 */
#include "control/PlayerView.h"

#include "characters/CharacterMotor.h"
#include "characters/CharacterSystem.h"
#include "control/FPSCamera.h"
#include "control/OrbitCamera.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"

namespace vk {

void PlayerView::Reflect(TypeBuilder<PlayerView>& t) {
  t.Field("FPSCamera", &PlayerView::FPSCamera)
      .Field("FreeCamera", &PlayerView::FreeCamera)
      .Field("PlayerObjects", &PlayerView::PlayerObjects)
      .Field("freeCamera", &PlayerView::freeCamera)
      .Field("OrbitDistance", &PlayerView::OrbitDistance)
      .Field("View", &PlayerView::View)
      .Field("character", &PlayerView::character)
      .Method("SwithView", &PlayerView::SwithView)
      .Method("SwithViewSide", &PlayerView::SwithViewSide);
}

void PlayerView::OnCreate() {
  // A reference already set is kept; only an empty one is searched for.
  if (!FPSCamera.Get()) FPSCamera = Owner().GetComponentInChildren<::vk::FPSCamera>(true);
  if (!character.Get()) character = Owner().GetComponent<CharacterSystem>();
}

bool PlayerView::LocalPlayers() const {
  CharacterSystem* c = character.Get();
  return c && c->IsMine;
}

void PlayerView::OnStart() {
  MakeFreeCamera();
  UpdateView();
}

void PlayerView::MakeFreeCamera() {
  // Called again every frame, so it returns early once a camera exists, and also while the
  // character is not the local player's or no template is set.
  if (freeCamera.Get() || !LocalPlayers() || !FreeCamera.IsSet()) return;
  // At the character, turned as the template is (its pitch is where the orbit starts).
  if (SceneObject* cam = GetWorld().Instantiate(FreeCamera)) {
    cam->GetTransform().SetPosition(GetTransform().Position());
    freeCamera = cam;
  }
}

void PlayerView::OnDestroy() {
  // The orbit camera is a scene object of its own; it goes with the character it follows.
  if (SceneObject* cam = freeCamera.Get()) GetWorld().Destroy(*cam);
}

OrbitCamera* PlayerView::Orbit() const {
  SceneObject* cam = freeCamera.Get();
  return cam ? cam->GetComponent<OrbitCamera>() : nullptr;
}

OrbitCamera* PlayerView::ActiveOrbitCamera() const {
  OrbitCamera* o = Orbit();
  return o && o->IsActiveAndEnabled() ? o : nullptr;
}

void PlayerView::LateUpdate() {
  // A character spawned for the local player learns that it is his only after it started.
  MakeFreeCamera();
  // UpdateView does not touch the orbit camera in third-person view or None, so it is switched off
  // for them here. For a character that is not the local player's, UpdateView then turns it off
  // whatever the view.
  if (SceneObject* cam = freeCamera.Get()) cam->SetActive(View == PlayerViewType::FreeView);
  UpdateView();
  ::vk::FPSCamera* fps = FPSCamera.Get();
  if (!fps) return;
  fps->IsThirdView = View == PlayerViewType::ThirdView;
  CharacterSystem* c = character.Get();
  CharacterMotor* motor = c ? c->Motor.Get() : nullptr;
  // An index beyond the presets leaves the camera where it was instead of reading past the end.
  if (c && motor && c->MovementIndex < motor->MotorPreset.size())
    fps->GetTransform().SetLocalPosition(motor->MotorPreset[c->MovementIndex].FPSCamOffset);
}

void PlayerView::UpdateView() {
  ::vk::FPSCamera* fps = FPSCamera.Get();
  SceneObject* fpsObject = fps ? &fps->Owner() : nullptr;
  SceneObject* cam = freeCamera.Get();
  auto showBody = [&](bool shown) {
    for (const Ref<SceneObject>& part : PlayerObjects)
      if (SceneObject* o = part.Get()) o->SetActive(shown);
  };
  // Decided before the view is looked at, so another player's character shows its body even when
  // its View says first person, the default.
  if (!LocalPlayers()) {
    if (fpsObject) fpsObject->SetActive(false);
    if (cam) cam->SetActive(false);
    showBody(true);
    return;
  }
  switch (View) {
    case PlayerViewType::FirstVeiw:
      showBody(false);
      if (fpsObject) fpsObject->SetActive(true);
      if (cam) cam->SetActive(false);
      break;
    case PlayerViewType::FreeView:
      showBody(true);
      if (fpsObject) fpsObject->SetActive(false);
      if (cam) cam->SetActive(true);
      break;
    case PlayerViewType::ThirdView:
      // A scope that hides the body keeps it hidden while zoomed.
      if (!(fps && fps->zooming && fps->hideWhenScoping)) showBody(true);
      break;
    case PlayerViewType::None:
      break;
  }
}

// Only the value changes here; the objects follow at the next LateUpdate.
void PlayerView::SwithView() {
  if (View == PlayerViewType::FirstVeiw) View = PlayerViewType::ThirdView;
  else if (View == PlayerViewType::ThirdView) View = PlayerViewType::FirstVeiw;
}

void PlayerView::SwithViewSide() {
  // The sign picks the shoulder, so a second call restores the first side.
  if (::vk::FPSCamera* fps = FPSCamera.Get()) fps->ThirdViewInvert = -fps->ThirdViewInvert;
}

}  // namespace vk
