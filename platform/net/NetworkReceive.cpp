// NetworkSystem: receiving. Every message from outside is parsed with a bounds-checked reader and
// either handled whole or dropped whole; faults on a host's remote connection add to its score and
// close it when they keep coming (NetworkConnection.h, ViolationMeter).
#include <algorithm>

#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/NetClassRegistry.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkSystem.h"
#include "platform/net/PacketFraming.h"

namespace vk {

namespace {
// Takes the Outcome as an int, the way Fault casts it, so these numbers must stay in step with the
// enum's order. A value without a case reads as "ok".
const char* OutcomeText(int o) {
  switch (o) {
    case 1: return "malformed";
    case 2: return "unexpected";
    case 3: return "unknown type, call or asset";
    case 4: return "unknown object";
    case 5: return "object not owned by the sender";
    default: return "ok";
  }
}
// Five stale messages weigh as much as one fault of another kind: 5 x 0.2 = 1.0.
constexpr double kStaleWeight = 0.2;  // races (an object destroyed while a call was in flight) happen
}  // namespace

// Splits a packet into its framed messages and gives each to the server or client handler,
// depending on which side the connection belongs to. A bad message is reported to Fault and the
// ones after it are still handled.
void NetworkSystem::ReceivePacket(NetworkConnection& conn, uint8_t channel, const uint8_t* data, size_t size) {
  if (conn.closing || !IsValidChannel(channel)) return;
  conn.stats.bytesReceived += size;
  PacketParser parser(data, size);
  uint16_t type;
  const uint8_t* body;
  size_t length;
  // The closing flag is tested again before each message, because a handler or Fault may close the
  // connection halfway through the packet.
  while (!conn.closing && parser.Next(type, body, length)) {
    ++conn.stats.messagesReceived;
    NetReader r(body, length);
    Outcome o = conn.serverSide ? HandleServerMessage(conn, type, static_cast<NetChannel>(channel), r)
                                : HandleClientMessage(conn, type, static_cast<NetChannel>(channel), r);
    if (o != Outcome::Ok) Fault(conn, o, type);
  }
  // Broken framing is reported once, after the messages ahead of it were handled.
  if (!conn.closing && parser.Broken()) Fault(conn, Outcome::Malformed, parser.BrokenType());
}

// Counts a bad message, logs it within limits and, for a remote peer of this server, decides
// whether the connection may stay. Stale messages have their own counter and are not logged here,
// as they can come from ordinary timing.
void NetworkSystem::Fault(NetworkConnection& conn, Outcome o, uint16_t type) {
  if (o == Outcome::Stale)
    ++conn.stats.staleMessages;
  else
    ++conn.stats.messagesDropped;
  // The first five faults are candidates for the log, then one in a hundred: with the counter at 5
  // to 99 nothing is written, at 100 a line is again.
  bool log = conn.loggedFaults < 5 || conn.loggedFaults % 100 == 0;
  ++conn.loggedFaults;
  // Beyond this connection's own allowance, the budget of its address and of the whole host.
  if (log && conn.serverSide && !conn.local) log = faultLog.Allow(conn.addressHost, RealNow());
  if (log && o != Outcome::Stale)
    Log::Warning("Dropped {} message (type {}) from {} {}: {}", MessageTypeName(type), type,
                 conn.serverSide ? "connection" : "server", conn.id, OutcomeText(static_cast<int>(o)));
  // Only a remote peer of this server can be closed for its faults. A client just drops what it
  // could not use from its server, and the host's own local connection is not scored.
  if (!conn.serverSide || conn.local || conn.closing) return;
  // Before the welcome a single fault ends the connection; the running score applies only to peers
  // that completed the handshake.
  if (!conn.welcomed) {
    RejectConnection(conn, NetCloseReason::ProtocolViolation, "handshake expected");
    return;
  }
  if (conn.violations.Add(o == Outcome::Stale ? kStaleWeight : 1.0, RealNow())) {
    if (faultLog.Allow(conn.addressHost, RealNow()))
      Log::Warning("Connection {} ({}) closed: it keeps sending malformed or unauthorised messages", conn.id,
                   conn.address);
    CloseServerConnection(conn.id, NetCloseReason::ProtocolViolation, true);
  }
}

// Counts a refused handshake against the peer's address, but only for a time-out, a protocol
// violation, or a missing or invalid token.
void NetworkSystem::HandshakeFailed(const NetworkConnection& conn, NetCloseReason reason) {
  // Refusals an honest client meets (server full, another version) do not count against it.
  if (reason != NetCloseReason::HandshakeTimeout && reason != NetCloseReason::ProtocolViolation &&
      reason != NetCloseReason::TokenRequired && reason != NetCloseReason::TokenInvalid)
    return;
  double backoff = 0;
  // A true result means that the address is now turned away for the returned time. The text is cut
  // at its last colon, which drops the port and keeps the colons inside an IPv6 address.
  if (admission.RecordFailure(conn.addressHost, RealNow(), &backoff))
    Log::Warning("Peers from {} are refused for {:.0f} s: their handshakes keep failing",
                 conn.address.substr(0, conn.address.rfind(':')), backoff);
}

// Refuses a connection with a reason the client can show. The failure is recorded first, while the
// connection still counts as not welcomed, and the log line for a remote peer is subject to the
// shared log budget.
void NetworkSystem::RejectConnection(NetworkConnection& conn, NetCloseReason reason, const std::string& text) {
  if (conn.serverSide && !conn.local && !conn.welcomed) HandshakeFailed(conn, reason);
  if (!conn.serverSide || conn.local || faultLog.Allow(conn.addressHost, RealNow()))
    Log::Info("Refused connection {} from {}: {}", conn.id, conn.address, CloseReasonName(reason));
  NetWriter w(32);
  w.WritePackedUInt32(static_cast<uint32_t>(reason));
  w.WriteString(text);
  // The reject message has to be queued before the close, so that the client can learn the reason
  // ahead of the disconnect.
  conn.Append(0, msg::kReject, w.Data(), w.Size());
  CloseServerConnection(conn.id, reason, false);
}

// ------------------------------------------------------------------------------------------------
// Server side

NetworkSystem::Outcome NetworkSystem::HandleServerMessage(NetworkConnection& conn, uint16_t type, NetChannel channel,
                                                         NetReader& r) {
  // Until its hello is accepted a peer can do nothing else; a remote one that sends another type
  // first is rejected through Fault.
  if (!conn.welcomed) return type == msg::kHello ? HandleHello(conn, r) : Outcome::Unexpected;
  switch (type) {
    case msg::kReady: {
      if (!r.Finished()) return Outcome::Malformed;
      // Held entries use controller -1 for a ready. Add-player requests are held in the same list
      // with their real controller, 0 to 31, so the two cannot be confused and keep the order they
      // came in.
      if (serverSceneLoading) {
        // Ready for the scene this host is about to load: the objects it gets are that scene's.
        heldForSceneLoad.push_back({conn.id, -1});
        return Outcome::Ok;
      }
      ServerConnectionReady(conn);
      return Outcome::Ok;
    }
    case msg::kAddPlayer:
    case msg::kRemovePlayer: {
      uint32_t controller;
      if (!r.ReadPackedUInt32(controller) || !r.Finished() || controller > 31) return Outcome::Malformed;
      // Unlike an add, a removal is not held back during a scene load. The event goes out even if
      // that controller had no player object.
      if (type == msg::kRemovePlayer) {
        if (SceneObject* p = conn.PlayerObject(static_cast<int>(controller))) world->Destroy(*p);
        Emit({NetEventType::ServerRemovePlayer, conn.id, 0, static_cast<int>(controller)});
      } else if (serverSceneLoading) {
        heldForSceneLoad.push_back({conn.id, static_cast<int>(controller)});
      } else {
        Emit({NetEventType::ServerAddPlayer, conn.id, 0, static_cast<int>(controller)});
      }
      return Outcome::Ok;
    }
    case msg::kCommand:
      return HandleCommand(conn, r);
    case msg::kLobbyReady: {
      uint32_t slot;
      bool ready;
      if (!r.ReadPackedUInt32(slot) || !r.ReadBool(ready) || !r.Finished()) return Outcome::Malformed;
      if (!lobbyReadyHandler) return Outcome::Unexpected;
      // A false from the handler is scored as an attempt on a row that is not the sender's.
      return lobbyReadyHandler(conn, slot, ready) ? Outcome::Ok : Outcome::NotOwned;
    }
    case msg::kPing:
    case msg::kPong:
      return HandlePingPong(conn, type, channel, r);
    default:
      if (type >= msg::kFirstCustomType) return HandleCustom(conn, type, channel, r);
      // A known engine type that a server does not take is Unexpected; 0, or a number between the
      // engine types and the custom ones, is Unknown.
      return type <= msg::kLastEngineType && type != 0 ? Outcome::Unexpected : Outcome::Unknown;
  }
}

// Both sides answer a ping with a pong carrying the same stamp, and hand pongs to the listener.
NetworkSystem::Outcome NetworkSystem::HandlePingPong(NetworkConnection& conn, uint16_t type, NetChannel channel,
                                                     NetReader& r) {
  uint64_t stamp;
  if (!r.ReadUInt64Fixed(stamp) || !r.Finished()) return Outcome::Malformed;
  if (type == msg::kPing) {
    NetWriter w(8);
    w.WriteUInt64Fixed(stamp);
    // The pong returns on the channel the ping used, so the measured round trip belongs to that
    // channel.
    conn.Append(static_cast<uint8_t>(channel), msg::kPong, w.Data(), w.Size());
  } else if (pongHandler) {
    pongHandler(conn, stamp);
  }
  return Outcome::Ok;
}

// Checks a client's hello in order: format, protocol version, class table, free room, join token.
// The first failure rejects the connection. It still returns Ok then, because RejectConnection has
// already answered, recorded and closed, and another outcome would make Fault count the same
// message again.
NetworkSystem::Outcome NetworkSystem::HandleHello(NetworkConnection& conn, NetReader& r) {
  uint32_t magic = 0, version = 0, hash = 0;
  std::string token;
  // Set before the token is read, so a peer that has proved nothing yet cannot make the host build
  // a long string.
  r.SetMaxStringBytes(512);
  if (!r.ReadUInt32Fixed(magic) || !r.ReadPackedUInt32(version) || !r.ReadUInt32Fixed(hash) ||
      !r.ReadString(token) || !r.Finished() || magic != kProtocolMagic) {
    RejectConnection(conn, NetCloseReason::ProtocolViolation, "malformed handshake");
    return Outcome::Ok;
  }
  if (version != kProtocolVersion) {
    RejectConnection(conn, NetCloseReason::VersionMismatch, "protocol version " + std::to_string(kProtocolVersion));
    return Outcome::Ok;
  }
  // Calls travel as ids looked up in the registered classes, so peers with different tables could
  // take one call for another.
  if (hash != NetRegistry::TableHash()) {
    RejectConnection(conn, NetCloseReason::ClassTableMismatch, "networked classes differ");
    return Outcome::Ok;
  }
  // Reaching the limit is enough to refuse: with maxConnections 4 and a count of 4 this peer is
  // turned away. The test comes before the token, so a refusal for lack of room never gets to
  // AdmitToken.
  if (connections.OpenRemoteCount() >= serverConfig.maxConnections) {
    RejectConnection(conn, NetCloseReason::ServerFull, "server full");
    return Outcome::Ok;
  }
  if (connections.TokensRequired()) {
    std::string why;
    NetCloseReason refused = connections.AdmitToken(token, UnixNow(), &why);
    if (refused != NetCloseReason::None) {
      RejectConnection(conn, refused, why);
      return Outcome::Ok;
    }
    // Kept with the connection because the manager needs it later, to report the seat as used and
    // to give it back on disconnect.
    conn.joinToken = token;
  }
  conn.welcomed = true;
  admission.RecordSuccess(conn.addressHost);
  // The handshake's short transport time-out gives way to the welcomed peer's own.
  if (serverHost && !conn.local) LiveTimeouts(*serverHost, conn.peer, serverConfig.peerTimeoutMs);
  // The welcome is queued before the ServerConnect event is emitted, so what a hook sends on the
  // same channel comes after it. A client that has not seen the welcome treats other messages as
  // unexpected.
  NetWriter w(32);
  w.WritePackedUInt32(static_cast<uint32_t>(conn.id));
  w.WriteString(networkScene);
  conn.Append(0, msg::kWelcome, w.Data(), w.Size());
  Log::Info("Connection {} from {} accepted", conn.id, conn.address);
  Emit({NetEventType::ServerConnect, conn.id});
  return Outcome::Ok;
}

namespace {
// Finds the first behaviour on the object whose type is, or derives from, the class that the call
// belongs to. If two components match, the earlier in the list gets the call; null means that the
// object has none.
NetworkBehaviour* BehaviourFor(NetworkIdentity& identity, const NetCallInfo& call) {
  for (NetworkBehaviour* b : identity.BehaviourList())
    if (b->Type().IsA(*call.level->type)) return b;
  return nullptr;
}
}  // namespace

// Runs a client's command on the host. The call, the object, its owner and the behaviour are all
// settled before an argument is read. A missing object is only Stale, since it may have been
// destroyed while the command was on its way.
NetworkSystem::Outcome NetworkSystem::HandleCommand(NetworkConnection& conn, NetReader& r) {
  uint32_t callId, netId;
  if (!r.ReadPackedUInt32(callId) || !r.ReadPackedUInt32(netId)) return Outcome::Malformed;
  const NetCallInfo* call = NetRegistry::FindCall(NetCallKind::Command, static_cast<int32_t>(callId));
  if (!call) return Outcome::Unknown;
  NetworkIdentity* identity = FindIdentity(netId);
  if (!identity) return Outcome::Stale;
  // Who sent a command is the connection it came on; only the object's owner may send it.
  if (identity->ownerConnectionId != conn.id) return Outcome::NotOwned;
  NetworkBehaviour* b = BehaviourFor(*identity, *call);
  if (!b) return Outcome::Unknown;
  NetReadContext ctx{this};
  // invoke reads the arguments from what is left in the reader; false means that they did not
  // parse.
  return call->invoke(*b, r, ctx, &conn) ? Outcome::Ok : Outcome::Malformed;
}

NetworkSystem::Outcome NetworkSystem::HandleCustom(NetworkConnection& conn, uint16_t type, NetChannel channel,
                                                  NetReader& r) {
  // A handler set on the connection itself goes before the default for its side. An entry that
  // holds an empty function counts as no handler.
  NetMessageHandler* h = nullptr;
  if (auto it = conn.handlers.find(type); it != conn.handlers.end()) h = &it->second;
  auto& defaults = conn.serverSide ? serverHandlers : clientHandlers;
  if (!h)
    if (auto it = defaults.find(type); it != defaults.end()) h = &it->second;
  if (!h || !*h) return Outcome::Unknown;
  NetMessage m{type, channel, &conn, &r};
  NetMessageHandler handler = *h;  // the handler may unregister itself
  handler(m);
  // The handler reads straight from r, so a failed read shows up only here. Finished is not asked,
  // which means that bytes the handler left unread are not a fault.
  return r.Ok() ? Outcome::Ok : Outcome::Malformed;
}

// ------------------------------------------------------------------------------------------------
// Client side

NetworkSystem::Outcome NetworkSystem::HandleClientMessage(NetworkConnection& conn, uint16_t type, NetChannel channel,
                                                         NetReader& r) {
  // Before the welcome a client accepts only the welcome itself or a reject.
  if (!conn.welcomed) {
    if (type == msg::kWelcome) {
      uint32_t id;
      std::string scene;
      if (!r.ReadPackedUInt32(id) || !r.ReadString(scene) || !r.Finished()) return Outcome::Malformed;
      conn.welcomed = true;
      clientWelcomed = true;
      if (clientHost && !clientIsLocal) LiveTimeouts(*clientHost, serverPeer, clientConfig.peerTimeoutMs);
      Log::Info("Connected to {} as connection {}", conn.address, id);
      // The server's scene is loaded if it is another one and this client has it. Otherwise the
      // client stays where it is and prepares the current scene's objects at once.
      if (!scene.empty() && scene != world->ActiveSceneName() && world->Content().HasScene(scene)) {
        // Raised before the ClientConnected event below, so the hook can tell that a load is under
        // way and leave the ready report to the scene-loaded event.
        clientSceneLoading = true;
        world->LoadScene(scene);
      } else {
        PrepareSceneObjects();
      }
      Emit({NetEventType::ClientConnected, 0});
      return Outcome::Ok;
    }
    if (type == msg::kReject) {
      uint32_t reason;
      std::string text;
      if (!r.ReadPackedUInt32(reason) || !r.ReadString(text)) return Outcome::Malformed;
      rejectReason = static_cast<NetCloseReason>(reason);
      return Outcome::Ok;  // the disconnect that follows reports it
    }
    return Outcome::Unexpected;
  }
  switch (type) {
    case msg::kSceneChange: {
      std::string scene;
      if (!r.ReadString(scene) || !r.Finished()) return Outcome::Malformed;
      conn.ready = false;
      Emit({NetEventType::ClientNotReady, 0, 0, 0, scene});
      // The host's own client shares the world that the server is already changing, so only a
      // remote client loads the scene.
      if (!clientIsLocal) {
        if (!world->Content().HasScene(scene)) {
          Log::Error("The server changed to scene \"{}\", which this client does not have", scene);
          return Outcome::Unknown;
        }
        clientSceneLoading = true;
        world->LoadScene(scene);
      }
      return Outcome::Ok;
    }
    case msg::kSpawnStarted:
      if (!r.Finished()) return Outcome::Malformed;
      spawns.BeginBatch();
      return Outcome::Ok;
    case msg::kSpawnFinished: {
      if (!r.Finished()) return Outcome::Malformed;
      // Objects spawned in a batch are started only now, after the whole batch has arrived and its
      // references were resolved. A start hook can therefore follow a reference to an object that
      // was spawned later in the same batch.
      std::vector<NetSpawnTable::DeferredStart> starts = spawns.EndBatch();
      ResolvePendingRefs();
      // The Ref is tested for each entry, because a hook run for an earlier one may have destroyed
      // the object.
      for (NetSpawnTable::DeferredStart& start : starts)
        if (NetworkIdentity* ident = start.identity.Get()) StartOnClient(*ident, start.ownerFlags, start.controllerId);
      return Outcome::Ok;
    }
    case msg::kSpawnAsset:
      return HandleSpawn(conn, r, false);
    case msg::kSpawnScene:
      return HandleSpawn(conn, r, true);
    case msg::kDestroy: {
      uint32_t netId;
      if (!r.ReadPackedUInt32(netId) || !r.Finished()) return Outcome::Malformed;
      NetworkIdentity* ident = FindIdentity(netId);
      if (!ident) return Outcome::Ok;  // destroyed here already: fine
      // On a host both sides share the object, and destroying it is left to the server side.
      if (!clientIsLocal) world->Destroy(ident->Owner());
      return Outcome::Ok;
    }
    case msg::kOwner:
      return HandleOwner(r);
    case msg::kUpdateVars:
      return HandleUpdateVars(r);
    case msg::kRpc:
      return HandleRpc(conn, r, false);
    case msg::kTargetRpc:
      return HandleRpc(conn, r, true);
    case msg::kPing:
    case msg::kPong:
      return HandlePingPong(conn, type, channel, r);
    default:
      if (type >= msg::kFirstCustomType) return HandleCustom(conn, type, channel, r);
      return Outcome::Unexpected;
  }
}

// Makes the same lookups as HandleCommand but has no owner test, as these calls come from the
// server. The message type decides in which kind of call the id is looked up.
NetworkSystem::Outcome NetworkSystem::HandleRpc(NetworkConnection& conn, NetReader& r, bool target) {
  uint32_t callId, netId;
  if (!r.ReadPackedUInt32(callId) || !r.ReadPackedUInt32(netId)) return Outcome::Malformed;
  const NetCallInfo* call =
      NetRegistry::FindCall(target ? NetCallKind::TargetRpc : NetCallKind::ClientRpc, static_cast<int32_t>(callId));
  if (!call) return Outcome::Unknown;
  NetworkIdentity* identity = FindIdentity(netId);
  if (!identity) return Outcome::Stale;
  NetworkBehaviour* b = BehaviourFor(*identity, *call);
  if (!b) return Outcome::Unknown;
  NetReadContext ctx{this};
  return call->invoke(*b, r, ctx, &conn) ? Outcome::Ok : Outcome::Malformed;
}

// ------------------------------------------------------------------------------------------------
// Sending calls

bool NetworkSystem::Observes(const NetworkConnection& c, const NetworkIdentity& identity) const {
  // An object whose netId is 0 cannot be named in a message, and a connection that is not ready
  // may still be loading the scene.
  return c.welcomed && c.ready && !c.closing && !identity.ServerOnly && identity.netId != 0;
}

// Builds the body once, in the order that HandleCommand and HandleRpc read it: call id, object id,
// arguments. It then goes to the server for a command, to each observing connection for a client
// call, or to the one named connection for a target call.
void NetworkSystem::SendCall(const NetCallInfo& call, NetworkBehaviour& behaviour, const NetWriter& args,
                             NetworkConnection* target) {
  NetworkIdentity* identity = behaviour.Identity();
  uint32_t netId = identity ? identity->NetId() : 0;
  NetWriter w(args.Size() + 12);
  w.WritePackedUInt32(static_cast<uint32_t>(call.id));
  w.WritePackedUInt32(netId);
  w.WriteBytes(args.Data(), args.Size());
  uint16_t type = call.kind == NetCallKind::Command ? msg::kCommand
                  : call.kind == NetCallKind::ClientRpc ? msg::kRpc
                                                        : msg::kTargetRpc;
  auto send = [&](NetworkConnection& c) {
    // Unreliable calls go out as a stream identified by type, call and object; calls on other
    // channels are sent as separate messages.
    if (call.channel == NetChannel::Unreliable)
      c.SendStream(type, static_cast<uint32_t>(call.id), netId, w.Data(), w.Size());
    else
      c.Send(type, w.Data(), w.Size(), call.channel);
  };
  switch (call.kind) {
    case NetCallKind::Command:
      // Without a connected client a command is dropped, with no log line.
      if (clientConn && clientConn->IsConnected()) send(*clientConn);
      break;
    case NetCallKind::ClientRpc: {
      if (!identity) break;
      // Superseded values (channel 1) follow interest management; everything else goes to all.
      const bool thinned = call.channel == NetChannel::Unreliable && interest.Settings().enabled;
      // Only unreliable values may be left out as repeats; a reliable call is an event of its own
      // and must arrive each time, even with equal arguments.
      const bool still = call.channel == NetChannel::Unreliable && skipStillRepeats;
      const uint64_t stamp = still ? identity->GetTransform().WorldChangeStamp() : 0;
      const double now = world->Time().time;
      for (auto& [id, c] : connections.All()) {
        if (!Observes(*c, *identity)) continue;
        // Without thinning each observer starts from Send. SendFull also gets past the repeat test
        // below, so it goes out even if the object has not moved and the value is the same.
        const NetInterest::Verdict v = thinned ? interest.ForCall(*c, *identity, now) : NetInterest::Verdict::Send;
        if (v == NetInterest::Verdict::Skip) continue;
        // The value this connection already has (or will get through the stream's reliable tail),
        // from an object that has not moved since: nothing new to say.
        if (still && !c->local && v != NetInterest::Verdict::SendFull &&
            c->RepeatsStream(type, static_cast<uint32_t>(call.id), netId, w.Data(), w.Size(), stamp)) {
          ++stillRepeatsSkipped;
          continue;
        }
        if (v == NetInterest::Verdict::Hold) {
          // Not sent now, but it is the stream's latest value: the reliable tail carries it if the
          // stream then goes quiet.
          c->HoldStream(type, static_cast<uint32_t>(call.id), netId, w.Data(), w.Size());
          continue;
        }
        send(*c);
      }
      break;
    }
    case NetCallKind::TargetRpc: {
      // Only connections of this server; a stale pointer from elsewhere is not followed.
      const NetConnectionTable::Map& all = connections.All();
      auto it = std::find_if(all.begin(), all.end(), [&](auto& p) { return p.second.get() == target; });
      // The order of these tests matters: target is dereferenced only after it was found in the
      // table, so a null or outdated pointer ends in the warning.
      if (it == all.end() || !target->welcomed || target->closing) {
        Log::Warning("Target call {} to a connection that is not open: not sent", call.name);
        break;
      }
      // A connection that is not ready (loading a scene) or was never sent the object would drop
      // the call as naming an unknown object.
      if (identity && Observes(*target, *identity)) send(*target);
      break;
      break;
    }
  }
}

}  // namespace vk
