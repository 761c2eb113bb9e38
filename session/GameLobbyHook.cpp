/*
 * Keeps the PlayerLobby component found on the reported lobby row; the manager and game player go
 * unused.
 */
#include "session/GameLobbyHook.h"

#include "platform/core/SceneObject.h"
#include "session/PlayerLobby.h"

namespace vk {

void GameLobbyHook::OnLobbyServerSceneLoadedForPlayer(NetworkLobbyManager&, SceneObject& lobbyPlayer, SceneObject&) {
  lastLobbyPlayer = lobbyPlayer.GetComponent<PlayerLobby>();
}

}  // namespace vk
