#pragma once
// The network session of the game. It sits on the object named "GameManager" and is the session's
// lobby manager: it hosts (online through the matchmaking service, or on the LAN), starts single
// player games, joins by match list or by address, lists matches, asks for passwords, runs the
// lobby's ready check and start countdown, sends the kick (48) and begin (49) messages, spawns the
// match manager when the play scene loads and offers the host's spawn operations.
//
// Connections are admitted by the connection, never by what a client claims: a host of a matchmade
// match accepts only clients holding a join token for it, and a kicked connection is closed by the
// host itself shortly after message 48, whether or not the client obeys it.
//
// Outside the lobby scene a connection's player is made by the player manager at a spawn point
// (PlayerManager::InstantiatePlayer), or, in a scene without one, copied from `playerPrefab`. Until
// the player connection object of the session arrives, that character is the connection's player
// object and the player's network id is the number of the connection on the host: the host decides
// it, never the client, and the client learns it from its own character (GameManager.PlayerNetID).
//
// The menu that drives the session (panels, password prompt, processing indicator) is reached
// through SessionMenu; without one the session runs and shows nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/NetworkLobbyManager.h"
#include "session/SessionMenu.h"
#include "session/SessionMessageTypes.h"
#include "session/VornikGameType.h"

namespace vk {

class PlayerLobby;

class GameNetwork : public NetworkLobbyManager {
  VK_COMPONENT(GameNetwork, NetworkLobbyManager)
 public:
  static constexpr uint16_t MsgKicked = SessionMessageTypes::Kicked;
  static constexpr uint16_t MsgBegin = SessionMessageTypes::Begin;
  // Seconds the host waits after message 48 before it closes the kicked connection itself.
  static constexpr double kKickGrace = 0.5;

  std::vector<MatchSummary> MatchListResponse;
  std::optional<MatchSummary> MatchSelected;
  TemplateRef NetworkGamePlay;
  std::string HostPassword;
  std::string HostNameFillter;
  bool AutoStart = false;
  uint64_t currentMatchID = 0;
  bool isMatchMaking = false;
  Ref<SceneObject> Inventory;
  bool startingServer = false;
  // A dedicated host serves match after match: when the match flow has decided a match (the game
  // manager's IsBattleEnded) the results stay up for ResultsSeconds of game time, then everyone
  // returns to the lobby for the next one; a match with no remote player left returns at once.
  bool ServeForever = false;
  float ResultsSeconds = 8.0f;
  // A host that plays (not dedicated) and has remote players: after the results the play scene
  // loads again for everyone, the next match (for play scenes started without a lobby screen).
  bool RestartMatchInPlace = false;

  // The game's scenes decide where to go when networking stops.
  GameNetwork() { offlineScene.clear(); }

  static void Reflect(TypeBuilder<GameNetwork>& t);

  // The menu that drives the session (a component implementing SessionMenu), or none.
  void SetMenu(Behaviour* menu) { menuRef = menu; }
  SessionMenu* Menu() const;

  // --- operations ---
  void HostGame(const std::string& levelname, bool online);
  void JoinGame();
  void StartServerGame();
  void FindInternetMatch();
  void MatchSelect(const MatchSummary& match);
  void DestroyMatch();
  void LeaveMatch();
  // Stops hosting: server and client, whichever run.
  virtual void Disconnect();
  void KickPlayer(NetworkConnection& conn);
  void Begin(NetworkConnection& conn);
  // Host: the player manager makes the connection's character, which replaces its player object.
  void RequestSpawnPlayer(Vector3 position, int connectid, const std::string& userid, const std::string& usename,
                          int characterindex, const std::string& characterkey, uint8_t team, int spawnpoint,
                          NetworkConnection& conn);
  SceneObject* RequestSpawnObject(const TemplateRef& tmpl, Vector3 position, Quaternion rotation);
  SceneObject* RequestSpawnItem(const TemplateRef& tmpl, int numtag, int num, Vector3 position, Quaternion rotation);
  SceneObject* RequestSpawnBackpack(const TemplateRef& tmpl, const std::string& backpackdata, Vector3 position,
                                    Quaternion rotation);
  bool IsOnLobby(const std::string& scenename) const;
  void RemovePlayer(PlayerLobby& player);
  void OnPlayersNumberModified(int count) {}
  void SetServerInfo(const std::string& status, const std::string& host);
  // The main menu's entry point (its EnterGame): records nothing itself, runs the chosen type.
  void EnterGame(VornikGameType type, const std::string& scene);

  // The countdown routine is running: seconds left.
  bool CountdownRunning() const { return startingServer; }

  // --- lobby manager hooks ---
  void OnStartHost() override;
  void OnClientConnect(NetworkConnection& conn) override;
  void OnClientDisconnect(NetworkConnection* conn, int code) override;
  void OnClientError(NetworkConnection* conn, int errorCode) override;
  void OnServerAddPlayer(NetworkConnection& conn, int controllerId) override;
  void OnServerSceneChanged(const std::string& scene) override;
  void OnLobbyClientSceneChanged(NetworkConnection& conn) override;
  SceneObject* OnLobbyServerCreateLobbyPlayer(NetworkConnection& conn, int controllerId) override;
  void OnLobbyServerPlayerRemoved(NetworkConnection& conn, int controllerId) override;
  void OnLobbyServerDisconnect(NetworkConnection& conn) override;
  void OnLobbyServerAddPlayerInGame(NetworkConnection& conn, int controllerId) override;
  void OnLobbyServerPlayersReady() override;
  void OnMatchCreate(bool success, const std::string& extendedInfo, const MatchInfo& info) override;
  void OnMatchList(bool success, const std::string& extendedInfo, const std::vector<MatchSummary>& matches) override;
  void OnMatchJoined(bool success, const std::string& extendedInfo, const MatchInfo& info) override;
  void OnDestroyMatch(bool success, const std::string& extendedInfo) override;
  void OnDropConnection(bool success, const std::string& extendedInfo) override;
  void OnStopServer() override;

  void FrameUpdate() override;

 protected:
  void RegisterPrefabs() override;
  // Host: the player's character from the player manager, not yet spawned; null when none is made.
  virtual SceneObject* InstantiatePlayerCharacter(int connectid, const std::string& userid, const std::string& usename,
                                                  const std::string& characterkey, int characterindex, uint8_t team,
                                                  int spawnpoint);

 private:
  void LearnLocalPlayerNetID();
  void KickedMessageHandler(NetMessage& msg);
  void BeginMessageHandler(NetMessage& msg);
  void RefreshLobbyPlayers();
  void RunCountdown(float dt);
  void CloseKickedConnections();
  void ServeNextMatch();
  void JoinSelected(const std::string& password);
  SceneObject* SpawnCopy(SceneObject* copy);

  Ref<Behaviour> menuRef;
  float countdownRemaining = 0;
  int countdownShown = 0;
  bool lobbyPlayerMade = false;
  double matchDecidedAt = -1;  // game time the current match was seen decided (-1: not yet)
  struct PendingKick {
    int connectionId;
    double closeAt;
  };
  std::vector<PendingKick> pendingKicks;
  struct PendingPlayer {
    int connectionId;
    int controllerId;
  };
  std::vector<PendingPlayer> earlyPlayerRequests;
};

// The text of a join or create answer for logs: only what is not secret (network id, address, port).
std::string MatchInfoText(const MatchInfo& info);
// "True" / "False", as the session's log lines print flags.
inline const char* FlagText(bool b) { return b ? "True" : "False"; }

}  // namespace vk
