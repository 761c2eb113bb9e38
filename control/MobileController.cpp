/*
 * Turns the on-screen controls into calls on the playing character's FPSController. The character
 * is looked up afresh through the player manager on each use, so a respawn or a change of
 * character needs no rewiring. FrameUpdate settles visibility first and then forwards input, while
 * the interface's button operations reach the same controller directly.
 */
#include "control/MobileController.h"

#include "characters/CharacterSystem.h"
#include "control/FPSController.h"
#include "control/LookSensitivity.h"
#include "control/MouseLock.h"
#include "control/PlayerInputController.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "platform/core/SceneObject.h"
#include "platform/input/Input.h"

namespace vk {

void MobileController::Reflect(TypeBuilder<MobileController>& t) {
  t.Field("controls", &MobileController::controls)
      .Method("SwithView", &MobileController::SwithView)
      .Method("SwithSideView", &MobileController::SwithSideView)
      .Method("OpenMap", &MobileController::OpenMap)
      .Method("OpenInventory", &MobileController::OpenInventory);
}

void MobileController::OnStart() {
  // A list set in the scene wins. Otherwise the direct children are taken but not this object
  // itself, so hiding them does not stop the updates that show them again.
  if (!controls.empty()) return;
  for (Transform* child : GetTransform().Children()) controls.emplace_back(&child->Owner());
}

FPSController* MobileController::Controller() const {
  PlayerManager* pm = Vornik::Of(*this).playerManager.Get();
  CharacterSystem* c = pm ? pm->PlayingCharacter.Get() : nullptr;
  return c ? c->Owner().GetComponent<FPSController>() : nullptr;
}

void MobileController::Show(bool shown) {
  // SetActive is called only on a real change, since this runs every frame.
  for (const Ref<SceneObject>& r : controls)
    if (SceneObject* o = r.Get(); o && o->ActiveSelf() != shown) o->SetActive(shown);
}

void MobileController::FrameUpdate() {
  PlayerManager* pm = Vornik::Of(*this).playerManager.Get();
  if (!pm || !pm->PlayingCharacter.Get() || !ActsForPlayingCharacter(*this)) {
    Show(false);
    return;
  }
  Show(true);
  if (!MouseLock::IsMobileControl) return;
  FPSController* fps = Controller();
  if (!fps) return;
  fps->MoveCommand({Input::GetAxis("Horizontal"), 0, Input::GetAxis("Vertical")}, Input::GetButton("Jump"));
  // Read every frame, so a changed preference takes effect at once.
  const float s = LookSensitivity::Touch();
  fps->Aim({Input::GetAxis("Touch X") * s, Input::GetAxis("Touch Y") * s});
  // The held state is passed each frame, false included, so the controller also learns of the
  // release; Trigger2 below is true only on the frame of the press.
  fps->Trigger1(Input::GetButton("Touch Fire1"));
  fps->Trigger2(Input::GetButtonDown("Fire2"));
  if (Input::GetButtonDown("Fire3")) {
    fps->OutVehicle();
    fps->Interactive();
  }
  if (Input::GetButtonDown("Submit")) fps->Reload();
  if (Input::GetButtonDown("Crouch")) fps->Sit();
  if (Input::GetButtonDown("View")) fps->SwithView();
  fps->Checking();
}

void MobileController::SwithView() {
  if (FPSController* fps = Controller()) fps->SwithView();
}

void MobileController::SwithSideView() {
  if (FPSController* fps = Controller()) fps->SwithSideView();
}

void MobileController::OpenMap() { ToggleHudPanel(*this, "Map"); }
void MobileController::OpenInventory() { ToggleHudPanel(*this, "Inventory"); }

}  // namespace vk
