/*
 * Makes the session's component classes known to the type system, with one RegisterType call for
 * each class; a new session component needs its own call here, along with the include of its
 * header.
 */
#include "session/RegisterSessionTypes.h"

#include "platform/net/RegisterType.h"
#include "session/ConnectingEvent.h"
#include "session/ConnectionInfo.h"
#include "session/GameLobby.h"
#include "session/GameLobbyHook.h"
#include "session/GameNetwork.h"
#include "session/LobbyHook.h"
#include "session/PlayerConnector.h"
#include "session/PlayerLobby.h"
#include "session/PopUpPassword.h"

namespace vk {

void RegisterSessionTypes() {
  RegisterType<GameNetwork>();
  RegisterType<PlayerLobby>();
  RegisterType<PlayerConnector>();
  RegisterType<GameLobby>();
  RegisterType<LobbyHook>();
  RegisterType<GameLobbyHook>();
  RegisterType<ConnectingEvent>();
  RegisterType<ConnectionInfo>();
  RegisterType<PopUpPassword>();
}

}  // namespace vk
