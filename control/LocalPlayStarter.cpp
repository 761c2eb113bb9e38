#include "control/LocalPlayStarter.h"

#include "characters/CharacterSystem.h"
#include "control/MouseLock.h"
#include "core/GameManager.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "ui/PlayerHUDCanvas.h"
#include "platform/net/NetworkSystem.h"

namespace vk {

void LocalPlayStarter::Reflect(TypeBuilder<LocalPlayStarter>& t) {
  t.Field("CharacterTemplate", &LocalPlayStarter::CharacterTemplate)
      .Field("SpawnPoint", &LocalPlayStarter::SpawnPoint)
      .Field("PlayerNetID", &LocalPlayStarter::PlayerNetID)
      .Field("LockMouse", &LocalPlayStarter::LockMouse)
      .Field("spawned", &LocalPlayStarter::spawned);
}

void LocalPlayStarter::FrameUpdate() {
  // A scene without a HUD has no pause page to free the mouse: Escape frees it and takes it back.
  if (!spawned.IsUnset() && LockMouse && !Vornik::Of(*this).Hud.Get() && Input::GetKeyDown(KeyCode::Escape))
    MouseLock::SetMouseLocked(!MouseLock::MouseLocked());
  if (!spawned.IsUnset() || !CharacterTemplate.IsSet()) return;
  NetworkSystem& net = NetworkSystem::Of(GetWorld());
  if (!net.ServerActive() && !net.ClientActive() && !triedHost) {
    triedHost = true;
    NetServerConfig config;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    std::string error;
    if (!net.StartHost(config, &error)) Log::Error("Cannot host the local game: {}", error);
  }
  if (!net.ServerActive()) return;
  // The host's own client takes part at once (client calls reach only ready clients).
  if (NetworkConnection* client = net.ClientConnection(); client && !client->IsReady() && net.ClientConnected())
    net.ClientReady();
  NetworkConnection* local = net.LocalConnection();
  if (!local) return;
  if (!net.IsSpawnable(CharacterTemplate.id) && !net.RegisterSpawnable(CharacterTemplate.id)) {
    Log::Error("\"{}\" cannot be spawned", CharacterTemplate.id);
    CharacterTemplate = {};
    return;
  }
  SceneObject* at = SpawnPoint.Get();
  const Vector3 position = at ? at->GetTransform().Position() : GetTransform().Position();
  SceneObject* o = GetWorld().Instantiate(CharacterTemplate, position, Quaternion::Identity());
  CharacterSystem* c = o ? o->GetComponent<CharacterSystem>() : nullptr;
  if (!c || !net.Spawn(*o, local)) {
    Log::Error("\"{}\" is no character that can be spawned", CharacterTemplate.id);
    if (o) GetWorld().Destroy(*o);
    CharacterTemplate = {};
    return;
  }
  c->NetID = PlayerNetID;
  c->SetDirtyBits(0xFFFFFFFFu);
  if (GameManager* gm = Vornik::Of(*this).gameManager.Get()) {
    gm->PlayerNetID = PlayerNetID;
    gm->IsPlaying = true;
  }
  if (PlayerManager* pm = Vornik::Of(*this).playerManager.Get()) pm->PlayingCharacter = c;
  spawned = c;
  if (LockMouse) MouseLock::SetMouseLocked(true);
}

}  // namespace vk
