/*
 * Decides each frame whether the mouse is locked, from the local character's life, the result
 * pages and the player's keys.
 */
#include "match/MatchCursor.h"

#include "characters/CharacterSystem.h"
#include "control/MouseLock.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "platform/input/Input.h"
#include "ui/PlayerHUDCanvas.h"

namespace vk {

void MatchCursor::FrameUpdate() {
  if (MouseLock::IsMobileControl) return;
  Vornik& v = Vornik::Of(*this);
  PlayerManager* pm = v.playerManager.Get();
  CharacterSystem* c = pm ? pm->PlayingCharacter.Get() : nullptr;
  PlayerHUDCanvas* hud = v.Hud.Get();
  bool result = hud && (hud->IsPanelOpened("Win") || hud->IsPanelOpened("Lose"));
  if (!c || !c->IsAlive || result) {
    if (MouseLock::MouseLocked()) MouseLock::SetMouseLocked(false);
    // Leaving here keeps a click on a result page from locking the mouse again.
    return;
  }
  if (MouseLock::MouseLocked()) {
    if (Input::GetKeyDown(KeyCode::Escape)) MouseLock::SetMouseLocked(false);
  } else if (!takenOnce || Input::GetMouseButtonDown(0)) {
    // The first lock needs no click; after Escape or a death, a left click is required.
    takenOnce = true;
    MouseLock::SetMouseLocked(true);
  }
}

}  // namespace vk
