// NetworkSystem: life cycle, transport events, the local loopback, time-outs and sending.
// Receiving is in NetworkReceive.cpp, spawning and replication in NetworkSpawning.cpp; the records
// they work on are NetConnectionTable and NetSpawnTable.
#include "platform/net/NetworkSystem.h"

#include <algorithm>

#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/NetClassRegistry.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/PacketFraming.h"

namespace vk {

namespace {
// A reliable packet not acknowledged is resent at least this often (EnetHost::SetRetransmitCap):
// on a lossy mobile network reliable events then arrive within a couple of round trips.
constexpr uint32_t kRetransmitCapMs = 400;
}  // namespace

// The switch has no default, so a compiler can warn when a new event type is left out of it. A
// value outside the enum falls through to "?". The results are string literals, so callers never
// free them.
const char* NetEventTypeName(NetEventType t) {
  switch (t) {
    case NetEventType::HostStarted: return "HostStarted";
    case NetEventType::ServerStarted: return "ServerStarted";
    case NetEventType::ServerStopped: return "ServerStopped";
    case NetEventType::ServerConnect: return "ServerConnect";
    case NetEventType::ServerDisconnect: return "ServerDisconnect";
    case NetEventType::ServerReady: return "ServerReady";
    case NetEventType::ServerAddPlayer: return "ServerAddPlayer";
    case NetEventType::ServerRemovePlayer: return "ServerRemovePlayer";
    case NetEventType::ServerSceneLoaded: return "ServerSceneLoaded";
    case NetEventType::ClientStarted: return "ClientStarted";
    case NetEventType::ClientConnected: return "ClientConnected";
    case NetEventType::ClientDisconnected: return "ClientDisconnected";
    case NetEventType::ClientError: return "ClientError";
    case NetEventType::ClientNotReady: return "ClientNotReady";
    case NetEventType::ClientSceneLoaded: return "ClientSceneLoaded";
    case NetEventType::ClientStopped: return "ClientStopped";
  }
  return "?";
}

NetworkSystem::NetworkSystem(World& w) : world(&w) {}

NetworkSystem::~NetworkSystem() {
  // Shutdown normally ran already; make sure no socket outlives the system.
  for (auto& h : retiredHosts) h->DisconnectAll(static_cast<uint32_t>(NetCloseReason::Shutdown), 0);
  retiredHosts.clear();
}

// Looks the system up in the world and creates it on first use, so callers need no set-up step.
NetworkSystem& NetworkSystem::Of(World& w) {
  if (auto* s = w.GetSystem<NetworkSystem>()) return *s;
  return w.AddSystem<NetworkSystem>(w);
}

// Null goes back to the system's own clock. Only the pointer is kept, so a clock passed in must
// outlive its use here. Start and connect times are stamped from it and later compared with it, so
// a swap in mid-session shifts those time-outs.
void NetworkSystem::SetClock(const Clock* c) { clock = c ? c : &ownClock; }
double NetworkSystem::RealNow() const { return clock->NowSeconds(); }

// The two ends keep their peers in different hosts: a server-side connection is looked up in
// serverHost, the client's own through serverPeer. Zero stands both for the loopback and for a
// host that is gone, so it does not prove a fast link.
uint32_t NetworkSystem::ConnectionRoundTrip(const NetworkConnection& c) const {
  if (c.local) return 0;
  if (c.serverSide) return serverHost ? serverHost->RoundTripMs(c.peer) : 0;
  return clientHost ? clientHost->RoundTripMs(serverPeer) : 0;
}

// A remote client counts only once welcomed, not when the transport comes up. A local client is
// marked welcomed in ConnectLocalClient, so this can be true before its ClientConnected event has
// gone out.
bool NetworkSystem::ClientConnected() const { return clientActive && clientWelcomed && clientConn && !clientConn->closing; }

uint16_t NetworkSystem::ServerPort() const { return serverHost ? serverHost->Port() : 0; }

int NetworkSystem::AddListener(Listener listener) {
  // Tokens only count up, so an old token handed to RemoveListener cannot hit a listener added
  // later.
  int token = nextListener++;
  listeners.emplace_back(token, std::move(listener));
  return token;
}

void NetworkSystem::RemoveListener(int token) {
  std::erase_if(listeners, [token](auto& p) { return p.first == token; });
}

void NetworkSystem::Emit(const NetEvent& e) {
  auto copy = listeners;  // listeners may add or remove listeners
  for (auto& [token, l] : copy) {
    // The copy alone would still call a listener that was removed during this event. With tokens 1
    // and 2, if 1 removes 2, the lookup for 2 fails and it is skipped. A listener added during the
    // event is not in the copy and hears the next one first. The copy also keeps a function alive
    // while it removes itself.
    bool still = std::any_of(listeners.begin(), listeners.end(), [t = token](auto& p) { return p.first == t; });
    if (still && l) l(e);
  }
}

// ------------------------------------------------------------------------------------------------
// Life cycle

NetworkConnection& NetworkSystem::NewServerConnection(int id, bool local) {
  return connections.Add(std::unique_ptr<NetworkConnection>(new NetworkConnection(*this, id, local, true)));
}

std::unique_ptr<NetworkConnection> NetworkSystem::NewClientConnection(bool local) {
  // The client's own end has id 0 whether it is local or remote. The last argument marks the side,
  // which SendPacketsOf uses to pick the host or loopback queue.
  return std::unique_ptr<NetworkConnection>(new NetworkConnection(*this, 0, local, false));
}

// Checks the whole configuration before opening the socket, so a refused start leaves the running
// state as it was. The reason is logged and, if `error` is given, copied there; on success `error`
// is not touched.
bool NetworkSystem::StartServer(const NetServerConfig& config, std::string* error) {
  auto fail = [&](const std::string& why) {
    Log::Error("Cannot start the server: {}", why);
    if (error) *error = why;
    return false;
  };
  if (serverActive) return fail("a server is already running");
  if (clientActive) return fail("a client is running in this process");
  if (config.maxConnections < 0 || config.maxConnections > 1000) return fail("maxConnections must be 0..1000");
  if (config.maxHalfOpen < 1 || config.maxHalfOpen > 1000 || config.maxHalfOpenPerAddress < 1 ||
      config.maxHalfOpenPerAddress > config.maxHalfOpen)
    return fail("maxHalfOpen must be 1..1000 and maxHalfOpenPerAddress 1..maxHalfOpen");
  // The negated test also refuses a floating-point NaN, which `<= 0` would let through.
  if (!(config.handshakeTimeout > 0)) return fail("handshakeTimeout must be above 0");
  MatchKey key{};
  // A malformed secret stops the start; falling back to a server without tokens would let everyone
  // in unnoticed.
  if (!config.joinSecret.empty() && !MatchKeyFromHex(config.joinSecret, key))
    return fail("the join secret must be 64 hex digits");
  // With maxConnections 8 and maxHalfOpen 16 the total below comes to 8 + 4 * 16 + 4 = 76 peers.
  EnetHostSettings settings;
  // Player seats, then room for half-open peers and for the ones cut between two services, so that
  // peers that never say Hello cannot take the slots players need.
  settings.maxPeers = static_cast<size_t>(config.maxConnections + 4 * config.maxHalfOpen + 4);
  // All the players may share one address, for instance behind one router, so the per-address
  // limit covers every seat plus that address's half-open places. With 8 seats and 4 such places
  // it is 8 + 4 + 2 = 14.
  settings.maxPeersPerAddress = static_cast<size_t>(config.maxConnections + config.maxHalfOpenPerAddress + 2);
  std::string why;
  serverHost = EnetHost::Listen(config.bindAddress, config.port, settings, &why);
  if (!serverHost) return fail(why);
  // Short while a peer handshakes; OnWelcomed sets the welcomed peer's own.
  if (config.handshakePeerTimeoutMs)
    serverHost->SetDefaultTimeouts(32, config.handshakePeerTimeoutMs / 2, config.handshakePeerTimeoutMs);
  serverHost->SetRetransmitCap(kRetransmitCapMs);
  admission.Configure(config.backoff);
  admission.Clear();
  serverConfig = config;
  if (config.joinSecret.empty())
    connections.ClearTokens();
  else
    connections.RequireTokens(key, config.matchId);
  // Set before the scene objects spawn and before ServerStarted, so code run by either already
  // sees an active server.
  serverActive = true;
  stillRepeatsSkipped = 0;
  // Ids start afresh for each server run, and this has to come before SpawnSceneObjects puts
  // objects into the table.
  spawns.ResetIds();
  connections.ResetIds();
  networkScene = world->ActiveSceneName();
  lastSyncGame = world->Time().time;
  lastSyncReal = RealNow();
  Log::Info("Server started on port {}{}", serverHost->Port(), connections.TokensRequired() ? " (join tokens required)" : "");
  SpawnSceneObjects();
  Emit({NetEventType::ServerStarted});
  return true;
}

// Events come in the order ServerStarted, ClientStarted, HostStarted. ServerConnect and
// ClientConnected for the local player follow in the next DispatchMessages, so listeners must not
// expect them before this returns.
bool NetworkSystem::StartHost(const NetServerConfig& config, std::string* error) {
  if (!StartServer(config, error)) return false;
  ConnectLocalClient();
  Emit({NetEventType::ClientStarted, 0});
  Emit({NetEventType::HostStarted, 0});
  return true;
}

void NetworkSystem::ConnectLocalClient() {
  // Id 0 belongs to the local client: StopClient, DrainLoopback and RetireConnection all recognise
  // it by that number. Both ends are marked welcomed here because no Hello or Welcome crosses the
  // loopback.
  NetworkConnection& server = NewServerConnection(0, true);
  server.welcomed = true;
  server.address = "localhost";
  clientConn = NewClientConnection(true);
  clientConn->welcomed = true;
  clientConn->address = "localhost";
  clientActive = true;
  clientIsLocal = true;
  clientWelcomed = true;
  clientStopping = false;
  pendingLocalConnect = true;  // announced at the next dispatch, like a remote connection
}

// True means only that the attempt has begun. The outcome arrives later as an event: ClientError
// if the connection is lost before the Welcome, ClientDisconnected after it.
bool NetworkSystem::StartClient(const NetClientConfig& config, std::string* error) {
  auto fail = [&](const std::string& why, NetCloseReason code) {
    Log::Error("Cannot start the client: {}", why);
    if (error) *error = why;
    // A call made in the wrong state passes None and raises no event, since a running client or
    // server is unaffected by it. An address that cannot be used does raise ClientError, with
    // connection -1.
    if (code != NetCloseReason::None) Emit({NetEventType::ClientError, -1, static_cast<int>(code)});
    return false;
  };
  if (clientActive) return fail("a client is already running", NetCloseReason::None);
  if (serverActive) return fail("a server is running in this process (use StartHost)", NetCloseReason::None);
  EnetHostSettings settings;
  // The only peer a client ever has is its server.
  settings.maxPeers = 1;
  std::string why;
  clientHost = EnetHost::Connect(config.address, config.port, kProtocolMagic, settings, &serverPeer, &why);
  if (!clientHost) return fail(why, NetCloseReason::AddressInvalid);
  clientHost->SetRetransmitCap(kRetransmitCapMs);
  // Until welcomed the connect time-out governs; LiveTimeouts follows the Welcome.
  clientConfig = config;
  clientConn = NewClientConnection(false);
  clientConn->peer = serverPeer;
  clientConn->address = config.address + ":" + std::to_string(config.port);
  clientConn->joinToken = config.joinToken;
  clientActive = true;
  clientIsLocal = false;
  clientWelcomed = false;
  clientStopping = false;
  // While this is false SendPacketsOf leaves the client's messages in their queue, so the game may
  // send straight after this call.
  clientTransportUp = false;
  // CheckTimeouts measures connectTimeout from here, so the limit covers the transport connection
  // and the handshake together.
  clientStartedAt = RealNow();
  Log::Info("Connecting to {}", clientConn->address);
  Emit({NetEventType::ClientStarted, 0});
  return true;
}

void NetworkSystem::RetireHost(std::unique_ptr<EnetHost> host) {
  if (!host) return;
  // The totals are saved before the host goes, or the byte counters would drop back when a session
  // ends.
  closedHostsSent += host->TotalSentBytes();
  closedHostsReceived += host->TotalReceivedBytes();
  // A handler may stop the client or server from within Service. Destroying the host there would
  // free the object whose loop is still running. Otherwise the host is closed here and destroyed
  // on return, as this function owns it.
  if (servicing) {
    // Inside this host's Service loop: close it once the loop has returned.
    retiredHosts.push_back(std::move(host));
    return;
  }
  host->DisconnectAll(static_cast<uint32_t>(NetCloseReason::Shutdown), 50);
}

void NetworkSystem::StopClient() {
  if (!clientActive || clientStopping) return;
  // Guards against re-entry: the behaviours and listeners called below may call StopClient again,
  // and that inner call must return at once.
  clientStopping = true;
  bool wasLocal = clientIsLocal;
  if (wasLocal) {
    // In a host, client and server share the same objects, so they are not destroyed here and lose
    // only their client-side state. OnStopAuthority runs before the flags are cleared, so a
    // behaviour can still read them.
    for (auto& [id, ref] : spawns.Entries())
      if (NetworkIdentity* ident = ref.Get()) {
        if (ident->startedOnClient && ident->hasAuthority && ident->ownerConnectionId == 0)
          for (NetworkBehaviour* b : ident->Behaviours()) b->OnStopAuthority();
        ident->isClient = false;
        ident->isLocalPlayer = false;
        ident->startedOnClient = false;
      }
    if (serverActive && connections.Has(0)) {
      // Raised before the connection is retired, so listeners can still look it up and read its
      // objects.
      Emit({NetEventType::ServerDisconnect, 0, static_cast<int>(NetCloseReason::Shutdown)});
      RetireConnection(0);
    }
  } else {
    RetireHost(std::move(clientHost));
  }
  // Buried, not destroyed: this may be running inside ReceivePacket for this very connection. The
  // graveyard is emptied at the end of the dispatch or frame.
  connections.Bury(std::move(clientConn));
  toServer.clear();
  toClient.clear();
  clientActive = false;
  clientIsLocal = false;
  clientWelcomed = false;
  clientSceneLoading = false;
  // When only the local client stops, the server goes on using the shared state, so it is reset
  // only if no server is left.
  if (!serverActive) ResetAfterStop(true);
  Log::Info("Client stopped");
  Emit({NetEventType::ClientStopped, 0});
  clientStopping = false;
}

void NetworkSystem::StopServer() {
  if (!serverActive) return;
  // The local client stops first, while serverActive is still true; otherwise its ServerDisconnect
  // would be skipped.
  if (LocalClientActive()) StopClient();
  // Marked closing before the host goes, so that Flush sends nothing more for them. This method
  // raises no ServerDisconnect for remote connections itself; listeners get ServerStopped at the
  // end.
  for (auto& [id, c] : connections.All()) c->closing = true;
  RetireHost(std::move(serverHost));
  connections.RetireAll();
  serverActive = false;
  serverSceneLoading = false;
  heldForSceneLoad.clear();
  suppressDestroyBroadcast = false;
  connections.ClearTokens();
  ResetAfterStop(true);
  Log::Info("Server stopped");
  Emit({NetEventType::ServerStopped});
}

// Each call returns early when its part is not running, so this also stops a plain client or a
// plain server.
void NetworkSystem::StopHost() {
  StopClient();
  StopServer();
}

void NetworkSystem::Shutdown(World&) {
  // Set first, because RetireConnection reads it and then leaves the objects of departing
  // connections alone instead of destroying them one by one in a world that is shutting down.
  shuttingDown = true;
  StopHost();
  StopMatchmaker();
}

// ------------------------------------------------------------------------------------------------
// Connections

std::vector<NetworkConnection*> NetworkSystem::Connections() const { return connections.Open(); }

NetworkConnection* NetworkSystem::FindConnection(int id) const { return connections.Find(id); }

NetworkConnection* NetworkSystem::FindAnyConnection(int id) const { return connections.FindAny(id); }

int NetworkSystem::LocalPlayerCount() const {
  if (!clientActive || !clientConn) return 0;
  return static_cast<int>(clientConn->PlayerObjects().size());
}

void NetworkSystem::Disconnect(int connectionId, NetCloseReason reason) {
  NetworkConnection* c = FindConnection(connectionId);
  if (!c) return;
  // The local client has no transport peer to cut, so closing its connection means stopping the
  // client as a whole.
  if (c->local) {
    StopClient();
    return;
  }
  CloseServerConnection(connectionId, reason, false);
}

// Graceful close: what is queued goes first, then ENet's disconnect carries the reason. The
// connection stops receiving at once; ServerDisconnect follows when ENet confirms (or times out).
// `immediate` drops the peer now (hostile peers): the event is raised at once.
void NetworkSystem::CloseServerConnection(int connectionId, NetCloseReason reason, bool immediate) {
  NetworkConnection* found = connections.Find(connectionId);
  if (!found) return;
  NetworkConnection& c = *found;
  // Must come before `closing` is set and before the disconnect, so that the last messages, such
  // as one explaining the close, reach the host first.
  SendPacketsOf(c);
  c.closing = true;
  // Kept for the Disconnected event that follows a graceful close: OnServerTransport prefers this
  // reason to whatever the peer reports.
  c.closeReason = static_cast<uint32_t>(reason);
  if (serverHost) {
    serverHost->Flush();
    if (immediate)
      serverHost->DisconnectNow(c.peer, static_cast<uint32_t>(reason));
    else
      serverHost->Disconnect(c.peer, static_cast<uint32_t>(reason));
  }
  // In these cases no later transport event can be relied on to finish the close, so the
  // connection is removed now. Otherwise it stays in the table, closing, until Disconnected
  // arrives.
  if (immediate || !serverHost || !serverHost->HasPeer(c.peer)) RemoveServerConnection(connectionId, reason);
}

void NetworkSystem::RemoveServerConnection(int connectionId, NetCloseReason reason) {
  NetworkConnection* found = connections.FindAny(connectionId);
  if (!found) return;
  NetworkConnection& c = *found;
  // Only welcomed connections are announced and logged. A peer dropped during its handshake leaves
  // without a ServerDisconnect.
  bool announce = c.welcomed;
  c.closing = true;
  if (announce) {
    if (reason == NetCloseReason::Timeout)
      Log::Warning("Connection {} ({}) closed: {}", c.id, c.address, CloseReasonName(reason));
    else
      Log::Info("Connection {} ({}) closed: {}", c.id, c.address, CloseReasonName(reason));
    Emit({NetEventType::ServerDisconnect, connectionId, static_cast<int>(reason)});
  }
  // Looks the connection up again by id, since a listener may have caused it to be retired
  // already; in that case nothing more happens.
  RetireConnection(connectionId);
}

void NetworkSystem::RetireConnection(int connectionId) {
  if (!connections.Has(connectionId)) return;
  interest.ForgetConnection(connectionId);
  // A remote connection's objects leave with it (everywhere), unless one asks to be kept: then the
  // host takes it over. The leave listeners have run by now and could still read them.
  std::vector<NetworkIdentity*> leaving;
  // Objects to destroy are gathered first and destroyed after the loop, since destroying one can
  // change the table being walked. If connection 3 owns two objects and one has
  // KeepWhenOwnerLeaves, both get owner -1 and server authority, but only the other is destroyed.
  // Objects of connection 0 stay, as the host's world lives on.
  for (auto& [netId, ref] : spawns.Entries())
    if (NetworkIdentity* ident = ref.Get())
      if (ident->ownerConnectionId == connectionId) {
        ident->ownerConnectionId = -1;
        ident->playerControllerId = -1;
        ident->hasAuthority = true;
        if (connectionId != 0 && !shuttingDown && !ident->KeepWhenOwnerLeaves) leaving.push_back(ident);
      }
  for (NetworkIdentity* ident : leaving) GetWorld().Destroy(ident->Owner());
  connections.Retire(connectionId);
}

// ------------------------------------------------------------------------------------------------
// Frame

void NetworkSystem::DispatchMessages(World&) {
  if (matchmaker) matchmaker->Poll();
  if (serverHost) {
    EnetHost* h = serverHost.get();
    servicing = true;
    // A handler may move serverHost into retiredHosts during the loop. The raw pointer then still
    // names a live object but no longer matches serverHost, so the remaining events of the stopped
    // host are dropped.
    h->Service([this, h](const TransportEvent& e) {
      if (h == serverHost.get()) OnServerTransport(e);
    });
    servicing = false;
  }
  if (clientHost) {
    EnetHost* h = clientHost.get();
    servicing = true;
    h->Service([this, h](const TransportEvent& e) {
      if (h == clientHost.get()) OnClientTransport(e);
    });
    servicing = false;
  }
  if (pendingLocalConnect) {
    pendingLocalConnect = false;
    if (LocalClientActive()) {
      if (serverActive) Emit({NetEventType::ServerConnect, 0});
      // Tested again because a ServerConnect listener may have stopped the client just above.
      if (LocalClientActive()) Emit({NetEventType::ClientConnected, 0});
    }
  }
  DrainLoopback();
  CheckTimeouts();
  // No Service loop is running any more, so hosts retired by handlers can now be closed and
  // destroyed.
  for (auto& h : retiredHosts) h->DisconnectAll(static_cast<uint32_t>(NetCloseReason::Shutdown), 50);
  retiredHosts.clear();
  connections.EmptyGraveyard();
}

// A new peer passes the channel, back-off and half-open checks before it gets a connection record.
// A refused peer is never bound to an id, so a later event for it finds no id and is ignored.
void NetworkSystem::OnServerTransport(const TransportEvent& e) {
  switch (e.kind) {
    case TransportEvent::Kind::Connected: {
      if (e.channels < kChannelCount) {
        // A peer with fewer channels would never hear what goes out on the missing ones.
        Log::Warning("Refused a peer from {}: it opened {} channels, {} are required",
                     serverHost->PeerAddress(e.peer), e.channels, kChannelCount);
        serverHost->DisconnectNow(e.peer, static_cast<uint32_t>(NetCloseReason::ProtocolViolation));
        break;
      }
      const uint32_t host = serverHost->PeerAddressHost(e.peer);
      const double now = RealNow();
      if (admission.BackedOff(host, now)) {
        // The log is limited per address, so a peer that keeps retrying cannot flood it. The
        // refusal itself does not depend on this.
        if (faultLog.Allow(host, now))
          Log::Info("Refused a peer from {}: its handshakes keep failing (backed off)", serverHost->PeerAddress(e.peer));
        serverHost->DisconnectNow(e.peer, static_cast<uint32_t>(NetCloseReason::Backoff));
        break;
      }
      int fromHost = 0;
      int halfOpen = connections.HalfOpenCount(host, &fromHost);
      if (halfOpen >= serverConfig.maxHalfOpen && fromHost < serverConfig.maxHalfOpenPerAddress) {
        // Every half-open place is taken: an address holding more of them than this newcomer's
        // would gives up its oldest, so that a few busy addresses cannot shut everyone else out.
        int held = 0;
        int victim = connections.OldestHalfOpenOfBusiestAddress(&held);
        // The +1 counts the newcomer's own place. If its address holds 0 and the busiest holds 1,
        // then 1 > 1 fails and the newcomer is refused, as a swap would gain nothing. If the
        // busiest holds 2, one is cut and both end up with 1. Without this margin two addresses
        // could keep evicting each other.
        if (victim >= 0 && held > fromHost + 1) {
          if (NetworkConnection* v = connections.FindAny(victim)) {
            if (!v->closing) HandshakeFailed(*v, NetCloseReason::HandshakeTimeout);
            // A connection already closing would otherwise hold its place until its disconnect is
            // confirmed, so its peer is dropped now with the reason recorded earlier.
            if (v->closing) {
              serverHost->DisconnectNow(v->peer, v->closeReason);
              RemoveServerConnection(victim, static_cast<NetCloseReason>(v->closeReason));
            } else {
              CloseServerConnection(victim, NetCloseReason::ServerFull, true);
            }
          }
          // Counted again, because the eviction should have freed a place; the test below must use
          // the new numbers.
          halfOpen = connections.HalfOpenCount(host, &fromHost);
        }
      }
      if (halfOpen >= serverConfig.maxHalfOpen || fromHost >= serverConfig.maxHalfOpenPerAddress) {
        if (faultLog.Allow(host, now))
          Log::Info("Refused a peer from {}: too many connections still handshaking ({} from its address, {} in all)",
                    serverHost->PeerAddress(e.peer), fromHost, halfOpen);
        serverHost->DisconnectNow(e.peer, static_cast<uint32_t>(NetCloseReason::ServerFull));
        break;
      }
      int id = connections.AllocateId();
      NetworkConnection& c = NewServerConnection(id, false);
      c.peer = e.peer;
      c.address = serverHost->PeerAddress(e.peer);
      c.addressHost = host;
      // Start of the handshake period that CheckTimeouts enforces through LateHandshakes.
      c.connectedAt = now;
      connections.BindPeer(e.peer, id);
      break;
    }
    case TransportEvent::Kind::Disconnected: {
      int id = connections.UnbindPeer(e.peer);
      if (id < 0) break;
      // The reason is taken in order: the one this server recorded when closing, then the code the
      // peer sent, then Timeout or Shutdown. FindAny is used because the connection may already be
      // closing.
      uint32_t ours = 0;
      if (NetworkConnection* c = connections.FindAny(id)) ours = c->closeReason;
      // A peer that said goodbye without a reason simply stopped; silence is a time-out.
      uint32_t code = ours     ? ours
                      : e.data ? e.data
                               : static_cast<uint32_t>(e.timedOut ? NetCloseReason::Timeout : NetCloseReason::Shutdown);
      RemoveServerConnection(id, static_cast<NetCloseReason>(code));
      break;
    }
    case TransportEvent::Kind::Received: {
      int id = connections.ConnectionOfPeer(e.peer);
      if (id < 0) break;
      if (NetworkConnection* c = connections.FindAny(id)) ReceivePacket(*c, e.channel, e.bytes, e.size);
      break;
    }
    case TransportEvent::Kind::TooLarge: {
      int id = connections.ConnectionOfPeer(e.peer);
      NetworkConnection* c = id < 0 ? nullptr : connections.FindAny(id);
      // Once a connection is closing, further oversized packets are ignored, so it is logged and
      // rejected only once.
      if (!c || c->closing) break;
      if (faultLog.Allow(c->addressHost, RealNow()))
        Log::Warning("Connection {} from {} sent a packet of {} bytes on channel {}, above the limit of {}; closing it",
                     c->id, c->address, e.size, e.channel, serverHost->MaximumPacketSize());
      RejectConnection(*c, NetCloseReason::ProtocolViolation, "packet too large");
      break;
    }
  }
}

void NetworkSystem::OnClientTransport(const TransportEvent& e) {
  // Events can still come in after a handler has stopped the client; they have no connection left
  // to act on.
  if (!clientActive || !clientConn) return;
  switch (e.kind) {
    case TransportEvent::Kind::Connected: {
      clientTransportUp = true;
      // The order and widths of these writes are the wire format of the Hello, so the server must
      // read them in exactly this order.
      NetWriter hello(64);
      hello.WriteUInt32Fixed(kProtocolMagic);
      hello.WritePackedUInt32(kProtocolVersion);
      hello.WriteUInt32Fixed(NetRegistry::TableHash());
      hello.WriteString(clientConn->joinToken);
      // The handshake goes ahead of anything the game queued before the connection existed.
      std::vector<uint8_t> packet;
      AppendFramed(packet, msg::kHello, hello.Data(), hello.Size());
      // Goes straight to the host, past the connection's queue. SendPacketsOf holds that queue
      // until the Welcome, and the Welcome comes only in answer to the Hello, so a queued Hello
      // would never leave.
      clientHost->Send(serverPeer, 0, packet.data(), packet.size(), EnetHost::Delivery::Reliable);
      clientHost->Flush();
      break;
    }
    case TransportEvent::Kind::Disconnected: {
      auto reason = e.data ? static_cast<NetCloseReason>(e.data) : NetCloseReason::Timeout;
      // A reason noted earlier by this client says more than the transport's code, so it wins.
      if (rejectReason != NetCloseReason::None) reason = rejectReason;
      OnClientConnectionLost(reason, clientWelcomed);
      break;
    }
    case TransportEvent::Kind::Received:
      ReceivePacket(*clientConn, e.channel, e.bytes, e.size);
      break;
    case TransportEvent::Kind::TooLarge:
      Log::Warning("The server sent a packet of {} bytes on channel {}, above the limit of {}; dropped", e.size,
                   e.channel, clientHost->MaximumPacketSize());
      break;
  }
}

// Reached from both the transport and CheckTimeouts; whichever comes second finds the client
// inactive and returns. The event goes out before StopClient, so listeners can still read the
// connection.
void NetworkSystem::OnClientConnectionLost(NetCloseReason reason, bool wasWelcomed) {
  if (!clientActive || clientIsLocal) return;
  // Cleared so that this reason cannot be reported for the next connection.
  rejectReason = NetCloseReason::None;
  if (wasWelcomed) {
    if (reason == NetCloseReason::Timeout)
      Log::Warning("Disconnected from the server: {}", CloseReasonName(reason));
    else
      Log::Info("Disconnected from the server: {}", CloseReasonName(reason));
    Emit({NetEventType::ClientDisconnected, 0, static_cast<int>(reason)});
  } else {
    Log::Warning("Could not connect to the server: {}", CloseReasonName(reason));
    Emit({NetEventType::ClientError, 0, static_cast<int>(reason)});
  }
  StopClient();
}

void NetworkSystem::DrainLoopback() {
  // What the host's two ends queued since the last frame is delivered now, not a frame later.
  if (NetworkConnection* local = connections.Find(0)) SendPacketsOf(*local);
  if (clientConn && clientIsLocal && !clientConn->closing) SendPacketsOf(*clientConn);
  // Packets that arrive in the queues while a batch is handled are delivered in a later round of
  // the same frame. The limit of 16 keeps two ends that go on answering each other from hanging
  // the frame; what is left waits for the next dispatch.
  for (int round = 0; round < 16 && (!toServer.empty() || !toClient.empty()); ++round) {
    std::deque<LoopPacket> batch;
    // The batch is taken out of the member queue, because a handler may append to that queue or,
    // through StopClient, clear it while the packets are being walked.
    batch.swap(toServer);
    for (LoopPacket& p : batch) {
      // Looked up for each packet, since the handler of the one before may have retired the local
      // connection.
      NetworkConnection* local = connections.FindAny(0);
      if (!local) break;
      ReceivePacket(*local, p.channel, p.bytes.data(), p.bytes.size());
    }
    batch.clear();
    batch.swap(toClient);
    for (LoopPacket& p : batch) {
      if (!clientConn || !clientIsLocal) break;
      ReceivePacket(*clientConn, p.channel, p.bytes.data(), p.bytes.size());
    }
  }
}

void NetworkSystem::LiveTimeouts(EnetHost& host, PeerId peer, uint32_t peerTimeoutMs) {
  // Zero also switches off the silence check in CheckTimeouts, which leaves only the transport's
  // own limits.
  if (!peerTimeoutMs) {
    host.SetTimeouts(peer, 0, 0, 0);  // the transport's defaults
    return;
  }
  // The silence check (CheckTimeouts) decides; the transport gives up only far later.
  host.SetTimeouts(peer, 1u << 16, peerTimeoutMs * 3, peerTimeoutMs * 6);
  // Pings keep an idle but healthy peer from looking silent. A time-out of 1000 ms gives a ping
  // every 250 ms; 5000 ms gives 1250, cut to 500, with the transport's limits at 15000 and 30000
  // ms.
  host.SetPingInterval(peer, std::clamp<uint32_t>(peerTimeoutMs / 4, 50, 500));
}

void NetworkSystem::CheckTimeouts() {
  double now = RealNow();
  if (serverActive) {
    // Works on a list of ids and finds each one again, because rejecting a connection can change
    // the table.
    for (int id : connections.LateHandshakes(now, serverConfig.handshakeTimeout))
      if (auto* c = FindConnection(id)) RejectConnection(*c, NetCloseReason::HandshakeTimeout, "no handshake");
    connections.ExpireNonces(UnixNow());
    faultLog.Summarise(now);
  }
  if (clientActive && !clientIsLocal && !clientWelcomed && now - clientStartedAt > clientConfig.connectTimeout)
    OnClientConnectionLost(NetCloseReason::Timeout, false);
  // Welcomed peers that have gone silent.
  if (serverActive && serverHost && serverConfig.peerTimeoutMs) {
    // Gathered first: CloseServerConnection with `immediate` removes the entry at once, which
    // would upset a walk over the same table. A graceful close would be no use here, as the peer
    // is not answering.
    std::vector<int> silent;
    for (auto& [id, c] : connections.All())
      if (!c->local && c->welcomed && !c->closing && serverHost->SilentMs(c->peer) >= serverConfig.peerTimeoutMs)
        silent.push_back(id);
    for (int id : silent) CloseServerConnection(id, NetCloseReason::Timeout, true);
  }
  if (clientActive && !clientIsLocal && clientWelcomed && clientHost && clientConfig.peerTimeoutMs &&
      clientHost->SilentMs(serverPeer) >= clientConfig.peerTimeoutMs)
    OnClientConnectionLost(NetCloseReason::Timeout, true);
}

void NetworkSystem::EndFrame(World&) {
  // Must come before Flush, so that the state changes of this frame are sent with it and not a
  // frame later.
  SendSyncUpdates();
  Flush();
  connections.EmptyGraveyard();
}

void NetworkSystem::SendPacketsOf(NetworkConnection& c) {
  std::vector<NetworkConnection::OutPacket> out;
  if (c.local) {
    c.TakePackets(out, RealNow());
    // The queues are named after the receiver: what the server end sends goes to toClient, and the
    // reverse.
    auto& queue = c.serverSide ? toClient : toServer;
    for (auto& p : out) queue.push_back(LoopPacket{p.channel, std::move(p.bytes)});
    return;
  }
  EnetHost* host = c.serverSide ? serverHost.get() : clientHost.get();
  if (!host) return;
  // A client's messages wait for the handshake: the server accepts nothing before its Welcome.
  if (!c.serverSide && (!clientTransportUp || !c.welcomed)) return;
  c.TakePackets(out, RealNow());
  // Only packets the host accepted are counted. Loopback traffic, the Hello and SendRawPacket do
  // not enter this figure.
  for (auto& p : out) {
    if (host->Send(c.peer, p.channel, p.bytes.data(), p.bytes.size(),
                   p.reliable ? EnetHost::Delivery::Reliable : EnetHost::Delivery::Unreliable))
      userBytesSent += p.bytes.size();
  }
}

void NetworkSystem::Flush() {
  for (auto& [id, c] : connections.All())
    if (!c->closing) SendPacketsOf(*c);
  if (clientConn && !clientConn->closing) SendPacketsOf(*clientConn);
  // Connections hand their packets over first; a single flush per host then sends them together.
  if (serverHost) serverHost->Flush();
  if (clientHost) clientHost->Flush();
}

uint64_t NetworkSystem::OutgoingUserBytes() const { return userBytesSent; }

// Adds the live hosts to the totals RetireHost saved. A stopped host moves from one part to the
// other, so it is not counted twice.
uint64_t NetworkSystem::OutgoingTotalBytes() const {
  return closedHostsSent + (serverHost ? serverHost->TotalSentBytes() : 0) +
         (clientHost ? clientHost->TotalSentBytes() : 0);
}

uint64_t NetworkSystem::IncomingTotalBytes() const {
  return closedHostsReceived + (serverHost ? serverHost->TotalReceivedBytes() : 0) +
         (clientHost ? clientHost->TotalReceivedBytes() : 0);
}

// ------------------------------------------------------------------------------------------------
// Matchmaking

MatchmakerClient& NetworkSystem::StartMatchmaker(const std::string& endpoint) {
  // Asking again for the same endpoint returns the running client with its state. Another endpoint
  // replaces it, and references returned earlier are then dangling.
  if (!matchmaker || matchmaker->Endpoint() != endpoint) matchmaker = std::make_unique<MatchmakerClient>(endpoint);
  return *matchmaker;
}

void NetworkSystem::StopMatchmaker() { matchmaker.reset(); }

// ------------------------------------------------------------------------------------------------
// Custom messages, lobby message, pings

bool NetworkSystem::RegisterServerHandler(uint16_t type, NetMessageHandler handler) {
  // Types below this limit carry the layer's own messages, such as the Hello and pings, so a game
  // handler may not claim them.
  if (type < msg::kFirstCustomType) {
    Log::Error("Message type {} is reserved for the networking layer", type);
    return false;
  }
  // Each type has one handler; registering again replaces the earlier one.
  serverHandlers[type] = std::move(handler);
  return true;
}

bool NetworkSystem::RegisterClientHandler(uint16_t type, NetMessageHandler handler) {
  if (type < msg::kFirstCustomType) {
    Log::Error("Message type {} is reserved for the networking layer", type);
    return false;
  }
  clientHandlers[type] = std::move(handler);
  return true;
}

void NetworkSystem::SendToAll(uint16_t type, const NetWriter& body, NetChannel channel) {
  if (!serverActive) return;
  for (NetworkConnection* c : connections.Open()) c->Send(type, body, channel);
}

void NetworkSystem::ClientSendLobbyReady(uint32_t slot, bool ready) {
  // Without a welcomed connection the change is dropped, not kept for later, so the caller has to
  // send it again once connected.
  if (!ClientConnected()) return;
  NetWriter w(8);
  w.WritePackedUInt32(slot);
  w.WriteBool(ready);
  clientConn->Append(0, msg::kLobbyReady, w.Data(), w.Size());
}

void NetworkSystem::SendPing(NetworkConnection& c, uint64_t stamp) {
  NetWriter w(8);
  // Written at fixed width, so the stamp always takes 8 bytes. It is queued with the connection's
  // other messages, so any wait until the next send is part of what the stamp measures.
  w.WriteUInt64Fixed(stamp);
  c.Append(0, msg::kPing, w.Data(), w.Size());
}

// Hands the bytes to the transport unframed and at once, past the connection's queue and the wait
// for the Welcome; only the transport has to be up. It returns false for a host's local client,
// which has no clientHost.
bool NetworkSystem::SendRawPacket(uint8_t channel, const uint8_t* bytes, size_t size, bool reliable) {
  if (!clientHost || !clientTransportUp || !IsValidChannel(channel)) return false;
  return clientHost->Send(serverPeer, channel, bytes, size,
                          reliable ? EnetHost::Delivery::Reliable : EnetHost::Delivery::Unreliable);
}

}  // namespace vk
