#pragma once
// The network session of the game: hosting, joining and leaving. It sits on the object named
// "GameManager" and is the session's network manager: a client that connects asks for its player
// (the documented Ready, AddPlayer flow) and the host has the player manager make the player's
// character at a spawn point (PlayerManager::InstantiatePlayer); in a scene without a player
// manager the connection gets a copy of the scene's player template (`playerPrefab`), or nothing.
//
// Until the player connection object of the session arrives, a connection's character is its player
// object, and the player's network id is the number of the connection on the host: the host decides
// it, never the client, and the client learns it from its own character (GameManager.PlayerNetID).
// (The match list, the lobby and the game types arrive with the session subsystem.)
#include "platform/net/NetworkManager.h"

namespace vk {

class GameNetwork : public NetworkManager {
  VK_COMPONENT(GameNetwork, NetworkManager)
 public:
  // The game's scenes decide where to go when networking stops.
  GameNetwork() { offlineScene.clear(); }

  // Stops hosting: server and client, whichever run.
  virtual void Disconnect();

  void OnServerAddPlayer(NetworkConnection& conn, int controllerId) override;
  void FrameUpdate() override;

 private:
  void LearnLocalPlayerNetID();
};

}  // namespace vk
