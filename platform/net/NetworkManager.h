#pragma once
// NetworkManager: the component a game drives the session through. It holds the settings, starts
// and stops the host, server and client, turns the layer's events into the virtual hooks below
// (all on the main thread), creates player objects, follows network scene changes, loads the
// offline scene when networking stops, and talks to the matchmaking service.
//
// One manager is active per world: it keeps its object across scene loads, and a second manager
// created while one lives destroys its own object (a menu scene may be loaded again).
//
// The hooks' default handling is the "layer's own handling"; an override that wants it calls the
// base method.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/TemplateRef.h"
#include "platform/core/TypeBuilder.h"
#include "platform/net/MatchTypes.h"
#include "platform/net/NetworkSystem.h"

namespace vk {

class NetworkManager : public Behaviour {
  VK_COMPONENT(NetworkManager, Behaviour)
 public:
  // --- settings (content fields) ---
  std::string networkAddress = "127.0.0.1";  // where a client connects (the loopback address by default)
  int networkPort = 7777;
  std::string serverBindAddress;             // "" = every interface
  std::string matchName = "default";
  int matchSize = 4;       // players of a match created here; a hosted match admits that many
  int maxConnections = 4;  // remote connections admitted otherwise (0..1000)
  TemplateRef playerPrefab;                  // player object made for each add-player request
  bool autoCreatePlayer = true;
  std::vector<TemplateRef> spawnPrefabs;     // registered as spawnable on start-up, on every peer
  std::string offlineScene = "mainmenu";     // loaded when networking stops ("" = none)
  std::string onlineScene;                   // loaded by the server when it starts ("" = stay)
  std::string matchHost = "127.0.0.1";       // matchmaking service
  int matchPort = 443;
  // Hex key that checks join tokens (from the create answer; else $VORNIK_JOIN_SECRET; "" = no tokens).
  std::string joinSecret;
  // Interest management of a server started here (NetInterest.h): 0 range and 0 full-rate
  // distance leave it off, so every connection hears everything at the full rate.
  float interestFullRateDistance = 0.0f;
  float interestRange = 0.0f;
  float interestFarInterval = 1.0f;
  float connectTimeout = 10.0f;
  int peerTimeoutMs = 0;
  bool keepAcrossScenes = true;

  static void Reflect(TypeBuilder<NetworkManager>& t);

  // --- life cycle ---
  bool StartHost();
  bool StartServer();
  bool StartClient();
  // On a matchmade match: the host checks tokens for it; the client presents its token.
  bool StartHost(const MatchInfo& match);
  bool StartClient(const MatchInfo& match);
  void StopHost();
  void StopServer();
  void StopClient();
  void ServerChangeScene(const std::string& scene);

  bool IsNetworkActive() const;
  bool IsServerActive() const;
  bool IsClientActive() const;
  NetworkSystem& System() const;
  // The match this process hosts or joined (networkId 0 = none).
  const MatchInfo& CurrentMatch() const { return match; }
  int NumPlayers() const;

  // --- matchmaking ---
  void StartMatchMaker();
  void StopMatchMaker();
  bool IsMatchMakerRunning() const;
  std::string MatchmakerEndpoint() const;
  void CreateMatch(const std::string& name, int size, bool advertise, const std::string& password,
                   const std::string& publicAddress = "", const std::string& privateAddress = "", int eloScore = 0,
                   int domain = 0);
  void ListMatches(int page, int pageSize, const std::string& nameFilter, bool filterOutPrivate = false,
                   int eloScore = 0, int domain = 0);
  void JoinMatch(uint64_t networkId, const std::string& password, const std::string& publicAddress = "",
                 const std::string& privateAddress = "", int eloScore = 0, int domain = 0);
  void DestroyMatch(uint64_t networkId, int domain = 0);
  // Gives a seat back: the host for one of its connections, a client for itself.
  void DropConnection(uint64_t networkId, const std::string& joinToken, int domain = 0);

  // --- hooks ---
  virtual void OnStartHost() {}
  virtual void OnStartServer() {}
  virtual void OnStartClient() {}
  virtual void OnStopServer() {}
  virtual void OnStopClient() {}
  virtual void OnServerConnect(NetworkConnection& conn) {}
  // Default: destroys the connection's player objects (everywhere).
  virtual void OnServerDisconnect(NetworkConnection& conn);
  virtual void OnServerReady(NetworkConnection& conn) {}
  // Default: a copy of playerPrefab at the origin becomes the connection's player object; a request
  // for a controller that already has a player is refused (a client cannot make objects at will).
  virtual void OnServerAddPlayer(NetworkConnection& conn, int controllerId);
  virtual void OnServerRemovePlayer(NetworkConnection& conn, int controllerId) {}
  virtual void OnServerSceneChanged(const std::string& scene) {}
  // Default: ready, and a player request (autoCreatePlayer) unless a scene load is pending.
  virtual void OnClientConnect(NetworkConnection& conn);
  virtual void OnClientDisconnect(NetworkConnection* conn, int code) {}
  virtual void OnClientError(NetworkConnection* conn, int errorCode) {}
  virtual void OnClientNotReady(NetworkConnection& conn) {}
  // Default: ready, and a player request when this client has none.
  virtual void OnClientSceneChanged(NetworkConnection& conn);
  // Default: on success, hosts the created match.
  virtual void OnMatchCreate(bool success, const std::string& extendedInfo, const MatchInfo& info);
  virtual void OnMatchList(bool success, const std::string& extendedInfo, const std::vector<MatchSummary>& matches) {}
  // Default: on success, connects to the joined match.
  virtual void OnMatchJoined(bool success, const std::string& extendedInfo, const MatchInfo& info);
  virtual void OnDestroyMatch(bool success, const std::string& extendedInfo) {}
  virtual void OnDropConnection(bool success, const std::string& extendedInfo) {}

  // --- component ---
  void OnCreate() override;
  void FrameUpdate() override;
  void OnDestroy() override;

 protected:
  bool IsDuplicate() const { return duplicate; }
  // The single manager of the world (null when none).
  static NetworkManager* Active(World& world);
  NetServerConfig ServerConfig() const;
  NetClientConfig ClientConfig() const;
  // Instantiates playerPrefab at the origin and makes it the connection's player (in place of any).
  SceneObject* CreatePlayerFor(NetworkConnection& conn, int controllerId);
  // Registers the configured templates as spawnable (at creation and again on every start, so
  // settings made after creation count).
  virtual void RegisterPrefabs();
  void ApplyInterest();

 private:
  void OnNetEvent(const NetEvent& e);
  void LoadOfflineScene();
  void SendKeepalive();

  int listenerToken = 0;
  bool duplicate = false;
  MatchInfo match;
  bool hostingMatch = false;
  double nextKeepalive = 0;
};

}  // namespace vk
