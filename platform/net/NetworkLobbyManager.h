#pragma once
// NetworkLobbyManager: a NetworkManager with a lobby. In the lobby scene each add-player request
// takes the first free slot (at most maxPlayersPerConnection per connection) and gets a copy of
// the lobby-player template; rows report ready; when every occupied slot is ready the manager
// hears OnLobbyServerPlayersReady (default: change to the play scene). In any other scene an
// add-player request is handed to the game (OnLobbyServerAddPlayerInGame; default: a copy of the
// player template replaces the row as the connection's player, once). Rows keep their slots for
// the whole session and are destroyed when it ends.
#include <string>
#include <vector>

#include "platform/net/NetworkLobbyPlayer.h"
#include "platform/net/NetworkManager.h"

namespace vk {

class NetworkLobbyManager : public NetworkManager {
  VK_COMPONENT(NetworkLobbyManager, NetworkManager)
 public:
  std::string lobbyScene = "mainmenu";
  std::string playScene = "grimvale";
  TemplateRef lobbyPlayerPrefab;
  int maxPlayers = 4;
  int maxPlayersPerConnection = 1;

  static void Reflect(TypeBuilder<NetworkLobbyManager>& t);
  static NetworkLobbyManager* ActiveLobby(World& world);

  // One entry per possible lobby player (maxPlayers); null where the slot is free. Kept on the
  // host, with a copy on each client.
  const std::vector<Ref<NetworkLobbyPlayer>>& LobbySlots() const { return lobbySlots; }
  NetworkLobbyPlayer* SlotPlayer(int slot) const;
  bool InLobbyScene() const;
  // This client has loaded a scene other than the lobby.
  bool ClientLoadedGameScene() const { return clientInGame; }
  // Host: checks every occupied slot and notifies when all are ready.
  void CheckReadyToBegin();
  void ServerReturnToLobby();

  // --- lobby hooks (host) ---
  // Return the row object for a new lobby player, or null to get a copy of lobbyPlayerPrefab.
  virtual SceneObject* OnLobbyServerCreateLobbyPlayer(NetworkConnection& conn, int controllerId) { return nullptr; }
  virtual void OnLobbyServerPlayerRemoved(NetworkConnection& conn, int controllerId) {}
  virtual void OnLobbyServerDisconnect(NetworkConnection& conn) {}
  virtual void OnLobbyServerPlayersReady();
  virtual void OnLobbyServerSceneChanged(const std::string& scene) {}
  virtual void OnLobbyServerAddPlayerInGame(NetworkConnection& conn, int controllerId);
  // --- lobby hooks (clients) ---
  virtual void OnLobbyClientSceneChanged(NetworkConnection& conn) {}

  // --- NetworkManager ---
  void OnServerAddPlayer(NetworkConnection& conn, int controllerId) override;
  void OnServerDisconnect(NetworkConnection& conn) override;
  void OnServerRemovePlayer(NetworkConnection& conn, int controllerId) override;
  void OnServerSceneChanged(const std::string& scene) override;
  void OnClientSceneChanged(NetworkConnection& conn) override;
  void OnStopServer() override;
  void OnStopClient() override;

  void OnCreate() override;
  void FrameUpdate() override;

 protected:
  void RegisterPrefabs() override;

 private:
  void EnsureSlots();
  bool OnReadyMessage(NetworkConnection& conn, uint32_t slot, bool ready);
  void ClearSlots();
  void TrackClientRows();

  std::vector<Ref<NetworkLobbyPlayer>> lobbySlots;
  bool clientInGame = false;
};

}  // namespace vk
