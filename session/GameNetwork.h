#pragma once
// The network session of the game: hosting, joining and leaving. It sits on the object named
// "GameManager" and is the session's network manager: a client that connects asks for its player
// (the documented Ready, AddPlayer flow) and the host makes it from the player template the scene
// gives (`playerPrefab`); a scene without one gives connections no player object.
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
};

}  // namespace vk
