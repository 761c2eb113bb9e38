#include "session/RegisterSessionTypes.h"

#include "platform/net/RegisterType.h"
#include "session/ConnectingEvent.h"
#include "session/ConnectionInfo.h"
#include "session/GameNetwork.h"
#include "session/PlayerLobby.h"
#include "session/PopUpPassword.h"

namespace vk {

void RegisterSessionTypes() {
  RegisterType<GameNetwork>();
  RegisterType<PlayerLobby>();
  RegisterType<ConnectingEvent>();
  RegisterType<ConnectionInfo>();
  RegisterType<PopUpPassword>();
}

}  // namespace vk
