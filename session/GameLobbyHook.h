#pragma once
// The game's lobby hook: it only looks up the lobby row of the player (nothing is carried over to
// the game player).
#include "session/LobbyHook.h"

namespace vk {

class PlayerLobby;

class GameLobbyHook : public LobbyHook {
  VK_COMPONENT(GameLobbyHook, LobbyHook)
 public:
  // The row last looked up (for whoever extends this).
  Ref<PlayerLobby> lastLobbyPlayer;
  void OnLobbyServerSceneLoadedForPlayer(NetworkLobbyManager& manager, SceneObject& lobbyPlayer,
                                         SceneObject& gamePlayer) override;
};

}  // namespace vk
