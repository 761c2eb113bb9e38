#pragma once
// An extension point of the lobby: a component that hears, for each player, that the host loaded
// the play scene, with the player's lobby row and the game player that took its place. The base
// does nothing; nothing in the game calls it today.
#include "platform/core/TypeBuilder.h"

namespace vk {

class NetworkLobbyManager;
class SceneObject;

class LobbyHook : public Behaviour {
  VK_COMPONENT(LobbyHook, Behaviour)
 public:
  virtual void OnLobbyServerSceneLoadedForPlayer(NetworkLobbyManager& manager, SceneObject& lobbyPlayer,
                                                 SceneObject& gamePlayer) {}
};

}  // namespace vk
