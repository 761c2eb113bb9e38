#include "platform/net/NetTypes.h"

#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkLobbyManager.h"
#include "platform/net/NetworkLobbyPlayer.h"
#include "platform/net/NetworkManager.h"

namespace vk {

void RegisterNetTypes() {
  TypeRegistry::Add<NetworkIdentity>();
  TypeRegistry::Add<NetworkBehaviour>();
  TypeRegistry::Add<NetworkManager>();
  TypeRegistry::Add<NetworkLobbyManager>();
  TypeRegistry::Add<NetworkLobbyPlayer>();
  NetRegistry::Register<NetworkLobbyPlayer>();
}

}  // namespace vk
