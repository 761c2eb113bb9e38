/*
 * Closes the pause panel in two ways: Resume locks the mouse again for play, while Disconnect
 * quits the match and frees the mouse.
 */
#include "core/GameMenuCanvas.h"

#include "control/MouseLock.h"
#include "core/GameManager.h"
#include "core/Vornik.h"
#include "platform/core/SceneObject.h"

namespace vk {

void GameMenuCanvas::Resume() {
  MouseLock::SetMouseLocked(true);
  Owner().SetActive(false);
}

void GameMenuCanvas::Disconnect() {
  if (GameManager* gm = Vornik::Of(*this).gameManager.Get()) gm->QuitGame();
  MouseLock::SetMouseLocked(false);
  Owner().SetActive(false);
}

}  // namespace vk
