#pragma once
// NetworkSystem: the networking layer of one World, and the front games and behaviours talk to. It
// owns the ENet hosts, a connection table (NetConnectionTable: connections, handshake, tokens) and a
// spawn table (NetSpawnTable: spawned objects, asset ids, late-join batches), and plugs into the
// frame:
//   DispatchMessages (step 1): polls the transport, the loopback of the host's local client and the
//                              matchmaking client; every event and handler runs here, on the main thread;
//   EndFrame (step 8):         synchronised-variable updates at the send interval, then every queued
//                              batch goes out.
// A process is a server, a client, or both (a host: server plus local client on connection 0).
// docs/protocol.md is the wire contract; NetworkManager is the component games drive it through.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/WorldSystem.h"
#include "platform/net/EnetHost.h"
#include "platform/net/MatchmakerClient.h"
#include "platform/net/MessageType.h"
#include "platform/net/NetAdmission.h"
#include "platform/net/NetConnectionTable.h"
#include "platform/net/NetFaultLog.h"
#include "platform/net/NetInterest.h"
#include "platform/net/NetSpawnTable.h"
#include "platform/net/NetworkConnection.h"
#include "platform/time/Clock.h"

namespace vk {

class World;
class SceneObject;
class NetworkIdentity;
class NetworkBehaviour;
struct NetCallInfo;

inline constexpr uint32_t kProtocolMagic = 0x504E4B56;  // "VKNP" little-endian
inline constexpr uint32_t kProtocolVersion = 1;

struct NetServerConfig {
  std::string bindAddress;        // "" = every interface
  uint16_t port = 7777;           // 0 = any free port (read it back with ServerPort)
  int maxConnections = 4;         // remote connections at once
  // Hex match key from the matchmaking service; when set, remote clients must present a join token
  // for matchId. Empty (LAN, single player): no token is needed.
  std::string joinSecret;
  uint64_t matchId = 0;
  // The handshake (docs/protocol.md, "Handshake" and "Limits"). A new peer's first packet must be a
  // valid Hello (with a valid join token where one is needed) within handshakeTimeout seconds.
  float handshakeTimeout = 2.0f;
  // Connections not welcomed yet (or refused and on their way out), kept apart from the player
  // seats: at most this many at once overall and from one source address; more are cut at once.
  int maxHalfOpen = 16;
  int maxHalfOpenPerAddress = 4;
  // Addresses that keep failing the handshake are refused for a while (NetAdmission.h).
  NetBackoffSettings backoff;
  // Time-outs: while a peer handshakes (the transport's), and once it is welcomed: a welcomed peer
  // from which nothing at all (data, acknowledgement, ping) has come for peerTimeoutMs is closed
  // with "timeout", logged as a warning. The transport's own time-outs are then set far longer, so
  // that retransmissions on a lossy network never end a connection that still answers; pings go
  // out at least four times per peerTimeoutMs. 0: the transport's default alone (about 5-30 s).
  uint32_t handshakePeerTimeoutMs = 3000;
  uint32_t peerTimeoutMs = 9000;  // a client that is gone is noticed within 10 s
};

struct NetClientConfig {
  std::string address = "127.0.0.1";
  uint16_t port = 7777;
  std::string joinToken;
  float connectTimeout = 10.0f;   // seconds until ENet connect + handshake must be done
  uint32_t peerTimeoutMs = 9000;  // as NetServerConfig::peerTimeoutMs, for the server, once welcomed
};

enum class NetEventType : uint8_t {
  HostStarted,
  ServerStarted,
  ServerStopped,
  ServerConnect,        // a remote client finished the handshake (connectionId)
  ServerDisconnect,     // a client connection closed (connectionId, code)
  ServerReady,          // a client became ready (connectionId)
  ServerAddPlayer,      // a client asks for a player object (connectionId, controllerId)
  ServerRemovePlayer,   // a client gave a player object back (connectionId, controllerId)
  ServerSceneLoaded,    // the server finished a network scene change (scene)
  ClientStarted,
  ClientConnected,      // the handshake succeeded (also the host's local client)
  ClientDisconnected,   // an established connection closed (code)
  ClientError,          // the connection could not be made or was refused (code)
  ClientNotReady,       // the server started a scene change
  ClientSceneLoaded,    // the client finished a network scene change (scene)
  ClientStopped,
};
const char* NetEventTypeName(NetEventType t);

struct NetEvent {
  NetEvent(NetEventType type, int connectionId = -1, int code = 0, int controllerId = 0, std::string scene = {})
      : type(type), connectionId(connectionId), code(code), controllerId(controllerId), scene(std::move(scene)) {}
  NetEventType type = NetEventType::HostStarted;
  int connectionId = -1;
  int code = 0;           // NetCloseReason for disconnects and errors
  int controllerId = 0;
  std::string scene;
};

class NetworkSystem final : public WorldSystem {
 public:
  explicit NetworkSystem(World& world);
  ~NetworkSystem() override;
  // The world's network system, created on first use.
  static NetworkSystem& Of(World& world);
  World& GetWorld() const { return *world; }

  // ---- life cycle ----
  bool StartServer(const NetServerConfig& config, std::string* error = nullptr);
  // Server plus the local client on connection 0.
  bool StartHost(const NetServerConfig& config, std::string* error = nullptr);
  bool StartClient(const NetClientConfig& config, std::string* error = nullptr);
  // Stops whichever runs (server and local client, or the remote client).
  void StopHost();
  void StopServer();
  void StopClient();

  bool ServerActive() const { return serverActive; }
  bool ClientActive() const { return clientActive; }
  bool LocalClientActive() const { return clientActive && clientIsLocal; }
  bool HostHasLocalClient() const { return serverActive && LocalClientActive(); }
  bool NetworkActive() const { return serverActive || clientActive; }
  // The world is being destroyed (stop events still arrive; load no scenes in answer to them).
  bool ShuttingDown() const { return shuttingDown; }
  // The client finished its handshake (and is not stopping).
  bool ClientConnected() const;
  // Transport bound or connecting: the traffic counters are meaningful.
  bool TransportStarted() const { return serverHost || clientHost; }
  uint16_t ServerPort() const;

  // ---- connections ----
  // Server side: the host's local connection (id 0) first, then remote ones by id.
  std::vector<NetworkConnection*> Connections() const;
  NetworkConnection* FindConnection(int connectionId) const;
  // Also a connection that is closing (during its ServerDisconnect event).
  NetworkConnection* FindAnyConnection(int connectionId) const;
  NetworkConnection* LocalConnection() const { return FindConnection(0); }
  // Client side: the connection to the server.
  NetworkConnection* ClientConnection() const { return clientConn.get(); }
  void Disconnect(int connectionId, NetCloseReason reason = NetCloseReason::Kicked);
  // Player objects of this client that still exist.
  int LocalPlayerCount() const;

  // ---- spawning (server) ----
  // Registers a template for spawning; its prototype's NetworkIdentity gets AssetId = templateId.
  // Every peer registers the same templates. False (logged) when the template or its identity is
  // missing, or its asset id collides with another template's.
  bool RegisterSpawnable(const std::string& templateId);
  // Registers a copy of a live object as a template (ContentDatabase::AddTemplateFromObject).
  bool RegisterSpawnable(const std::string& templateId, SceneObject& original);
  bool IsSpawnable(const std::string& templateId) const;
  static uint32_t AssetHash(const std::string& templateId);

  // Makes a registered template instance or a scene object live on every client. `owner` may be
  // null (host-owned). False (logged) when the object cannot be spawned.
  bool Spawn(SceneObject& object, NetworkConnection* owner = nullptr);
  // Destroys a spawned object here and on every client.
  void Destroy(SceneObject& object);
  bool AddPlayerForConnection(NetworkConnection& connection, SceneObject& player, int controllerId = 0);
  bool ReplacePlayerForConnection(NetworkConnection& connection, SceneObject& player, int controllerId = 0);
  // Either side: the live object with this instance id (null when unknown or being destroyed).
  NetworkIdentity* FindIdentity(uint32_t netId) const;
  SceneObject* FindObject(uint32_t netId) const;
  std::vector<NetworkIdentity*> SpawnedIdentities() const;

  // ---- scenes ----
  // Server: load `scene` and make every client follow. Clients become not ready until loaded.
  // Loads `scene` on the host and has every client follow. A replacing load on a host started any
  // other way (World::LoadScene from game code or the console) is followed by clients too.
  void ServerChangeScene(const std::string& scene);
  const std::string& NetworkSceneName() const { return networkScene; }
  // Client: a network scene load is under way (Welcome or SceneChange).
  bool ClientSceneLoadPending() const { return clientSceneLoading; }

  // ---- client requests ----
  void ClientReady();
  void ClientAddPlayer(int controllerId = 0);
  void ClientRemovePlayer(int controllerId = 0);

  // ---- custom messages (types 48 and above) ----
  // Defaults used for every connection that has no handler of its own for the type.
  bool RegisterServerHandler(uint16_t type, NetMessageHandler handler);
  bool RegisterClientHandler(uint16_t type, NetMessageHandler handler);
  // Server: sends to every welcomed connection, the local one included.
  void SendToAll(uint16_t type, const NetWriter& body, NetChannel channel = NetChannel::Reliable);
  // The layer's own lobby message (see NetworkLobbyManager): slot number and ready flag.
  using LobbyReadyHandler = std::function<bool(NetworkConnection&, uint32_t slot, bool ready)>;
  void SetLobbyReadyHandler(LobbyReadyHandler handler) { lobbyReadyHandler = std::move(handler); }
  void ClientSendLobbyReady(uint32_t slot, bool ready);

  // ---- events ----
  using Listener = std::function<void(const NetEvent&)>;
  int AddListener(Listener listener);
  void RemoveListener(int token);

  // ---- matchmaking client (polled in DispatchMessages) ----
  MatchmakerClient& StartMatchmaker(const std::string& endpoint);
  void StopMatchmaker();
  MatchmakerClient* Matchmaker() const { return matchmaker.get(); }

  // ---- traffic ----
  // Message bytes sent by this process (user data), and every byte on the wire (ENet included).
  uint64_t OutgoingUserBytes() const;
  uint64_t OutgoingTotalBytes() const;
  uint64_t IncomingTotalBytes() const;

  // ---- tuning ----
  void SetSendInterval(float seconds) { sendInterval = seconds > 0 ? seconds : 0.1f; }
  // Interest management (NetInterest.h): which objects each connection hears about, how often.
  void SetInterest(const NetInterestSettings& settings) { interest.Configure(settings); }
  // Host: a client call on channel 1 is not sent to a remote connection when it repeats, byte for
  // byte, the stream's value that connection last got or holds and the object's transform chain has
  // not changed since (an object standing still). Nothing is lost: the stream's reliable tail
  // delivers its last value. Off by default: a receiver that reads timing from arrivals sees none
  // while the object stands still. See docs/protocol.md, "Interest".
  void SetSkipStillRepeats(bool on) { skipStillRepeats = on; }
  bool SkipStillRepeats() const { return skipStillRepeats; }
  // Channel-1 messages not sent because of it, since the server started.
  uint64_t StillRepeatsSkipped() const { return stillRepeatsSkipped; }
  const NetInterestSettings& Interest() const { return interest.Settings(); }
  float SendInterval() const { return sendInterval; }
  // Real seconds used for time-outs, reliable tails and fault scores (replaceable for tests).
  void SetClock(const Clock* clock);
  double RealNow() const;
  uint32_t ConnectionRoundTrip(const NetworkConnection& connection) const;

  // ---- WorldSystem ----
  void DispatchMessages(World& world) override;
  void EndFrame(World& world) override;
  void BeforeSceneUnload(World& world) override;
  void AfterSceneLoad(World& world) override;
  void Shutdown(World& world) override;

  // ---- internal to the layer (behaviours, identities, tests and the fuzz target) ----
  void SendCall(const NetCallInfo& call, NetworkBehaviour& behaviour, const NetWriter& args, NetworkConnection* target);
  // Whether a remote connection has been sent this object and hears about it: messages naming an
  // object (calls, ownership) go only where this holds.
  bool Observes(const NetworkConnection& c, const NetworkIdentity& identity) const;
  // Tells every connection the session's scene is now `scene` (they become not ready).
  void AnnounceSceneChange(const std::string& scene);
  void OnIdentityDestroyed(NetworkIdentity& identity);
  // (Connections and clients without a transport for tests and fuzzing: NetworkTestHooks.h.)
  // Sends everything queued now (EndFrame does this every frame).
  void Flush();
  void SendPing(NetworkConnection& connection, uint64_t stamp);
  // Client side, for test tools: sends `bytes` as one packet exactly as given (no framing).
  bool SendRawPacket(uint8_t channel, const uint8_t* bytes, size_t size, bool reliable);
  using PongHandler = std::function<void(NetworkConnection&, uint64_t stamp)>;
  void SetPongHandler(PongHandler handler) { pongHandler = std::move(handler); }

 private:
  friend class NetworkTestHooks;
  enum class Outcome : uint8_t { Ok, Malformed, Unexpected, Unknown, Stale, NotOwned };
  struct LoopPacket {
    uint8_t channel;
    std::vector<uint8_t> bytes;
  };

  void Emit(const NetEvent& e);
  NetworkConnection& NewServerConnection(int id, bool local);
  std::unique_ptr<NetworkConnection> NewClientConnection(bool local);
  void ConnectLocalClient();

  // Receiving.
  void OnServerTransport(const TransportEvent& e);
  void OnClientTransport(const TransportEvent& e);
  void ReceivePacket(NetworkConnection& conn, uint8_t channel, const uint8_t* data, size_t size);
  Outcome HandleServerMessage(NetworkConnection& conn, uint16_t type, NetChannel channel, NetReader& r);
  Outcome HandleClientMessage(NetworkConnection& conn, uint16_t type, NetChannel channel, NetReader& r);
  Outcome HandleCustom(NetworkConnection& conn, uint16_t type, NetChannel channel, NetReader& r);
  Outcome HandleHello(NetworkConnection& conn, NetReader& r);
  Outcome HandlePingPong(NetworkConnection& conn, uint16_t type, NetChannel channel, NetReader& r);
  Outcome HandleCommand(NetworkConnection& conn, NetReader& r);
  Outcome HandleRpc(NetworkConnection& conn, NetReader& r, bool target);
  Outcome HandleSpawn(NetworkConnection& conn, NetReader& r, bool scene);
  Outcome HandleUpdateVars(NetReader& r);
  Outcome HandleOwner(NetReader& r);
  void Fault(NetworkConnection& conn, Outcome outcome, uint16_t type);
  void RejectConnection(NetworkConnection& conn, NetCloseReason reason, const std::string& text);
  void CloseServerConnection(int connectionId, NetCloseReason reason, bool immediate);
  void RemoveServerConnection(int connectionId, NetCloseReason reason);
  void RetireConnection(int connectionId);
  void RetireHost(std::unique_ptr<EnetHost> host);
  void SendPacketsOf(NetworkConnection& conn);
  void OnClientConnectionLost(NetCloseReason reason, bool wasWelcomed);
  void DrainLoopback();
  void CheckTimeouts();
  static void LiveTimeouts(EnetHost& host, PeerId peer, uint32_t peerTimeoutMs);

  // Spawning.
  void WriteSpawn(NetWriter& w, NetworkIdentity& identity, NetworkConnection& receiver);
  void SendSpawn(NetworkIdentity& identity, NetworkConnection& conn);
  void SendAllObjectsTo(NetworkConnection& conn);
  void StartOnLocalClient(NetworkIdentity& identity);
  void StartOnClient(NetworkIdentity& identity, uint8_t ownerFlags, int controllerId);
  void SetOwnerFlags(NetworkIdentity& identity, uint8_t flags, int controllerId);
  uint8_t OwnerFlagsFor(const NetworkIdentity& identity, const NetworkConnection& receiver) const;
  void SpawnSceneObjects();
  void PrepareSceneObjects();
  void ResolvePendingRefs();
  void ResetAfterStop(bool destroyInstances);
  void SendSyncUpdates();
  bool WriteUpdate(NetWriter& w, NetworkIdentity& identity);
  // An update of the given behaviours' masks over their own dirty state (all bits when full).
  bool WriteOwedUpdate(NetWriter& w, NetworkIdentity& identity, const NetInterest::Owed* owed, bool full);

  World* world;
  RealClock ownClock;
  const Clock* clock = &ownClock;

  bool serverActive = false;
  bool clientActive = false;
  bool shuttingDown = false;
  bool clientIsLocal = false;
  bool clientWelcomed = false;
  bool clientStopping = false;
  NetServerConfig serverConfig;
  NetClientConfig clientConfig;

  std::unique_ptr<EnetHost> serverHost;
  std::unique_ptr<EnetHost> clientHost;
  std::vector<std::unique_ptr<EnetHost>> retiredHosts;  // closed while their Service loop ran
  bool servicing = false;
  PeerId serverPeer = 0;
  double clientStartedAt = 0;
  bool clientTransportUp = false;
  bool pendingLocalConnect = false;
  NetCloseReason rejectReason = NetCloseReason::None;

  NetConnectionTable connections;  // server side; also the graveyard of the client's connection
  std::unique_ptr<NetworkConnection> clientConn;
  std::deque<LoopPacket> toServer, toClient;  // the host's local client loopback

  NetSpawnTable spawns;
  NetAdmission admission;
  NetFaultLog faultLog;
  // A handshake failure of `conn` counts against its address; logs a back-off when one starts.
  void HandshakeFailed(const NetworkConnection& conn, NetCloseReason reason);

  std::string networkScene;
  bool serverSceneLoading = false;
  // Ready and add-player messages that arrive while the host's own scene change is still to be
  // loaded (the load runs after this frame's messages) belong to the new scene: they are handled,
  // in the order they came, once it has loaded.
  struct HeldMessage {
    int connectionId;
    int controllerId;  // -1: the connection is ready
  };
  std::vector<HeldMessage> heldForSceneLoad;
  void ServerConnectionReady(NetworkConnection& conn);
  bool hostLoadedOnItsOwn = false;  // a replacing load on the host that did not come from ServerChangeScene
  bool clientSceneLoading = false;
  bool suppressDestroyBroadcast = false;

  std::unordered_map<uint16_t, NetMessageHandler> serverHandlers, clientHandlers;
  LobbyReadyHandler lobbyReadyHandler;
  PongHandler pongHandler;
  std::vector<std::pair<int, Listener>> listeners;
  int nextListener = 1;

  std::unique_ptr<MatchmakerClient> matchmaker;

  float sendInterval = 0.1f;
  NetInterest interest;
  bool skipStillRepeats = false;
  uint64_t stillRepeatsSkipped = 0;
  double lastSyncGame = 0, lastSyncReal = 0;
  uint64_t userBytesSent = 0;
  uint64_t closedHostsSent = 0, closedHostsReceived = 0;
};

}  // namespace vk
