/*
 * Runs a network session from one component's settings. The start calls register the spawnable
 * templates, build a config from the fields and hand it to the world's NetworkSystem; what happens
 * there comes back through the listener added in OnCreate, and OnNetEvent turns it into virtual
 * hooks whose defaults create players or report the client ready. Matchmaking answers arrive
 * through callbacks and by default lead into the same start calls. The match and hostingMatch
 * fields tie both halves together: they choose the connection limit and match id, and let
 * FrameUpdate send keepalives.
 */
#include "platform/net/NetworkManager.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/JoinToken.h"
#include "platform/net/NetworkIdentity.h"

namespace vk {

void NetworkManager::Reflect(TypeBuilder<NetworkManager>& t) {
  t.Field("networkAddress", &NetworkManager::networkAddress)
      .Field("networkPort", &NetworkManager::networkPort)
      .Field("serverBindAddress", &NetworkManager::serverBindAddress)
      .Field("matchName", &NetworkManager::matchName)
      .Field("matchSize", &NetworkManager::matchSize)
      .Field("maxConnections", &NetworkManager::maxConnections)
      .Field("interestFullRateDistance", &NetworkManager::interestFullRateDistance)
      .Field("interestRange", &NetworkManager::interestRange)
      .Field("interestFarInterval", &NetworkManager::interestFarInterval)
      .Field("playerPrefab", &NetworkManager::playerPrefab)
      .Field("autoCreatePlayer", &NetworkManager::autoCreatePlayer)
      .Field("spawnPrefabs", &NetworkManager::spawnPrefabs)
      .Field("offlineScene", &NetworkManager::offlineScene)
      .Field("onlineScene", &NetworkManager::onlineScene)
      .Field("matchHost", &NetworkManager::matchHost)
      .Field("matchPort", &NetworkManager::matchPort)
      .Field("joinSecret", &NetworkManager::joinSecret)
      .Field("connectTimeout", &NetworkManager::connectTimeout)
      .Field("peerTimeoutMs", &NetworkManager::peerTimeoutMs)
      .Field("keepAcrossScenes", &NetworkManager::keepAcrossScenes)
      .Method("StopHost", &NetworkManager::StopHost)
      .Method("StopClient", &NetworkManager::StopClient);
}

// Gives the first manager that is neither marked duplicate nor waiting to be destroyed. OnCreate
// depends on both tests: a manager on its way out must not make a new one give way.
NetworkManager* NetworkManager::Active(World& world) {
  for (NetworkManager* m : world.FindAll<NetworkManager>(true))
    if (!m->duplicate && !m->IsPendingDestroy()) return m;
  return nullptr;
}

NetworkSystem& NetworkManager::System() const { return NetworkSystem::Of(GetWorld()); }

void NetworkManager::OnCreate() {
  NetworkManager* active = Active(GetWorld());
  if (active && active != this) {
    // The scene holding the manager was loaded again: the live one keeps running.
    duplicate = true;
    GetWorld().Destroy(Owner());
    return;
  }
  if (keepAcrossScenes) GetWorld().KeepAcrossSceneLoads(Owner());
  NetworkSystem& sys = System();
  // The listener holds a Ref and not a bare pointer, so an event that comes after this component
  // is gone finds null and is dropped.
  Ref<NetworkManager> self(this);
  listenerToken = sys.AddListener([self](const NetEvent& e) {
    if (NetworkManager* m = self.Get()) m->OnNetEvent(e);
  });
  // A secret set in the content wins; the environment is asked only when the field is empty.
  if (joinSecret.empty())
    if (const char* env = std::getenv("VORNIK_JOIN_SECRET")) joinSecret = env;
  RegisterPrefabs();
}

void NetworkManager::OnDestroy() {
  // A duplicate returned from OnCreate before adding a listener, and stopping the host here would
  // end the session that the live manager is running.
  if (duplicate) return;
  if (auto* sys = GetWorld().GetSystem<NetworkSystem>()) {
    sys->RemoveListener(listenerToken);
    sys->StopHost();
  }
}

void NetworkManager::RegisterPrefabs() {
  NetworkSystem& sys = System();
  if (playerPrefab.IsSet()) sys.RegisterSpawnable(playerPrefab.id);
  for (const TemplateRef& t : spawnPrefabs)
    if (t.IsSet()) sys.RegisterSpawnable(t.id);
}

// Turns the content fields into values a server can take. A port outside 0..65535 becomes 7777,
// since the bare cast would wrap 70000 to 4464. The connection limit is held to 0..1000, and a
// peer time-out of 0 or less leaves the config's own default in place.
NetServerConfig NetworkManager::ServerConfig() const {
  NetServerConfig c;
  c.bindAddress = serverBindAddress;
  c.port = static_cast<uint16_t>(networkPort >= 0 && networkPort <= 65535 ? networkPort : 7777);
  // A hosted match admits as many remote players as it was created for.
  c.maxConnections = std::clamp(hostingMatch ? matchSize : maxConnections, 0, 1000);
  c.joinSecret = joinSecret;
  if (peerTimeoutMs > 0) c.peerTimeoutMs = static_cast<uint32_t>(peerTimeoutMs);
  return c;
}

NetClientConfig NetworkManager::ClientConfig() const {
  NetClientConfig c;
  c.address = networkAddress;
  c.port = static_cast<uint16_t>(networkPort >= 0 && networkPort <= 65535 ? networkPort : 7777);
  // Zero or a negative setting means 10, so a client cannot be configured to give up at once.
  c.connectTimeout = connectTimeout > 0 ? connectTimeout : 10.0f;
  if (peerTimeoutMs > 0) c.peerTimeoutMs = static_cast<uint32_t>(peerTimeoutMs);
  return c;
}

// One distance above zero is enough to switch interest management on, and negative values are
// raised to 0. With a full-rate distance of 50 and a range of -1, for example, it is enabled with
// distance 50 and range 0.
void NetworkManager::ApplyInterest() {
  NetInterestSettings s;
  s.enabled = interestRange > 0 || interestFullRateDistance > 0;
  s.fullRateDistance = std::max(0.0f, interestFullRateDistance);
  s.range = std::max(0.0f, interestRange);
  s.farInterval = std::max(0.0f, interestFarInterval);
  System().SetInterest(s);
}

bool NetworkManager::StartHost() {
  // Templates and interest settings go in before the system starts, so the session begins with the
  // current field values.
  RegisterPrefabs();
  ApplyInterest();
  NetServerConfig c = ServerConfig();
  if (hostingMatch) c.matchId = match.networkId;
  if (!System().StartHost(c)) return false;
  // The scene change needs a running server, so it comes last; when the online scene is already
  // active it is not loaded a second time.
  if (!onlineScene.empty() && onlineScene != GetWorld().ActiveSceneName()) ServerChangeScene(onlineScene);
  return true;
}

bool NetworkManager::StartServer() {
  RegisterPrefabs();
  ApplyInterest();
  NetServerConfig c = ServerConfig();
  if (hostingMatch) c.matchId = match.networkId;
  if (!System().StartServer(c)) return false;
  if (!onlineScene.empty() && onlineScene != GetWorld().ActiveSceneName()) ServerChangeScene(onlineScene);
  return true;
}

bool NetworkManager::StartClient() {
  RegisterPrefabs();
  // A client hosts nothing: clearing the flag stops the keepalives in FrameUpdate and puts
  // ServerConfig back on maxConnections.
  hostingMatch = false;
  return System().StartClient(ClientConfig());
}

bool NetworkManager::StartHost(const MatchInfo& info) {
  // Both fields must be set before the plain StartHost runs, because it reads them for the match
  // id and ServerConfig picks the limit by them: with matchSize 8 and maxConnections 4, eight
  // remote connections are admitted.
  match = info;
  hostingMatch = true;
  // An answer without a host secret leaves the configured joinSecret in force.
  if (!info.hostSecret.empty()) joinSecret = info.hostSecret;
  bool ok = StartHost();
  if (ok) nextKeepalive = 0;  // report the real port at once
  return ok;
}

bool NetworkManager::StartClient(const MatchInfo& info) {
  RegisterPrefabs();
  match = info;
  hostingMatch = false;
  // Starts from the configured time-outs, then the match's address, port and token take the place
  // of the settings. The networkAddress field takes the match's address too and keeps it
  // afterwards.
  NetClientConfig c = ClientConfig();
  c.address = info.address;
  c.port = info.port;
  c.joinToken = info.joinToken;
  networkAddress = info.address;
  return System().StartClient(c);
}

void NetworkManager::StopHost() { System().StopHost(); }
void NetworkManager::StopServer() { System().StopServer(); }
void NetworkManager::StopClient() { System().StopClient(); }
void NetworkManager::ServerChangeScene(const std::string& scene) { System().ServerChangeScene(scene); }

bool NetworkManager::IsNetworkActive() const { return System().NetworkActive(); }
bool NetworkManager::IsServerActive() const { return System().ServerActive(); }
bool NetworkManager::IsClientActive() const { return System().ClientActive(); }

// Counts player objects and not connections: three connections with 1, 2 and 0 player objects give
// 3.
int NetworkManager::NumPlayers() const {
  int n = 0;
  for (NetworkConnection* c : System().Connections()) n += static_cast<int>(c->PlayerObjects().size());
  return n;
}

// Runs after the server stops and after the client stops, so it has to bear being called twice. It
// does nothing while networking is still active, during shutdown, when the offline scene is
// already the active one, or when the content has no such scene.
void NetworkManager::LoadOfflineScene() {
  World& w = GetWorld();
  if (offlineScene.empty() || System().NetworkActive() || System().ShuttingDown()) return;
  if (w.ActiveSceneName() == offlineScene || !w.Content().HasScene(offlineScene)) return;
  w.LoadScene(offlineScene);
}

// ------------------------------------------------------------------------------------------------
// Events -> hooks

void NetworkManager::OnNetEvent(const NetEvent& e) {
  NetworkSystem& sys = System();
  // Server events name their connection by id. The lookup may find nothing, so the cases below
  // test the pointer before they call a hook that takes a reference.
  auto serverConn = [&]() { return sys.FindAnyConnection(e.connectionId); };
  switch (e.type) {
    case NetEventType::HostStarted: OnStartHost(); break;
    case NetEventType::ServerStarted: OnStartServer(); break;
    case NetEventType::ClientStarted: OnStartClient(); break;
    case NetEventType::ServerStopped:
      // The match is reset before the hook runs, so CurrentMatch is already empty inside
      // OnStopServer.
      match = MatchInfo{};
      hostingMatch = false;
      OnStopServer();
      LoadOfflineScene();
      break;
    case NetEventType::ClientStopped:
      OnStopClient();
      LoadOfflineScene();
      break;
    case NetEventType::ServerConnect:
      if (auto* c = serverConn()) {
        // A matchmade seat comes into use: tell the service soon, before its token would lapse.
        if (hostingMatch && !c->IsLocal() && !c->JoinToken().empty()) nextKeepalive = 0;
        OnServerConnect(*c);
      }
      break;
    case NetEventType::ServerDisconnect:
      // The service is told before OnServerDisconnect runs, while the connection still carries its
      // token. A local connection, or one without a token, holds no seat.
      if (auto* c = serverConn()) {
        // A matchmade seat is given back when its holder leaves.
        if (hostingMatch && !c->IsLocal() && !c->JoinToken().empty() && sys.Matchmaker())
          sys.Matchmaker()->DropConnection(match.networkId, c->JoinToken(), nullptr);
        OnServerDisconnect(*c);
      }
      break;
    case NetEventType::ServerReady:
      if (auto* c = serverConn()) OnServerReady(*c);
      break;
    case NetEventType::ServerAddPlayer:
      if (auto* c = serverConn()) OnServerAddPlayer(*c, e.controllerId);
      break;
    case NetEventType::ServerRemovePlayer:
      if (auto* c = serverConn()) OnServerRemovePlayer(*c, e.controllerId);
      break;
    case NetEventType::ServerSceneLoaded: OnServerSceneChanged(e.scene); break;
    case NetEventType::ClientConnected:
      if (auto* c = sys.ClientConnection()) OnClientConnect(*c);
      break;
    // This hook and OnClientError get the pointer untested, so an override must be ready for null.
    case NetEventType::ClientDisconnected: OnClientDisconnect(sys.ClientConnection(), e.code); break;
    case NetEventType::ClientError: OnClientError(sys.ClientConnection(), e.code); break;
    case NetEventType::ClientNotReady:
      if (auto* c = sys.ClientConnection()) OnClientNotReady(*c);
      break;
    case NetEventType::ClientSceneLoaded:
      if (auto* c = sys.ClientConnection()) OnClientSceneChanged(*c);
      break;
  }
}

void NetworkManager::OnServerDisconnect(NetworkConnection& conn) {
  for (SceneObject* p : conn.PlayerObjects()) GetWorld().Destroy(*p);
}

void NetworkManager::OnServerAddPlayer(NetworkConnection& conn, int controllerId) {
  if (conn.PlayerObject(controllerId)) {
    Log::Warning("Connection {} already has a player for controller {}: request refused", conn.Id(), controllerId);
    return;
  }
  CreatePlayerFor(conn, controllerId);
}

// Makes the copy first and then binds it to the connection. If the binding is refused the copy is
// destroyed, so no object without an owner stays behind, and the result is null. It does not look
// for an existing player; OnServerAddPlayer does that before it calls.
SceneObject* NetworkManager::CreatePlayerFor(NetworkConnection& conn, int controllerId) {
  if (!playerPrefab.IsSet()) {
    Log::Warning("No player template is set: connection {} gets no player object", conn.Id());
    return nullptr;
  }
  SceneObject* player = GetWorld().Instantiate(playerPrefab, Vector3::Zero(), Quaternion::Identity());
  if (!player) return nullptr;
  if (!System().AddPlayerForConnection(conn, *player, controllerId)) {
    GetWorld().Destroy(*player);
    return nullptr;
  }
  return player;
}

void NetworkManager::OnClientConnect(NetworkConnection& conn) {
  NetworkSystem& sys = System();
  if (sys.ClientSceneLoadPending()) return;  // OnClientSceneChanged follows
  // Ready goes out ahead of the player request, because the host sends object calls only to
  // connections that are ready.
  sys.ClientReady();
  if (autoCreatePlayer) sys.ClientAddPlayer(0);
}

void NetworkManager::OnClientSceneChanged(NetworkConnection& conn) {
  NetworkSystem& sys = System();
  sys.ClientReady();
  // A player object that outlived the scene change is kept; asking again would only earn the
  // host's refusal.
  if (autoCreatePlayer && !conn.PlayerObject(0)) sys.ClientAddPlayer(0);
}

// ------------------------------------------------------------------------------------------------
// Matchmaking

std::string NetworkManager::MatchmakerEndpoint() const {
  return "http://" + matchHost + ":" + std::to_string(matchPort);
}

void NetworkManager::StartMatchMaker() { System().StartMatchmaker(MatchmakerEndpoint()); }
void NetworkManager::StopMatchMaker() { System().StopMatchmaker(); }
bool NetworkManager::IsMatchMakerRunning() const { return System().Matchmaker() != nullptr; }

// Fills in the request and passes the answer to OnMatchCreate, whose default starts the host. If
// the matchmaker is not running the same hook gets success = false, so a caller handles both kinds
// of failure in one place. The other matchmaking calls follow this pattern.
void NetworkManager::CreateMatch(const std::string& name, int size, bool advertise, const std::string& password,
                                 const std::string& publicAddress, const std::string& privateAddress, int eloScore,
                                 int domain) {
  MatchmakerClient* mm = System().Matchmaker();
  if (!mm) {
    OnMatchCreate(false, "the matchmaker is not running", MatchInfo{});
    return;
  }
  CreateMatchRequest req;
  req.name = name;
  req.size = size;
  req.advertise = advertise;
  req.password = password;
  req.publicAddress = publicAddress;
  req.privateAddress = privateAddress;
  // A port out of range goes out as 0 here; the keepalive that StartHost makes due at once reports
  // the port the server is really on.
  req.port = static_cast<uint16_t>(networkPort >= 0 && networkPort <= 65535 ? networkPort : 0);
  req.eloScore = eloScore;
  req.domain = domain;
  // The answer may come after this manager is destroyed; the Ref then gives null and the answer is
  // dropped.
  Ref<NetworkManager> self(this);
  mm->CreateMatch(req, [self](bool ok, const std::string& info, const MatchInfo& m) {
    if (NetworkManager* nm = self.Get()) nm->OnMatchCreate(ok, info, m);
  });
}

void NetworkManager::ListMatches(int page, int pageSize, const std::string& nameFilter, bool filterOutPrivate, int,
                                 int) {
  MatchmakerClient* mm = System().Matchmaker();
  if (!mm) {
    OnMatchList(false, "the matchmaker is not running", {});
    return;
  }
  Ref<NetworkManager> self(this);
  mm->ListMatches(page, pageSize, nameFilter, filterOutPrivate,
                  [self](bool ok, const std::string& info, const std::vector<MatchSummary>& list) {
                    if (NetworkManager* nm = self.Get()) nm->OnMatchList(ok, info, list);
                  });
}

void NetworkManager::JoinMatch(uint64_t networkId, const std::string& password, const std::string&,
                               const std::string&, int, int) {
  MatchmakerClient* mm = System().Matchmaker();
  if (!mm) {
    OnMatchJoined(false, "the matchmaker is not running", MatchInfo{});
    return;
  }
  Ref<NetworkManager> self(this);
  mm->JoinMatch(networkId, password, [self](bool ok, const std::string& info, const MatchInfo& m) {
    if (NetworkManager* nm = self.Get()) nm->OnMatchJoined(ok, info, m);
  });
}

void NetworkManager::DestroyMatch(uint64_t networkId, int) {
  MatchmakerClient* mm = System().Matchmaker();
  if (!mm) {
    OnDestroyMatch(false, "the matchmaker is not running");
    return;
  }
  // The host key is known only for the match held here; for another id an empty key is sent.
  std::string key = networkId == match.networkId ? match.hostKey : std::string();
  Ref<NetworkManager> self(this);
  mm->DestroyMatch(networkId, key, [self](bool ok, const std::string& info) {
    if (NetworkManager* nm = self.Get()) nm->OnDestroyMatch(ok, info);
  });
}

void NetworkManager::DropConnection(uint64_t networkId, const std::string& joinToken, int) {
  MatchmakerClient* mm = System().Matchmaker();
  if (!mm) {
    OnDropConnection(false, "the matchmaker is not running");
    return;
  }
  Ref<NetworkManager> self(this);
  mm->DropConnection(networkId, joinToken, [self](bool ok, const std::string& info) {
    if (NetworkManager* nm = self.Get()) nm->OnDropConnection(ok, info);
  });
}

void NetworkManager::OnMatchCreate(bool success, const std::string& extendedInfo, const MatchInfo& info) {
  if (!success) {
    Log::Warning("The matchmaking service refused to create the match: {}", extendedInfo);
    return;
  }
  StartHost(info);
}

void NetworkManager::OnMatchJoined(bool success, const std::string& extendedInfo, const MatchInfo& info) {
  if (!success) {
    Log::Warning("The matchmaking service refused the join: {}", extendedInfo);
    return;
  }
  StartClient(info);
}

// Tells the matchmaking service that the hosted match is alive, with its port, its player count
// and the seats in use. Without a matchmaker, a host key or a running server it sends nothing.
void NetworkManager::SendKeepalive() {
  NetworkSystem& sys = System();
  MatchmakerClient* mm = sys.Matchmaker();
  if (!mm || !hostingMatch || match.hostKey.empty() || !sys.ServerActive()) return;
  // Connections are counted here, not player objects, and the number is raised to at least 1 when
  // it is sent.
  int players = static_cast<int>(sys.Connections().size());
  // The seats in use here: the nonces of the tokens our connections were admitted with.
  std::vector<std::string> seats;
  MatchKey key;
  // Seats are listed only when the host secret decodes to a key. Each token is verified again
  // because that is what yields its nonce; one that fails is left out, and so are local
  // connections.
  if (MatchKeyFromHex(match.hostSecret, key))
    for (NetworkConnection* c : sys.Connections()) {
      JoinTokenClaims claims;
      if (!c->IsLocal() && !c->JoinToken().empty() &&
          VerifyJoinToken(c->JoinToken(), key, match.networkId, 0, &claims) == TokenCheck::Ok)
        seats.push_back(ToHex(claims.nonce.data(), claims.nonce.size()));
    }
  mm->Keepalive(match.networkId, match.hostKey, sys.ServerPort(), std::max(1, players), nullptr, seats);
}

void NetworkManager::FrameUpdate() {
  if (duplicate || !hostingMatch) return;
  // Real time is used so that pausing or slowing the game clock does not hold the keepalives back.
  double now = GetWorld().Time().realtimeSinceStartup;
  if (now >= nextKeepalive) {
    // Counted from now and not from the missed deadline, so a long stall is followed by one
    // message and not a burst. Code that sets nextKeepalive to 0 makes the next frame send: at 100
    // s it fires and the next is due at 130 s.
    nextKeepalive = now + 30.0;
    SendKeepalive();
  }
}

}  // namespace vk
