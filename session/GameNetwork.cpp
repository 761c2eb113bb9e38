#include "session/GameNetwork.h"

#include "platform/core/World.h"
#include "platform/net/NetworkSystem.h"

namespace vk {

void GameNetwork::Disconnect() { StopHost(); }

}  // namespace vk
