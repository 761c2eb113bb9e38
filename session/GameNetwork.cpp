#include "session/GameNetwork.h"

#include "characters/DamageManager.h"
#include "core/GameManager.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkSystem.h"

namespace vk {

void GameNetwork::Disconnect() { StopHost(); }

void GameNetwork::OnServerAddPlayer(NetworkConnection& conn, int controllerId) {
  PlayerManager* pm = Vornik::Of(*this).playerManager.Get();
  if (!pm || conn.PlayerObject(controllerId)) {
    NetworkManager::OnServerAddPlayer(conn, controllerId);
    return;
  }
  // The first character preset, a random spawn point, no team; the player's name, user id and
  // character choice travel with the session's spawn request.
  SceneObject* player = pm->InstantiatePlayer(conn.Id(), "", "", "", 0, 0, -1);
  if (!player) {
    Log::Warning("The player manager made no character for connection {}", conn.Id());
    return;
  }
  if (!System().AddPlayerForConnection(conn, *player, controllerId)) GetWorld().Destroy(*player);
}

void GameNetwork::FrameUpdate() {
  NetworkManager::FrameUpdate();
  if (!IsDuplicate()) LearnLocalPlayerNetID();
}

void GameNetwork::LearnLocalPlayerNetID() {
  GameManager* gm = Vornik::Of(*this).gameManager.Get();
  NetworkConnection* conn = System().ClientConnection();
  SceneObject* player = conn ? conn->PlayerObject(0) : nullptr;
  auto* character = player ? player->GetComponent<DamageManager>() : nullptr;
  if (gm && character && character->NetID != -1) gm->PlayerNetID = character->NetID;
}

}  // namespace vk
