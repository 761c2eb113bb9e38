#pragma once
// The network session of the game: hosting, joining and leaving. It sits on the object named
// "GameManager". (Hosting, joining, the match list and the lobby arrive with the session subsystem.)
#include "platform/core/TypeBuilder.h"

namespace vk {

class GameNetwork : public Behaviour {
  VK_COMPONENT(GameNetwork, Behaviour)
 public:
  // Stops hosting: server and client, whichever run.
  virtual void Disconnect();
};

}  // namespace vk
