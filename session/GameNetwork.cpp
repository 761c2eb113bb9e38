/*
 * Carries a session from the menu's choice to the return to the lobby, mostly by overriding lobby
 * manager hooks and calling the base class around its own work. On the host, StartServerGame only
 * arms a countdown; FrameUpdate advances it, and its end sends the begin message and changes to
 * the play scene, where the match manager is spawned and early player requests are served. Kicks
 * work the same way: KickPlayer queues a deadline and a later frame closes the connection. Answers
 * from the match service arrive in the OnMatch hooks, which take down the processing indicator
 * that the requests put up.
 */
#include "session/GameNetwork.h"

#include <algorithm>
#include <cmath>

#include "characters/DamageManager.h"
#include "core/GameManager.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "platform/core/Messages.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkSystem.h"
#include "session/ConnectingEvent.h"
#include "session/PlayerConnector.h"
#include "session/PlayerLobby.h"
#include "session/PlayerName.h"
#include "session/SpawnMessages.h"

namespace vk {

void GameNetwork::Reflect(TypeBuilder<GameNetwork>& t) {
  // Registers the settings and the operations that take no arguments; run state such as
  // startingServer and currentMatchID is left out.
  t.Field("NetworkGamePlay", &GameNetwork::NetworkGamePlay)
      .Field("HostPassword", &GameNetwork::HostPassword)
      .Field("HostNameFillter", &GameNetwork::HostNameFillter)
      .Field("AutoStart", &GameNetwork::AutoStart)
      .Field("ServeForever", &GameNetwork::ServeForever)
      .Field("ResultsSeconds", &GameNetwork::ResultsSeconds)
      .Field("RestartMatchInPlace", &GameNetwork::RestartMatchInPlace)
      .Field("Inventory", &GameNetwork::Inventory)
      .Method("JoinGame", &GameNetwork::JoinGame)
      .Method("StartServerGame", &GameNetwork::StartServerGame)
      .Method("FindInternetMatch", &GameNetwork::FindInternetMatch)
      .Method("DestroyMatch", &GameNetwork::DestroyMatch)
      .Method("LeaveMatch", &GameNetwork::LeaveMatch)
      .Method("Disconnect", &GameNetwork::Disconnect);
}

std::string MatchInfoText(const MatchInfo& info) {
  return "[match " + std::to_string(info.networkId) + " at " + info.address + ":" + std::to_string(info.port) + "]";
}

// The menu is held as a plain Behaviour, so the cast gives null both when none is set and when the
// component does not implement SessionMenu. Callers test the result each time.
SessionMenu* GameNetwork::Menu() const { return dynamic_cast<SessionMenu*>(menuRef.Get()); }

void GameNetwork::RegisterPrefabs() {
  NetworkLobbyManager::RegisterPrefabs();
  // OnServerSceneChanged spawns the match manager over the network from this template, so it is
  // registered along with the lobby manager's own.
  if (NetworkGamePlay.IsSet()) System().RegisterSpawnable(NetworkGamePlay.id);
}

// ------------------------------------------------------------------------------------------------
// Entering a game

void GameNetwork::EnterGame(VornikGameType type, const std::string& scene) {
  switch (type) {
    case VornikGameType::Connect:
      Log::Info("Connect Game");
      JoinGame();
      break;
    case VornikGameType::HostOnline:
      Log::Info("Host Game Online");
      HostGame(scene, true);
      break;
    case VornikGameType::HostLan:
      Log::Info("Host Game");
      HostGame(scene, false);
      break;
    // Same as HostLan plus an immediate StartServerGame, which does nothing unless StartHost has
    // already made the server active and which refuses while an occupied lobby slot is not ready.
    case VornikGameType::Single:
      Log::Info("Single Game");
      HostGame(scene, false);
      StartServerGame();
      break;
  }
}

void GameNetwork::HostGame(const std::string& levelname, bool online) {
  // An empty name keeps the playScene that is already set.
  if (!levelname.empty()) playScene = levelname;
  // DestroyMatch goes by this flag later: through the match service when it is set, straight to
  // StopHost when it is not.
  isMatchMaking = online;
  startingServer = false;
  if (!online) {
    StartHost();
  } else {
    // Nothing is hosted yet on this path. The service answers in OnMatchCreate, which hides the
    // indicator and then lets the base class go on.
    if (SessionMenu* m = Menu()) m->ShowProcessing(true);
    StartMatchMaker();
    CreateMatch(matchName, maxConnections, true, HostPassword, "", "", 0, 0);
  }
  Log::Info("Host game Max{}", maxConnections);
}

void GameNetwork::OnMatchCreate(bool success, const std::string& extendedInfo, const MatchInfo& info) {
  // Hidden before the checks below, so that a failed or refused creation does not leave the
  // indicator up.
  if (SessionMenu* m = Menu()) m->ShowProcessing(false);
  Log::Info("On Match created!! {}", FlagText(success));
  // One key is enough, either the one in the answer or a joinSecret already set here. With
  // neither, the base class never hears of the match.
  if (success && info.hostSecret.empty() && joinSecret.empty()) {
    // Without the match's key the host could not tell matchmade clients from anyone else.
    Log::Error("The match was created without a key for its join tokens: not hosting it");
    return;
  }
  NetworkLobbyManager::OnMatchCreate(success, extendedInfo, info);
  // A network id of 0 counts as none and leaves the earlier currentMatchID in place.
  if (success && info.networkId) currentMatchID = info.networkId;
}

void GameNetwork::FindInternetMatch() {
  // The old results go before the request is made, so matches from an earlier search are not on
  // offer while this one runs.
  MatchListResponse.clear();
  StartMatchMaker();
  if (SessionMenu* m = Menu()) m->ShowProcessing(true);
  ListMatches(0, 50, HostNameFillter, false, 0, 0);
}

void GameNetwork::OnMatchList(bool success, const std::string&, const std::vector<MatchSummary>& matches) {
  // The list is in place before the indicator goes, so that whoever waits on it sees the answer.
  MatchListResponse = success ? matches : std::vector<MatchSummary>{};
  if (SessionMenu* m = Menu()) m->ShowProcessing(false);
  if (!success) {
    Log::Error("Couldn't connect to match maker");
    return;
  }
  // No matches is a valid answer, not an error. MatchListResponse is empty here just as after a
  // failure; only the log tells the two apart.
  if (matches.empty()) {
    Log::Info("No matches in requested room!");
    return;
  }
  Log::Info("Server lists ");
  for (const MatchSummary& s : matches)
    Log::Info("Game {} {}/{} (Private){}", s.name, s.currentSize, s.maxSize, FlagText(s.isPrivate));
}

void GameNetwork::MatchSelect(const MatchSummary& match) {
  // JoinGame goes by this copy: with a selection it joins through the match service, without one
  // it connects to networkAddress.
  MatchSelected = match;
  currentMatchID = match.networkId;
}

void GameNetwork::JoinGame() {
  SessionMenu* menu = Menu();
  // Has to come before any attempt to connect, because LeaveMatch, OnClientDisconnect and
  // OnClientError all end with OpenPreviousPanel.
  if (menu) menu->RememberCurrentPanel();
  if (!MatchSelected) {
    StartClient();
    Log::Info("Connecting to IP : {}", networkAddress);
    return;
  }
  if (MatchSelected->isPrivate) {
    Log::Info("Need password");
    // A private match is joined only from the accept callback, so without a menu that can show the
    // prompt no join is requested.
    if (menu && menu->HasPopup()) {
      // The prompt may be answered much later. The callbacks therefore hold a Ref to the session
      // and ask for the menu again, instead of keeping a plain pointer that could dangle.
      Ref<GameNetwork> self(this);
      menu->AskingPassword(
          "need password ",
          [self] {
            GameNetwork* gn = self.Get();
            SessionMenu* m = gn ? gn->Menu() : nullptr;
            if (!gn || !m) return;
            // The password is read after the prompt is hidden, so a menu must keep the entered
            // text past HidePasswordPrompt.
            m->HidePasswordPrompt();
            Log::Info("Access with Password ");
            gn->JoinSelected(m->EnteredPassword());
          },
          [self] {
            GameNetwork* gn = self.Get();
            if (!gn) return;
            // Cancelling needs nothing from the menu, so the match is left even when the menu has
            // gone; only hiding the prompt depends on it.
            gn->LeaveMatch();
            if (SessionMenu* m = gn->Menu()) m->HidePasswordPrompt();
          });
    }
  } else {
    if (menu) menu->ShowProcessing(true);
    JoinSelected("");
  }
  Log::Info("Connecting to matchMaker");
}

void GameNetwork::JoinSelected(const std::string& password) {
  // The selection may have been cleared while the prompt was open, since LeaveMatch and Disconnect
  // both reset it.
  if (!MatchSelected) return;
  StartMatchMaker();
  JoinMatch(MatchSelected->networkId, password, "", "", 0, 0);
}

void GameNetwork::OnMatchJoined(bool success, const std::string& extendedInfo, const MatchInfo& info) {
  SessionMenu* menu = Menu();
  if (menu) menu->ShowProcessing(false);
  Log::Info("Connecting success {} {} {}", FlagText(success), extendedInfo, MatchInfoText(info));
  // A failure ends here and the base class is not told, unlike in OnMatchCreate, which passes
  // failures on.
  if (!success) {
    if (menu && menu->HasPopup()) menu->ShowMessage("Unable to connect");
    return;
  }
  NetworkLobbyManager::OnMatchJoined(success, extendedInfo, info);
  Log::Info("Connected!");
}

// ------------------------------------------------------------------------------------------------
// Connection events

void GameNetwork::SetServerInfo(const std::string& status, const std::string& host) {
  // Only logs; neither value is stored.
  Log::Info("Received server info {} {}", status, host);
}

void GameNetwork::OnStartHost() {
  NetworkLobbyManager::OnStartHost();
  Log::Info("On Start Host");
  if (SessionMenu* m = Menu()) m->OpenPanel("Lobby");
  SetServerInfo("Hosting", networkAddress);
}

void GameNetwork::OnClientConnect(NetworkConnection& conn) {
  NetworkLobbyManager::OnClientConnect(conn);
  // The handlers belong to this one connection, so each new connection needs them registered
  // again. They answer what KickPlayer and Begin send on the host, and the Ref turns a message
  // that arrives after the session is gone into a no-op.
  Ref<GameNetwork> self(this);
  conn.RegisterHandler(MsgKicked, [self](NetMessage& m) {
    if (GameNetwork* gn = self.Get()) gn->KickedMessageHandler(m);
  });
  conn.RegisterHandler(MsgBegin, [self](NetMessage& m) {
    if (GameNetwork* gn = self.Get()) gn->BeginMessageHandler(m);
  });
  for (ConnectingEvent* e : GetWorld().FindAll<ConnectingEvent>(true)) e->conneted = true;
  // On a host this is its own local client, and OnStartHost already opens the lobby panel and
  // reports the server info. Only a pure client does it here.
  if (!IsServerActive()) {
    if (SessionMenu* m = Menu()) m->OpenPanel("Lobby");
    SetServerInfo("Client", networkAddress);
  }
}

void GameNetwork::OnClientDisconnect(NetworkConnection* conn, int code) {
  NetworkLobbyManager::OnClientDisconnect(conn, code);
  SessionMenu* menu = Menu();
  // While a server runs here, the end of the local client is not reported as a lost host. The
  // panel goes back in both cases.
  if (!IsServerActive()) {
    Log::Warning("Disconnected from the host ({})", CloseReasonName(static_cast<NetCloseReason>(code)));
    if (menu && menu->HasPopup()) menu->ShowMessage("Disconnected from the host");
  }
  if (menu) menu->OpenPreviousPanel();
}

void GameNetwork::OnClientError(NetworkConnection* conn, int errorCode) {
  NetworkLobbyManager::OnClientError(conn, errorCode);
  if (SessionMenu* m = Menu()) m->OpenPreviousPanel();
  Log::Info("Cient error : {}", errorCode);
}

void GameNetwork::KickedMessageHandler(NetMessage& msg) {
  Log::Info("Kicked by Server");
  // The client's half of a kick: it closes at once, and the host closes whatever is still open 0.5
  // seconds after sending.
  if (msg.connection) msg.connection->Disconnect();
}

void GameNetwork::BeginMessageHandler(NetMessage&) {
  Log::Info("Game is begin..");
  // Passes the news to the object this component sits on. The scene change does not depend on it;
  // the host drives that from RunCountdown.
  SendMessage(Owner(), SessionMessages::OnGameIsBegin);
}

// ------------------------------------------------------------------------------------------------
// Lobby (host)

void GameNetwork::OnServerAddPlayer(NetworkConnection& conn, int controllerId) {
  // A client that loaded the play scene before the host did asks while the host is still in the
  // lobby, where its row already is its player: the request is kept for the play scene.
  if (InLobbyScene() && System().NetworkSceneName() != GetWorld().ActiveSceneName())
    if (SceneObject* row = conn.PlayerObject(controllerId); row && row->GetComponent<NetworkLobbyPlayer>()) {
      // Kept as ids rather than pointers, because the connection or its row may be gone before the
      // play scene is up. OnServerSceneChanged looks both up again.
      earlyPlayerRequests.push_back({conn.Id(), controllerId});
      return;
    }
  // OnLobbyServerCreateLobbyPlayer sets this flag during the base call when it really made a row.
  // Clearing it first keeps a stale value from counting, and testing it afterwards sends the
  // refresh once the base class has finished with the new row, not from inside the hook.
  lobbyPlayerMade = false;
  NetworkLobbyManager::OnServerAddPlayer(conn, controllerId);
  if (lobbyPlayerMade) RefreshLobbyPlayers();
  lobbyPlayerMade = false;
}

SceneObject* GameNetwork::OnLobbyServerCreateLobbyPlayer(NetworkConnection&, int) {
  Log::Info("On Lobby server create lobby player");
  if (!lobbyPlayerPrefab.IsSet()) return nullptr;  // the lobby manager reports the missing template
  SceneObject* row = GetWorld().Instantiate(lobbyPlayerPrefab, Vector3::Zero(), Quaternion::Identity());
  lobbyPlayerMade = row != nullptr;
  return row;
}

void GameNetwork::OnLobbyServerPlayerRemoved(NetworkConnection&, int) {
  Log::Info("On Lobby server remove lobby player");
  RefreshLobbyPlayers();
}

void GameNetwork::OnLobbyServerDisconnect(NetworkConnection& conn) {
  Log::Info("On server disconnect");
  // A connection that left before its deadline needs no closing. A leftover entry could also hit a
  // later connection if that one were given the same id.
  pendingKicks.erase(std::remove_if(pendingKicks.begin(), pendingKicks.end(),
                                    [&](const PendingKick& k) { return k.connectionId == conn.Id(); }),
                     pendingKicks.end());
  RefreshLobbyPlayers();
}

void GameNetwork::RefreshLobbyPlayers() {
  // A slot can be empty and its row need not be a PlayerLobby; the cast gives null for both and
  // they are skipped.
  for (const Ref<NetworkLobbyPlayer>& s : LobbySlots())
    if (auto* lp = dynamic_cast<PlayerLobby*>(s.Get())) lp->SendRpc(&PlayerLobby::RpcUpdatePlayerLobby);
}

void GameNetwork::OnLobbyServerPlayersReady() {
  // StartServerGame checks readiness itself and ignores calls during a countdown, so being called
  // repeatedly does no harm.
  if (AutoStart) StartServerGame();
}

void GameNetwork::RemovePlayer(PlayerLobby& player) {
  // Removing a player kicks its whole connection. A row with no client connection is left alone.
  if (NetworkConnection* c = player.ConnectionToClient()) KickPlayer(*c);
}

void GameNetwork::StartServerGame() {
  if (!IsServerActive()) return;
  // Empty slots do not count against the start, so a lobby without rows passes. The loop does not
  // stop at the first unready row; it logs once for each.
  bool allReady = true;
  for (const Ref<NetworkLobbyPlayer>& s : LobbySlots())
    if (NetworkLobbyPlayer* lp = s.Get(); lp && !lp->ReadyToBegin()) {
      Log::Info("Can't Start!, Some one not ready");
      allReady = false;
    }
  // A call during a running countdown must not set it back to a full second.
  if (!allReady || startingServer) return;
  startingServer = true;
  // Only arms the countdown; FrameUpdate runs it. countdownShown matches the starting value, so 1
  // itself is never announced.
  countdownRemaining = 1.0f;
  countdownShown = 1;
  if (SessionMenu* m = Menu()) m->ShowProcessing(true);
}

void GameNetwork::RunCountdown(float dt) {
  // With frames of 0.25 s the first leaves 0.75, whose floor 0 differs from the shown 1, so 0 is
  // sent. The next two leave 0.5 and 0.25 and send nothing. The fourth reaches 0 and falls through
  // to the start in that same frame.
  if (countdownRemaining > 0) {
    countdownRemaining -= dt;
    // Never below 0: the last frame of the second would otherwise announce -1.
    int shown = static_cast<int>(std::floor(std::max(countdownRemaining, 0.0f)));
    if (shown != countdownShown) {
      countdownShown = shown;
      for (const Ref<NetworkLobbyPlayer>& s : LobbySlots())
        if (auto* lp = dynamic_cast<PlayerLobby*>(s.Get())) lp->SendRpc(&PlayerLobby::RpcUpdateCountdown, shown);
    }
    if (countdownRemaining > 0) return;
  }
  for (const Ref<NetworkLobbyPlayer>& s : LobbySlots()) {
    NetworkLobbyPlayer* lp = s.Get();
    if (!lp) continue;
    // Sent even though 0 has normally been announced already, so the last number each row gets
    // before the scene change is 0.
    if (auto* row = dynamic_cast<PlayerLobby*>(lp)) row->SendRpc(&PlayerLobby::RpcUpdateCountdown, 0);
    // Goes out before ServerChangeScene, once for each occupied slot that has a client connection.
    if (NetworkConnection* c = lp->ConnectionToClient()) Begin(*c);
  }
  // Left set, the next frame would find the countdown still at 0 and change the scene again.
  // Clearing it also lets StartServerGame arm the next match.
  startingServer = false;
  if (SessionMenu* m = Menu()) m->ShowProcessing(false);
  ServerChangeScene(playScene);
}

void GameNetwork::Begin(NetworkConnection& conn) { conn.Send(MsgBegin, NetWriter(0)); }

void GameNetwork::KickPlayer(NetworkConnection& conn) {
  conn.Send(MsgKicked, NetWriter(0));
  // The host does not rely on the client obeying: it closes the connection itself after a grace
  // that lets message 48 arrive first. The host's own local client is never closed this way.
  if (conn.IsLocal()) return;
  // Uses the same clock that CloseKickedConnections reads: a kick at 10.0 is due at 10.5.
  double at = System().RealNow() + kKickGrace;
  // A repeated kick sends the message again but keeps the first deadline, so kicking again at 10.3
  // does not postpone the closing at 10.5.
  for (PendingKick& k : pendingKicks)
    if (k.connectionId == conn.Id()) return;
  pendingKicks.push_back({conn.Id(), at});
}

void GameNetwork::CloseKickedConnections() {
  if (pendingKicks.empty()) return;
  NetworkSystem& sys = System();
  double now = sys.RealNow();
  // Collected first and closed afterwards: a disconnect can lead to OnLobbyServerDisconnect, which
  // erases from pendingKicks and would invalidate the iterator of this loop.
  std::vector<int> due;
  for (auto it = pendingKicks.begin(); it != pendingKicks.end();)
    if (it->closeAt <= now) {
      due.push_back(it->connectionId);
      it = pendingKicks.erase(it);
    } else {
      ++it;
    }
  // An id whose connection has gone in the meantime is skipped.
  for (int id : due)
    if (sys.FindConnection(id)) sys.Disconnect(id, NetCloseReason::Kicked);
}

// ------------------------------------------------------------------------------------------------
// Scenes

void GameNetwork::OnServerSceneChanged(const std::string& scene) {
  // A match manager of an earlier match went with its scene: its registry entry then reads null.
  bool managerLive = ResolveObject(Vornik::Of(*this).NetworkGameplay.Id()) != nullptr;
  // Runs for every scene the host loads, including a play scene loaded again in place, so a new
  // manager is made only outside the lobby and only when none is live.
  if (scene != lobbyScene && IsServerActive() && NetworkGamePlay.IsSet() && !managerLive) {
    SceneObject* copy = GetWorld().Instantiate(NetworkGamePlay, Vector3::Zero(), Quaternion::Identity());
    // A copy that cannot be spawned would exist on the host alone, so it is destroyed.
    if (copy && !System().Spawn(*copy)) {
      Log::Error("The match manager \"{}\" cannot be spawned", NetworkGamePlay.id);
      GetWorld().Destroy(*copy);
    }
  }
  NetworkLobbyManager::OnServerSceneChanged(scene);
  std::vector<PendingPlayer> early;
  // Taken out of the member first, because OnServerAddPlayer may append to that list while this
  // one is walked. On a return to the lobby the waiting requests are dropped with the local copy.
  early.swap(earlyPlayerRequests);
  if (scene == lobbyScene) return;
  // Replayed after the base class has done its own scene work. A request counts only if its
  // connection is still open and its player is still a lobby row; one that has its character by
  // now is skipped.
  for (const PendingPlayer& p : early)
    if (NetworkConnection* conn = System().FindConnection(p.connectionId))
      if (SceneObject* row = conn->PlayerObject(p.controllerId); row && row->GetComponent<NetworkLobbyPlayer>())
        OnServerAddPlayer(*conn, p.controllerId);
}

void GameNetwork::OnLobbyClientSceneChanged(NetworkConnection&) {
  if (InLobbyScene())
    if (SessionMenu* m = Menu()) m->OpenPanel("Home");
}

bool GameNetwork::IsOnLobby(const std::string& scenename) const {
  // An empty name asks about the active scene.
  std::string name = scenename.empty() ? GetWorld().ActiveSceneName() : scenename;
  return name == lobbyScene;
}

// ------------------------------------------------------------------------------------------------
// Ending

void GameNetwork::LeaveMatch() {
  // Without a selection the next JoinGame connects by address, unless another match is chosen
  // first.
  MatchSelected.reset();
  StopClient();
  if (isMatchMaking) StopMatchMaker();
  if (SessionMenu* m = Menu()) m->OpenPreviousPanel();
}

void GameNetwork::DestroyMatch() {
  if (isMatchMaking) {
    // The host keeps running until the service answers; OnDestroyMatch then stops it. The
    // qualified name is needed because the DestroyMatch without arguments declared in this class
    // hides the base one.
    NetworkLobbyManager::DestroyMatch(currentMatchID, 0);
  } else {
    StopHost();
  }
  if (SessionMenu* m = Menu()) m->OpenPreviousPanel();
}

void GameNetwork::OnDestroyMatch(bool success, const std::string& extendedInfo) {
  Log::Info("On Destroy match");
  NetworkLobbyManager::OnDestroyMatch(success, extendedInfo);
  // Runs whether or not the service removed the match, so a failed answer still takes the host
  // down.
  StopMatchMaker();
  StopHost();
}

void GameNetwork::OnDropConnection(bool success, const std::string& extendedInfo) {
  Log::Info("Game is procesed!");
  NetworkLobbyManager::OnDropConnection(success, extendedInfo);
}

void GameNetwork::Disconnect() {
  // Forgets the chosen match as LeaveMatch does, but stops hosting too and leaves the menu's panel
  // as it is.
  MatchSelected.reset();
  StopHost();
}

void GameNetwork::OnStopServer() {
  // The countdown, the early requests and the kicks belong to the server that is stopping. Their
  // connection ids must not be applied to connections of the next one.
  startingServer = false;
  earlyPlayerRequests.clear();
  pendingKicks.clear();
  NetworkLobbyManager::OnStopServer();
}

// ------------------------------------------------------------------------------------------------
// Spawn operations (host)

SceneObject* GameNetwork::InstantiatePlayerCharacter(int connectid, const std::string& userid,
                                                     const std::string& usename, const std::string& characterkey,
                                                     int characterindex, uint8_t team, int spawnpoint) {
  PlayerManager* pm = Vornik::Of(*this).playerManager.Get();
  if (!pm) {
    Log::Warning("No player manager is registered: no character for connection {}", connectid);
    return nullptr;
  }
  // Mind the order: the key comes before the index here, while RequestSpawnPlayer takes the index
  // first.
  return pm->InstantiatePlayer(connectid, userid, usename, characterkey, characterindex, team, spawnpoint);
}

// Outside the lobby: a copy of the player template when it is a connector (which then asks for the
// character); otherwise the player manager makes the connection's character at a spawn point, or,
// without a player manager, the lobby manager copies the player template.
void GameNetwork::OnLobbyServerAddPlayerInGame(NetworkConnection& conn, int controllerId) {
  // A player template with a connector: the connector replaces the lobby row and asks for the
  // character itself.
  if (playerPrefab.IsSet()) {
    // Looks at the template's prototype, so no copy is made just to find out whether it has a
    // connector.
    SceneObject* proto = GetWorld().Content().Prototype(playerPrefab.id);
    if (proto && proto->GetComponent<PlayerConnector>()) {
      NetworkLobbyManager::OnLobbyServerAddPlayerInGame(conn, controllerId);
      return;
    }
  }
  PlayerManager* pm = Vornik::Of(*this).playerManager.Get();
  SceneObject* current = conn.PlayerObject(controllerId);
  // The slot may be empty, hold a lobby row or hold a real player object. The last case goes to
  // the base class, as does a missing player manager, so a character already in play is not
  // replaced from here.
  if (!pm || (current && !current->GetComponent<NetworkLobbyPlayer>())) {
    NetworkLobbyManager::OnLobbyServerAddPlayerInGame(conn, controllerId);
    return;
  }
  // The first character preset, a random spawn point, no team; the player's name, user id and
  // character choice travel with the session's spawn request.
  SceneObject* player = pm->InstantiatePlayer(conn.Id(), "", "", "", 0, 0, -1);
  if (!player) {
    Log::Warning("The player manager made no character for connection {}", conn.Id());
    return;
  }
  // A lobby row already occupies the slot and has to be replaced; an empty slot is filled by
  // adding.
  bool placed = current ? System().ReplacePlayerForConnection(conn, *player, controllerId)
                        : System().AddPlayerForConnection(conn, *player, controllerId);
  // A character that was refused belongs to no connection, so it must not stay in the world.
  if (!placed) GetWorld().Destroy(*player);
}

void GameNetwork::LearnLocalPlayerNetID() {
  GameManager* gm = Vornik::Of(*this).gameManager.Get();
  NetworkConnection* conn = System().ClientConnection();
  SceneObject* player = conn ? conn->PlayerObject(0) : nullptr;
  auto* character = player ? player->GetComponent<DamageManager>() : nullptr;
  // Tried every frame, because the character can arrive at any later time. While its NetID is
  // still -1, or there is no character, PlayerNetID keeps its last value.
  if (gm && character && character->NetID != -1) gm->PlayerNetID = character->NetID;
}

void GameNetwork::RequestSpawnPlayer(Vector3, int connectid, const std::string& userid, const std::string& usename,
                                     int characterindex, const std::string& characterkey, uint8_t team, int spawnpoint,
                                     NetworkConnection& conn) {
  // One live character per connection, and a user id belongs to one connection at a time.
  if (SceneObject* current = conn.PlayerObject(0); current && current->GetComponent<DamageManager>()) {
    Log::Warning("Connection {} already has a character: spawn request refused", conn.Id());
    return;
  }
  // An empty user id is not compared, so several players without one can be in the match together.
  // The requesting connection itself is skipped.
  if (!userid.empty())
    for (NetworkConnection* other : System().Connections()) {
      if (other == &conn) continue;
      for (SceneObject* p : other->PlayerObjects())
        if (auto* dm = p->GetComponent<DamageManager>(); dm && dm->UserID == userid) {
          Log::Warning("Connection {} claims a user id that connection {} plays: spawn request refused", conn.Id(),
                       other->Id());
          return;
        }
    }
  // The name is cleaned before the character is made, so the player manager does not see the raw
  // text of the request.
  SceneObject* character = InstantiatePlayerCharacter(connectid, userid, CleanPlayerName(usename), characterkey,
                                                      characterindex, team, spawnpoint);
  if (!character) return;
  // Set before the character becomes the connection's player, so the number is in place when
  // LearnLocalPlayerNetID reads it.
  if (auto* dm = character->GetComponent<DamageManager>()) dm->NetID = connectid;
  if (!System().ReplacePlayerForConnection(conn, *character, 0)) {
    GetWorld().Destroy(*character);
    return;
  }
  Log::Info("Spawn player Net ID{} info {} key {}", connectid, characterindex, characterkey);
}

// Takes over the copy: it comes back spawned, or it is destroyed and the result is null. A null
// copy passes through, so callers can hand over what Instantiate returned without testing it.
SceneObject* GameNetwork::SpawnCopy(SceneObject* copy) {
  if (!copy) return nullptr;
  if (!System().Spawn(*copy)) {
    GetWorld().Destroy(*copy);
    return nullptr;
  }
  return copy;
}

SceneObject* GameNetwork::RequestSpawnObject(const TemplateRef& tmpl, Vector3 position, Quaternion rotation) {
  return SpawnCopy(GetWorld().Instantiate(tmpl, position, rotation));
}

SceneObject* GameNetwork::RequestSpawnItem(const TemplateRef& tmpl, int numtag, int num, Vector3 position,
                                           Quaternion rotation) {
  SceneObject* copy = GetWorld().Instantiate(tmpl, position, rotation);
  // The drop's values are delivered before SpawnCopy, so the item is already set up when it is
  // spawned.
  if (copy) SendMessage(*copy, SpawnMessages::SetupDrop, DropSetup{numtag, num});
  return SpawnCopy(copy);
}

SceneObject* GameNetwork::RequestSpawnBackpack(const TemplateRef& tmpl, const std::string& backpackdata,
                                               Vector3 position, Quaternion rotation) {
  SceneObject* copy = GetWorld().Instantiate(tmpl, position, rotation);
  // Same order as in RequestSpawnItem: the contents go in first, then the object is spawned.
  if (copy) SendMessage(*copy, SpawnMessages::SetDropItem, backpackdata);
  return SpawnCopy(copy);
}

// ------------------------------------------------------------------------------------------------

void GameNetwork::FrameUpdate() {
  NetworkLobbyManager::FrameUpdate();
  // A duplicate session stops after the base update, so it does not run countdowns, kicks or the
  // next match a second time.
  if (IsDuplicate()) return;
  LearnLocalPlayerNetID();
  // The countdown follows frame time, whereas the kick deadlines use RealNow.
  if (startingServer) RunCountdown(GetWorld().Time().deltaTime);
  CloseKickedConnections();
  if (ServeForever || RestartMatchInPlace) ServeNextMatch();
}

void GameNetwork::ServeNextMatch() {
  // Applies only on an active server in the loaded play scene with no client scene load pending.
  // Otherwise the results timer is reset, so time from an earlier match does not count.
  if (!IsServerActive() || InLobbyScene() || GetWorld().ActiveSceneName() != playScene ||
      System().ClientSceneLoadPending()) {
    matchDecidedAt = -1;
    return;
  }
  GameManager* gm = Vornik::Of(*this).gameManager.Get();
  double now = GetWorld().Time().time;
  // One connection is taken to be the host's own client: a count of 1 means nobody remote, 2 means
  // one remote player.
  bool remotePlayers = System().Connections().size() > 1;
  bool next = false;
  // With nobody remote left, ServeForever ends the match at once, whatever its state. A host with
  // RestartMatchInPlace alone then enters neither branch and stays in its match.
  if (!remotePlayers && ServeForever) {
    Log::Info("The match has no players left: back to the lobby");
    next = true;
  } else if (gm && gm->IsBattleEnded && remotePlayers) {
    // Records only the first frame that sees the match decided. With ResultsSeconds at 8, a match
    // decided at 100 moves on in the first frame at 108 or later.
    if (matchDecidedAt < 0) matchDecidedAt = now;
    if (now >= matchDecidedAt + ResultsSeconds) {
      if (ServeForever)
        Log::Info("The match is over: back to the lobby");
      else
        Log::Info("The match is over: the next one begins");
      next = true;
    }
  }
  if (!next) return;
  matchDecidedAt = -1;
  if (gm) gm->IsBattleEnded = false;  // the next match manager starts undecided
  // When both flags are set, the return to the lobby wins over the restart in place.
  if (ServeForever)
    ServerReturnToLobby();
  else
    ServerChangeScene(playScene);
}

}  // namespace vk
