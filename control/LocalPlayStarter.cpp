/*
 * Brings a stand-alone scene into play in stages, checked every frame because the managers and the
 * character may appear at different times. Hosting is tried on the first update, the match flags
 * are set once a game manager exists, and the mouse lock and test keys wait for a playing
 * character. Each one-time stage has its own flag, so later changes to the match state or the
 * mouse lock are not overwritten.
 */
#include "control/LocalPlayStarter.h"

#include "characters/CharacterSystem.h"
#include "characters/DamagePackage.h"
#include "control/MouseLock.h"
#include "core/GameManager.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkSystem.h"
#include "ui/PlayerHUDCanvas.h"

namespace vk {

void LocalPlayStarter::Reflect(TypeBuilder<LocalPlayStarter>& t) {
  t.Field("LockMouse", &LocalPlayStarter::LockMouse).Field("HurtDamage", &LocalPlayStarter::HurtDamage);
}

void LocalPlayStarter::FrameUpdate() {
  HostWhenAlone();
  Vornik& v = Vornik::Of(*this);
  GameManager* gm = v.gameManager.Get();
  if (gm && !matchStarted) {
    matchStarted = true;
    gm->IsPlaying = true;
    gm->IsBattleStart = true;
  }
  PlayerManager* pm = v.playerManager.Get();
  if (!pm || !pm->PlayingCharacter.Get()) return;
  if (LockMouse && !lockedOnce) {
    lockedOnce = true;
    MouseLock::SetMouseLocked(true);
  }
  PlayKeys();
}

void LocalPlayStarter::HostWhenAlone() {
  if (triedHost) return;
  // Set before the attempt, so a failed start is logged once instead of being retried every frame.
  triedHost = true;
  NetworkSystem& net = NetworkSystem::Of(GetWorld());
  if (net.ServerActive() || net.ClientActive()) return;
  NetServerConfig config;
  config.bindAddress = "127.0.0.1";
  // By socket convention, port 0 asks the system for a free port.
  config.port = 0;
  std::string error;
  if (!net.StartHost(config, &error)) Log::Error("Cannot host the local game: {}", error);
}

// Dereferences the player manager and its character unchecked; FrameUpdate calls it only after
// testing both.
void LocalPlayStarter::PlayKeys() {
  Vornik& v = Vornik::Of(*this);
  PlayerManager& pm = *v.playerManager.Get();
  CharacterSystem& c = *pm.PlayingCharacter.Get();
  // Without a pause page nothing else frees the mouse.
  PlayerHUDCanvas* hud = v.Hud.Get();
  if (LockMouse && (!hud || !hud->FindPage("InGameMenu")) && Input::GetKeyDown(KeyCode::Escape))
    MouseLock::SetMouseLocked(!MouseLock::MouseLocked());
  if (Input::GetKeyDown(Letter('k')) && c.IsAlive) {
    DamagePackage hurt;
    hurt.Damage = HurtDamage;
    // From no direction: the dead body falls where the character stood.
    hurt.ID = c.NetID;
    c.DirectDamage(hurt);
  }
  if (!c.IsAlive) {
    if (Input::GetKeyDown(Letter('p'))) pm.SpectreMode(!pm.spectreMode);
    if (Input::GetKeyDown(KeyCode::Return)) {
      pm.SpectreMode(false);
      pm.Respawn(-1);
    }
  }
}

}  // namespace vk
