/*
 * Passes the networking component types to RegisterType one by one; a type added to the layer
 * needs its own line here to be included.
 */
#include "platform/net/NetTypes.h"

#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkLobbyManager.h"
#include "platform/net/NetworkLobbyPlayer.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterNetTypes() {
  RegisterType<NetworkIdentity>();
  RegisterType<NetworkBehaviour>();
  RegisterType<NetworkManager>();
  RegisterType<NetworkLobbyManager>();
  RegisterType<NetworkLobbyPlayer>();
}

}  // namespace vk
