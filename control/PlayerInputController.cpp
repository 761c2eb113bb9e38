/*
 * Polls the desktop controls once a frame and passes them to the playing character's
 * FPSController, with HUD pages toggled by message instead. The checks narrow step by step: first
 * whether this copy may act, then the match pages, then whether the character is the local
 * player's own. Two helpers here, the page toggle and the playing-character test, are shared with
 * MobileController.
 */
#include "control/PlayerInputController.h"

#include <string>

#include "characters/CharacterSystem.h"
#include "control/ControlMessages.h"
#include "control/FPSController.h"
#include "control/LookSensitivity.h"
#include "control/MouseLock.h"
#include "core/GameManager.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "platform/core/Messages.h"
#include "platform/core/SceneObject.h"
#include "platform/input/Input.h"
#include "ui/PlayerHUDCanvas.h"

namespace vk {

void ToggleHudPanel(const Component& from, const char* name) {
  if (PlayerHUDCanvas* hud = Vornik::Of(from).Hud.Get())
    SendMessage(hud->Owner(), ControlMessages::TogglePanelByName, std::string(name));
}

bool ActsForPlayingCharacter(const Component& input) {
  PlayerManager* pm = Vornik::Of(input).playerManager.Get();
  CharacterSystem* playing = pm ? pm->PlayingCharacter.Get() : nullptr;
  // Looked up on the root, so an input component deeper in a character's hierarchy still finds its
  // character. Without a character on the root the component may act; with one, it may not while
  // nobody is being played.
  auto* own = input.Owner().Root().GetComponent<CharacterSystem>();
  return !own || own == playing;
}

void PlayerInputController::FrameUpdate() {
  // On a character's object only the playing character's copy reads input, so a scene with several
  // characters does not deliver every key several times.
  // On touch devices MobileController reads the same names; only one of the two may act on them.
  if (!ActsForPlayingCharacter(*this) || MouseLock::IsMobileControl) return;
  GameManager* gm = Vornik::Of(*this).gameManager.Get();
  // Handled before the character checks below, so a component outside a character can open these
  // pages even while there is no playing character.
  if (gm && gm->IsPlaying) {
    if (Input::GetKeyDown(KeyCode::Escape)) ToggleHudPanel(*this, "InGameMenu");
    if (Input::GetKeyDown(Letter('n'))) ToggleHudPanel(*this, "Scoreboard");
  }
  PlayerManager* pm = Vornik::Of(*this).playerManager.Get();
  CharacterSystem* c = pm ? pm->PlayingCharacter.Get() : nullptr;
  if (!c || !c->IsMine) return;
  FPSController* fps = c->Owner().GetComponent<FPSController>();
  if (!fps) return;

  fps->MoveCommand({Input::GetAxis("Horizontal"), 0, Input::GetAxis("Vertical")}, Input::GetButton("Jump"));
  if (Input::GetKeyDown(Letter('c')) || Input::GetButtonDown("Crouch")) fps->Sit();
  // Read once and used twice: the vehicle exit comes before look and triggers, the interaction
  // after them.
  const bool interact = Input::GetKeyDown(Letter('f')) || Input::GetButtonDown("Interact");
  if (interact) fps->OutVehicle();
  // Passed every frame, so letting go of the key ends the sprint request too.
  fps->Sprint(Input::GetKey(KeyCode::LeftShift));
  // While the mouse is free none of these three calls is made, so clicks meant for the interface
  // do not reach the weapon.
  if (MouseLock::MouseLocked()) {
    const float s = LookSensitivity::Mouse();
    fps->Aim({Input::GetAxis("Mouse X") * s, Input::GetAxis("Mouse Y") * s});
    fps->Trigger1(Input::GetButton("Fire1"));
    fps->Trigger2(Input::GetButtonDown("Fire2"));
  }
  if (interact) fps->Interactive();
  if (Input::GetKeyDown(Letter('v')) || Input::GetButtonDown("View")) fps->SwithView();
  if (Input::GetKeyDown(Letter('b'))) fps->SwithSideView();
  if (Input::GetKeyDown(Letter('r')) || Input::GetButtonDown("Reload")) fps->Reload();
  if (Input::GetKeyDown(KeyCode::Tab)) ToggleHudPanel(*this, "Inventory");
  if (Input::GetKeyDown(Letter('m'))) ToggleHudPanel(*this, "Map");
  fps->Checking();
}

}  // namespace vk
