/*
 * Runs a lobby on top of NetworkManager: each player gets a row object in a slot, and the play
 * scene loads once all rows are ready. `lobbySlots` is the shared state. The host fills it when
 * players are added, and a pure client rebuilds it each frame from the rows it finds. Whether the
 * active scene is `lobbyScene` decides if an add-player request yields a row or a game player.
 * Rows outlive scene loads, so returning to the lobby gives a connection its old row back.
 */
#include "platform/net/NetworkLobbyManager.h"

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"

namespace vk {

void NetworkLobbyManager::Reflect(TypeBuilder<NetworkLobbyManager>& t) {
  t.Field("lobbyScene", &NetworkLobbyManager::lobbyScene)
      .Field("playScene", &NetworkLobbyManager::playScene)
      .Field("lobbyPlayerPrefab", &NetworkLobbyManager::lobbyPlayerPrefab)
      .Field("maxPlayers", &NetworkLobbyManager::maxPlayers)
      .Field("maxPlayersPerConnection", &NetworkLobbyManager::maxPlayersPerConnection)
      .Method("CheckReadyToBegin", &NetworkLobbyManager::CheckReadyToBegin)
      .Method("ServerReturnToLobby", &NetworkLobbyManager::ServerReturnToLobby);
}

NetworkLobbyManager* NetworkLobbyManager::ActiveLobby(World& world) {
  // Null when the active manager is not a lobby manager.
  return dynamic_cast<NetworkLobbyManager*>(Active(world));
}

void NetworkLobbyManager::OnCreate() {
  NetworkManager::OnCreate();
  if (IsDuplicate()) return;
  EnsureSlots();
  // The handler holds a Ref and looks the manager up for each message, so a message arriving after
  // the manager is gone is answered with false.
  Ref<NetworkLobbyManager> self(this);
  System().SetLobbyReadyHandler([self](NetworkConnection& conn, uint32_t slot, bool ready) {
    NetworkLobbyManager* m = self.Get();
    return m && m->OnReadyMessage(conn, slot, ready);
  });
}

void NetworkLobbyManager::RegisterPrefabs() {
  NetworkManager::RegisterPrefabs();
  if (lobbyPlayerPrefab.IsSet()) System().RegisterSpawnable(lobbyPlayerPrefab.id);
  EnsureSlots();
}

// The slot table follows maxPlayers (which may be set after creation); occupied slots stay.
void NetworkLobbyManager::EnsureSlots() {
  // Negative counts become 0 and anything above 1000 becomes 1000. Shrinking only removes empty
  // slots from the end: going from 8 slots to 4 with slot 5 occupied drops 7 and 6 and stops,
  // leaving 6.
  size_t want = static_cast<size_t>(std::clamp(maxPlayers, 0, 1000));
  if (lobbySlots.size() < want) lobbySlots.resize(want);
  while (lobbySlots.size() > want && !lobbySlots.back().Get()) lobbySlots.pop_back();
}

NetworkLobbyPlayer* NetworkLobbyManager::SlotPlayer(int slot) const {
  if (slot < 0 || static_cast<size_t>(slot) >= lobbySlots.size()) return nullptr;
  return lobbySlots[slot].Get();
}

bool NetworkLobbyManager::InLobbyScene() const { return GetWorld().ActiveSceneName() == lobbyScene; }

// Only the references are dropped; the row objects and the table's size stay as they are.
void NetworkLobbyManager::ClearSlots() {
  for (auto& s : lobbySlots) s.Reset();
}

// ------------------------------------------------------------------------------------------------
// Host

void NetworkLobbyManager::OnServerAddPlayer(NetworkConnection& conn, int controllerId) {
  if (!InLobbyScene()) {
    OnLobbyServerAddPlayerInGame(conn, controllerId);
    return;
  }
  NetworkSystem& sys = System();
  EnsureSlots();
  // Counts the rows this connection holds for other controllers; one for the requested controller
  // ends the search at once.
  int rows = 0;
  for (auto& s : lobbySlots)
    if (NetworkLobbyPlayer* lp = s.Get(); lp && lp->lobbyConnectionId == conn.Id()) {
      if (lp->lobbyControllerId == controllerId) {
        // Back in the lobby after a match: the row becomes the player object again.
        sys.AddPlayerForConnection(conn, lp->Owner(), controllerId);
        return;
      }
      ++rows;
    }
  if (rows >= maxPlayersPerConnection) {
    Log::Warning("Connection {} already has {} lobby player(s): request refused", conn.Id(), rows);
    return;
  }
  // The lowest free slot is taken, so a slot left in the middle is filled before later ones.
  int slot = -1;
  for (size_t i = 0; i < lobbySlots.size(); ++i)
    if (!lobbySlots[i].Get()) {
      slot = static_cast<int>(i);
      break;
    }
  if (slot < 0) {
    Log::Warning("The lobby is full: connection {} gets no lobby player", conn.Id());
    return;
  }
  // An override may supply its own row object; null falls back to the lobby player template.
  SceneObject* row = OnLobbyServerCreateLobbyPlayer(conn, controllerId);
  if (!row) {
    if (!lobbyPlayerPrefab.IsSet()) {
      Log::Error("No lobby player template is set");
      return;
    }
    row = GetWorld().Instantiate(lobbyPlayerPrefab, Vector3::Zero(), Quaternion::Identity());
    if (!row) return;
  }
  auto* lp = row->GetComponent<NetworkLobbyPlayer>();
  if (!lp || !row->GetComponent<NetworkIdentity>()) {
    Log::Error("The lobby player object {} has no NetworkLobbyPlayer and NetworkIdentity", row->Name());
    GetWorld().Destroy(*row);
    return;
  }
  // The row knows its slot, connection and controller before AddPlayerForConnection gets it. The
  // ready, removal and disconnect paths all match rows by these ids.
  lp->SetSlot(static_cast<uint32_t>(slot));
  lp->lobbyConnectionId = conn.Id();
  lp->lobbyControllerId = controllerId;
  lobbySlots[slot] = Ref<NetworkLobbyPlayer>(lp);
  // The row has to survive the load of the play scene, or there would be nothing to hand back when
  // the lobby returns.
  GetWorld().KeepAcrossSceneLoads(*row);
  // When the player cannot be added, the slot is freed and the row destroyed, so a failed request
  // does not use up a place.
  if (!sys.AddPlayerForConnection(conn, *row, controllerId)) {
    lobbySlots[slot].Reset();
    GetWorld().Destroy(*row);
  }
}

void NetworkLobbyManager::OnLobbyServerAddPlayerInGame(NetworkConnection& conn, int controllerId) {
  // The lobby row may still be the connection's player: the game player takes its place.
  SceneObject* current = conn.PlayerObject(controllerId);
  // Only a lobby row may be replaced. A repeated request during the match finds the game player
  // and is refused.
  if (current && !current->GetComponent<NetworkLobbyPlayer>()) {
    Log::Warning("Connection {} already has a player for controller {}: request refused", conn.Id(), controllerId);
    return;
  }
  CreatePlayerFor(conn, controllerId);
}

bool NetworkLobbyManager::OnReadyMessage(NetworkConnection& conn, uint32_t slot, bool ready) {
  NetworkLobbyPlayer* lp = SlotPlayer(static_cast<int>(slot));
  // The slot number comes from the message, so the row must belong to the sending connection;
  // otherwise one client could set another's ready state.
  if (!lp || lp->lobbyConnectionId != conn.Id()) return false;  // not this connection's row
  lp->SetReadyToBegin(ready);
  if (ready) CheckReadyToBegin();
  return true;
}

void NetworkLobbyManager::CheckReadyToBegin() {
  // Also callable through reflection, so it checks for itself that the server runs and the lobby
  // is the active scene.
  if (!IsServerActive() || !InLobbyScene()) return;
  int occupied = 0;
  for (auto& s : lobbySlots)
    if (NetworkLobbyPlayer* lp = s.Get()) {
      // A single unready row stops the start, while empty slots do not count: with 8 slots and 3
      // rows, those 3 decide.
      if (!lp->ReadyToBegin()) return;
      ++occupied;
    }
  // Without this an empty lobby would count as ready, since no row objected.
  if (occupied > 0) OnLobbyServerPlayersReady();
}

void NetworkLobbyManager::OnLobbyServerPlayersReady() {
  // If the content has no scene by that name, the lobby simply stays open.
  if (GetWorld().Content().HasScene(playScene)) ServerChangeScene(playScene);
}

void NetworkLobbyManager::ServerReturnToLobby() {
  if (IsServerActive() && !InLobbyScene()) ServerChangeScene(lobbyScene);
}

void NetworkLobbyManager::OnServerDisconnect(NetworkConnection& conn) {
  // A connection can hold several rows, one per controller, so the loop goes through the whole
  // table. The rows are already gone when the lobby hook runs, and the base class comes last.
  for (auto& s : lobbySlots)
    if (NetworkLobbyPlayer* lp = s.Get(); lp && lp->lobbyConnectionId == conn.Id()) {
      GetWorld().Destroy(lp->Owner());
      s.Reset();
    }
  OnLobbyServerDisconnect(conn);
  NetworkManager::OnServerDisconnect(conn);
}

// Both ids must match, so the connection's rows for other controllers stay.
void NetworkLobbyManager::OnServerRemovePlayer(NetworkConnection& conn, int controllerId) {
  for (auto& s : lobbySlots)
    if (NetworkLobbyPlayer* lp = s.Get();
        lp && lp->lobbyConnectionId == conn.Id() && lp->lobbyControllerId == controllerId) {
      GetWorld().Destroy(lp->Owner());
      s.Reset();
    }
  OnLobbyServerPlayerRemoved(conn, controllerId);
}

// Rows come back from a match still marked ready. Without the reset, the first ready message in
// the lobby could start the next match at once.
void NetworkLobbyManager::OnServerSceneChanged(const std::string& scene) {
  if (scene == lobbyScene)
    for (auto& s : lobbySlots)
      if (NetworkLobbyPlayer* lp = s.Get()) lp->SetReadyToBegin(false);
  OnLobbyServerSceneChanged(scene);
}

void NetworkLobbyManager::OnStopServer() {
  ClearSlots();
  NetworkManager::OnStopServer();
}

// ------------------------------------------------------------------------------------------------
// Clients

void NetworkLobbyManager::OnClientSceneChanged(NetworkConnection& conn) {
  NetworkSystem& sys = System();
  // Set before the hooks below run, so they see the state of the new scene.
  clientInGame = !InLobbyScene();
  if (clientInGame)
    for (NetworkLobbyPlayer* lp : GetWorld().FindAll<NetworkLobbyPlayer>(true))
      if (lp->inLobby) {
        // The flag makes OnClientExitLobby run once per stay; TrackClientRows sets it again when
        // the row is next seen in the lobby.
        lp->inLobby = false;
        lp->OnClientExitLobby();
      }
  sys.ClientReady();
  // The lobby row is still this client's player object: ask again, the host decides by scene.
  if (autoCreatePlayer) sys.ClientAddPlayer(0);
  OnLobbyClientSceneChanged(conn);
}

void NetworkLobbyManager::OnStopClient() {
  // On a host both roles share the slot table, so stopping only the client must leave the server's
  // rows in place.
  if (!IsServerActive()) ClearSlots();
  clientInGame = false;
  NetworkManager::OnStopClient();
}

// Polls for rows instead of waiting for an event, so a row that appears after the scene change is
// picked up on a later frame.
void NetworkLobbyManager::TrackClientRows() {
  NetworkSystem* sys = GetWorld().GetSystem<NetworkSystem>();
  if (!sys || !sys->ClientActive()) return;
  bool lobby = InLobbyScene();
  for (NetworkLobbyPlayer* lp : GetWorld().FindAll<NetworkLobbyPlayer>(true)) {
    if (!lp->IsClient()) continue;
    // On a host the server side already owns the table. On a pure client the row's own slot number
    // places it, and one beyond the local table is left out.
    if (!sys->ServerActive() && lp->Slot() < lobbySlots.size()) lobbySlots[lp->Slot()] = Ref<NetworkLobbyPlayer>(lp);
    // Runs the enter callback on the first frame the row is seen in the lobby, not on each one.
    if (lobby && !lp->inLobby) {
      lp->inLobby = true;
      lp->OnClientEnterLobby();
    }
  }
}

void NetworkLobbyManager::FrameUpdate() {
  NetworkManager::FrameUpdate();
  // A duplicate manager does no tracking, which would otherwise compete for the same `inLobby`
  // flags.
  if (!IsDuplicate()) TrackClientRows();
}

}  // namespace vk
