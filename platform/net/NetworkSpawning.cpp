// NetworkSystem: registered templates, spawning and destruction, player objects, scene changes and
// replication of synchronised variables. The records themselves are kept by NetSpawnTable.
#include <algorithm>
#include <set>

#include "platform/core/Scene.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/NetClassRegistry.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkSystem.h"

namespace vk {

namespace {
// Bits of the flag byte in spawn and owner messages. HandleSpawn accepts all four, HandleOwner
// only the first two, and a byte with any other bit set is refused as malformed. An active object
// sent to the connection that plays it carries 1 | 2 | 4 = 7.
constexpr uint8_t kFlagLocalPlayer = 1;
constexpr uint8_t kFlagAuthority = 2;
constexpr uint8_t kFlagActive = 4;
constexpr uint8_t kFlagPersistent = 8;  // the host keeps it across scene loads: so does the client
}  // namespace

// ------------------------------------------------------------------------------------------------
// Object references in the standard encoding

uint32_t NetIdOf(const SceneObject* object) {
  // Net id 0 stands for no object, so a null pointer, an object without an identity and one that
  // is not spawned all give the same result.
  if (!object) return 0;
  auto* id = object->GetComponent<NetworkIdentity>();
  return id ? id->NetId() : 0;
}

// A context without a system resolves nothing, so callers must be ready for null even when the id
// is valid.
NetworkIdentity* NetIdentityFor(NetReadContext& ctx, uint32_t netId) {
  return ctx.system ? ctx.system->FindIdentity(netId) : nullptr;
}

SceneObject* NetObjectFor(NetReadContext& ctx, uint32_t netId) {
  NetworkIdentity* id = NetIdentityFor(ctx, netId);
  return id ? &id->Owner() : nullptr;
}

// A null reference and a reference to an identity that is not spawned are both written as 0, and
// Read turns either into a null reference.
void NetTraits<Ref<NetworkIdentity>>::Write(NetWriter& w, const Ref<NetworkIdentity>& v) {
  NetworkIdentity* id = v.Get();
  w.WritePackedUInt32(id ? id->NetId() : 0);
}

// An id with no object here is not a read failure: the reference becomes null, the id is left in
// the context and the result is still true, so the rest of the message can be read. Id 0 is a
// plain null and is not reported as unresolved.
bool NetTraits<Ref<NetworkIdentity>>::Read(NetReader& r, Ref<NetworkIdentity>& v, NetReadContext& c) {
  uint32_t id;
  if (!r.ReadPackedUInt32(id)) return false;
  NetworkIdentity* found = id ? NetIdentityFor(c, id) : nullptr;
  if (id && !found) c.unresolvedId = id;
  v = Ref<NetworkIdentity>(found);
  return true;
}

// ------------------------------------------------------------------------------------------------
// Registered templates

uint32_t NetworkSystem::AssetHash(const std::string& templateId) { return NetSpawnTable::AssetHash(templateId); }

// The prototype must load, have an identity on its root and get an asset id that collides with no
// other template. Only then is AssetId written to the prototype; Spawn later checks that name and
// WriteSpawn sends its hash.
bool NetworkSystem::RegisterSpawnable(const std::string& templateId) {
  std::string error;
  SceneObject* proto = world->Content().Prototype(templateId, &error);
  if (!proto) {
    Log::Error("Cannot register spawnable template \"{}\": {}", templateId, error);
    return false;
  }
  auto* identity = proto->GetComponent<NetworkIdentity>();
  if (!identity) {
    Log::Error("Cannot register spawnable template \"{}\": its root has no NetworkIdentity", templateId);
    return false;
  }
  std::string other;
  if (!spawns.RegisterAsset(templateId, &other)) {
    Log::Error("Cannot register spawnable template \"{}\": its asset id collides with \"{}\"", templateId, other);
    return false;
  }
  identity->AssetId = templateId;  // copied into every instance
  return true;
}

bool NetworkSystem::RegisterSpawnable(const std::string& templateId, SceneObject& original) {
  // Checked before the object is added as a template, so that a refused object leaves nothing
  // behind in the content. The other overload then does the registration itself.
  if (!original.GetComponent<NetworkIdentity>()) {
    Log::Error("Cannot register spawnable template \"{}\": the object has no NetworkIdentity", templateId);
    return false;
  }
  world->Content().AddTemplateFromObject(templateId, original);
  return RegisterSpawnable(templateId);
}

bool NetworkSystem::IsSpawnable(const std::string& templateId) const { return spawns.IsSpawnable(templateId); }

// ------------------------------------------------------------------------------------------------
// Lookup

NetworkIdentity* NetworkSystem::FindIdentity(uint32_t netId) const { return spawns.Find(netId); }

SceneObject* NetworkSystem::FindObject(uint32_t netId) const {
  NetworkIdentity* id = FindIdentity(netId);
  return id ? &id->Owner() : nullptr;
}

std::vector<NetworkIdentity*> NetworkSystem::SpawnedIdentities() const { return spawns.Live(); }

// ------------------------------------------------------------------------------------------------
// Spawning (server)

bool NetworkSystem::Spawn(SceneObject& object, NetworkConnection* owner) {
  if (!serverActive) {
    Log::Error("Cannot spawn {}: no server is running", object.Name());
    return false;
  }
  auto* identity = object.GetComponent<NetworkIdentity>();
  if (!identity) {
    Log::Error("Cannot spawn {}: it has no NetworkIdentity", object.Name());
    return false;
  }
  // Prototypes only serve as the source of instances, and an object already on its way out must
  // not be announced to clients.
  if (object.IsPendingDestroy() || object.IsPrototype()) return false;
  // Spawning twice succeeds without running the start callbacks again. The lookup matters as well
  // as the id: a net id the table does not map back to this identity does not count as spawned.
  if (identity->netId && FindIdentity(identity->netId) == identity) return true;
  // A client must be able to produce its own copy: by scene id from the scene it has loaded, or by
  // asset hash from a registered template. An object with neither could not be described in a
  // spawn message.
  if (object.SceneNetId() == 0 && (identity->AssetId.empty() || !IsSpawnable(identity->AssetId))) {
    Log::Error("Cannot spawn {}: it is neither a registered spawnable template instance nor a scene object",
               object.Name());
    return false;
  }
  // An owner that is no longer in the connection table is dropped, and the object is spawned as
  // the host's own, with owner id -1.
  if (owner && FindConnection(owner->Id()) != owner) owner = nullptr;
  identity->netId = spawns.AllocateNetId();
  identity->isServer = true;
  identity->startedOnServer = true;
  identity->ownerConnectionId = owner ? owner->Id() : -1;
  // This is authority as the server sees it: true for an object without an owner or one owned by
  // the host's own client, false when a remote connection owns it.
  identity->hasAuthority = !owner || owner->IsLocal();
  // Entered in the table before the callbacks run, so that code in OnStartServer can find the
  // object by its net id and a nested Spawn of it returns at once.
  spawns.Add(identity->netId, *identity);
  for (NetworkBehaviour* b : identity->Behaviours()) b->OnStartServer();
  if (FindIdentity(identity->netId) != identity) return false;  // destroyed by its own start
  // Runs after OnStartServer, so on a host the server callbacks come before the client ones for
  // the same object.
  StartOnLocalClient(*identity);
  // The message is written after OnStartServer and so includes values set there. Connections that
  // are not ready are passed over; SendAllObjectsTo gives them the object when they become ready.
  if (!identity->ServerOnly)
    for (auto& [id, c] : connections.All())
      if (!c->local && c->welcomed && c->ready && !c->closing) SendSpawn(*identity, *c);
  // The spawn messages carried the full state, so leaving the dirty bits set would only send the
  // same values again with the next update.
  for (NetworkBehaviour* b : identity->Behaviours()) b->ClearDirty();
  return true;
}

void NetworkSystem::Destroy(SceneObject& object) { world->Destroy(object); }

// The flags depend on the receiver. For a player object owned by connection 3, connection 3 gets 2
// | 1 = 3 and the others get 0; an owned object that is not a player gives its owner 2.
uint8_t NetworkSystem::OwnerFlagsFor(const NetworkIdentity& identity, const NetworkConnection& receiver) const {
  uint8_t flags = 0;
  if (identity.ownerConnectionId == receiver.Id()) {
    flags |= kFlagAuthority;
    if (identity.playerControllerId >= 0) flags |= kFlagLocalPlayer;
  }
  return flags;
}

// HandleSpawn reads these fields in exactly this order. The key is packed for a scene id but fixed
// width for an asset hash, and only the message type chosen in SendSpawn tells the receiver which
// it is. The behaviours' full states follow without index or length, so both peers must have the
// same behaviours in the same order.
void NetworkSystem::WriteSpawn(NetWriter& w, NetworkIdentity& identity, NetworkConnection& receiver) {
  SceneObject& o = identity.Owner();
  w.WritePackedUInt32(identity.netId);
  if (o.SceneNetId())
    w.WritePackedUInt32(o.SceneNetId());
  else
    w.WriteUInt32Fixed(AssetHash(identity.AssetId));
  w.WriteVector3(o.GetTransform().Position());
  w.WriteQuaternion(o.GetTransform().Rotation());
  uint8_t flags = OwnerFlagsFor(identity, receiver);
  if (o.ActiveSelf()) flags |= kFlagActive;
  if (o.GetScene() && o.GetScene()->IsPersistent()) flags |= kFlagPersistent;
  w.WriteByte(flags);
  // A controller id of -1 cannot be written unsigned and goes out as 0. That is not mistaken for
  // controller 0, because the receiver keeps the id only when kFlagLocalPlayer is set.
  w.WritePackedUInt32(identity.playerControllerId >= 0 ? static_cast<uint32_t>(identity.playerControllerId) : 0);
  for (NetworkBehaviour* b : identity.Behaviours()) b->WriteState(w, true);
}

void NetworkSystem::SendSpawn(NetworkIdentity& identity, NetworkConnection& conn) {
  conn.ForgetStreamsOf(identity.netId);  // what its streams carried before is not assumed known
  NetWriter w(64);
  WriteSpawn(w, identity, conn);
  if (w.HasNonFinite()) {
    // Every peer refuses a message with a non-finite number; say so here instead.
    Log::Error("{} is not spawned on connection {}: its pose or a synchronised number is not finite",
               identity.Owner().Path(), conn.Id());
    return;
  }
  conn.Send(identity.Owner().SceneNetId() ? msg::kSpawnScene : msg::kSpawnAsset, w);
}

void NetworkSystem::ServerConnectionReady(NetworkConnection& conn) {
  // The world is sent once for each time a connection becomes ready, while the event is emitted on
  // every call. AnnounceSceneChange clears the flag, so after a scene change the full set goes out
  // again.
  if (!conn.ready) {
    conn.ready = true;
    SendAllObjectsTo(conn);
  }
  Emit({NetEventType::ServerReady, conn.id});
}

void NetworkSystem::SendAllObjectsTo(NetworkConnection& conn) {
  // The host's client uses the server's own objects, so nothing is sent to it; its client
  // callbacks are run instead.
  if (conn.local) {
    for (NetworkIdentity* id : SpawnedIdentities()) StartOnLocalClient(*id);
    return;
  }
  // The two markers bracket the run of spawns. HandleSpawn puts off client starts and unresolved
  // references while a batch is open, since an object may refer to one that comes later in the
  // run.
  conn.Send(msg::kSpawnStarted, nullptr, 0);
  for (NetworkIdentity* id : SpawnedIdentities())
    if (!id->ServerOnly) SendSpawn(*id, conn);
  conn.Send(msg::kSpawnFinished, nullptr, 0);
}

void NetworkSystem::StartOnLocalClient(NetworkIdentity& identity) {
  // Reached both from Spawn and from SendAllObjectsTo. Until the local connection, id 0, is ready
  // nothing happens, and the later call picks the object up; startedOnClient keeps the callbacks
  // from running twice.
  if (!LocalClientActive() || identity.startedOnClient) return;
  NetworkConnection* local = connections.FindAny(0);
  if (!local || !local->ready) return;
  bool owned = identity.ownerConnectionId == 0;
  identity.startedOnClient = true;
  identity.isClient = true;
  // On the host, owner -1 and owner 0 both give authority, while an object owned by remote
  // connection 3 does not. OnStartAuthority below is still called only for objects that connection
  // 0 really owns.
  identity.hasAuthority = identity.ownerConnectionId < 0 || owned;
  identity.isLocalPlayer = owned && identity.playerControllerId >= 0;
  if (identity.isLocalPlayer && clientConn) {
    auto cid = static_cast<size_t>(identity.playerControllerId);
    // The list is indexed by controller id and grows on demand: controller 2 on an empty list
    // makes three slots, of which the first two stay null.
    if (clientConn->players.size() <= cid) clientConn->players.resize(cid + 1);
    clientConn->players[cid] = Ref<SceneObject>(&identity.Owner());
  }
  // A callback may destroy the object. The reference then turns null and the remaining groups of
  // callbacks are skipped.
  Ref<NetworkIdentity> self(&identity);
  for (NetworkBehaviour* b : identity.Behaviours()) b->OnStartClient();
  if (!self) return;
  if (owned)
    for (NetworkBehaviour* b : identity.Behaviours()) b->OnStartAuthority();
  if (self && identity.isLocalPlayer)
    for (NetworkBehaviour* b : identity.Behaviours()) b->OnStartLocalPlayer();
}

void NetworkSystem::StartOnClient(NetworkIdentity& identity, uint8_t flags, int controllerId) {
  // A repeated spawn of a started object changes neither its ownership nor calls anything; later
  // ownership changes go through HandleOwner.
  if (identity.startedOnClient) return;
  identity.startedOnClient = true;
  identity.isClient = true;
  // Ownership is set before the first callback, so OnStartClient already sees the final authority
  // and local player values.
  SetOwnerFlags(identity, flags, controllerId);
  Ref<NetworkIdentity> self(&identity);
  for (NetworkBehaviour* b : identity.Behaviours()) b->OnStartClient();
  if (self && identity.hasAuthority)
    for (NetworkBehaviour* b : identity.Behaviours()) b->OnStartAuthority();
  if (self && identity.isLocalPlayer)
    for (NetworkBehaviour* b : identity.Behaviours()) b->OnStartLocalPlayer();
}

// Only changes state and calls no callbacks; StartOnClient and HandleOwner decide which to run.
void NetworkSystem::SetOwnerFlags(NetworkIdentity& identity, uint8_t flags, int controllerId) {
  identity.hasAuthority = (flags & kFlagAuthority) != 0;
  identity.isLocalPlayer = (flags & kFlagLocalPlayer) != 0;
  identity.playerControllerId = identity.isLocalPlayer ? controllerId : -1;
  if (!clientConn) return;
  // The object is taken out of its old slot first. Otherwise a player moved from controller 0 to
  // controller 1 would be listed under both.
  for (Ref<SceneObject>& p : clientConn->players)
    if (p.Get() == &identity.Owner()) p.Reset();
  if (identity.isLocalPlayer) {
    auto cid = static_cast<size_t>(controllerId);
    if (clientConn->players.size() <= cid) clientConn->players.resize(cid + 1);
    clientConn->players[cid] = Ref<SceneObject>(&identity.Owner());
  }
}

// ------------------------------------------------------------------------------------------------
// Player objects (server)

bool NetworkSystem::AddPlayerForConnection(NetworkConnection& conn, SceneObject& player, int controllerId) {
  // A slot held by another live object is handed to ReplacePlayerForConnection, which empties it
  // and calls back here. The second time this test fails, so the two methods do not loop.
  if (controllerId >= 0 && static_cast<size_t>(controllerId) < conn.players.size() &&
      conn.players[controllerId].Get() && conn.players[controllerId].Get() != &player)
    return ReplacePlayerForConnection(conn, player, controllerId);
  // The pointer must be the one registered under its id, which rejects a connection that has been
  // closed. Controller ids run from 0 to 31, the range the receiving handlers also enforce.
  if (!serverActive || FindConnection(conn.Id()) != &conn || controllerId < 0 || controllerId > 31) {
    Log::Error("Cannot add player {}: no such connection or controller id", player.Name());
    return false;
  }
  auto* identity = player.GetComponent<NetworkIdentity>();
  if (!identity) {
    Log::Error("Cannot add player {}: it has no NetworkIdentity", player.Name());
    return false;
  }
  auto cid = static_cast<size_t>(controllerId);
  if (conn.players.size() <= cid) conn.players.resize(cid + 1);
  // The slot and ownership fields are filled before Spawn, because the spawn message and
  // StartOnLocalClient read them. Set afterwards, the owner's first spawn would lack the local
  // player flag.
  conn.players[cid] = Ref<SceneObject>(&player);
  identity->ownerConnectionId = conn.Id();
  identity->playerControllerId = controllerId;
  identity->hasAuthority = conn.IsLocal();
  if (!identity->netId || FindIdentity(identity->netId) != identity) return Spawn(player, &conn);
  // Already spawned: tell the owner.
  if (conn.IsLocal()) {
    // StartOnLocalClient returns at once for a started object, so the client's player list and the
    // callbacks are brought up to date here. If it has not started yet, that method will read the
    // fields set above when it does.
    if (identity->startedOnClient) {
      bool wasLocal = identity->isLocalPlayer;
      identity->isLocalPlayer = true;
      if (clientConn) {
        if (clientConn->players.size() <= cid) clientConn->players.resize(cid + 1);
        clientConn->players[cid] = Ref<SceneObject>(&player);
      }
      for (NetworkBehaviour* b : identity->Behaviours()) b->OnStartAuthority();
      if (!wasLocal)
        for (NetworkBehaviour* b : identity->Behaviours()) b->OnStartLocalPlayer();
    }
  } else if (Observes(conn, *identity)) {  // otherwise its spawn, when it comes, carries the flags
    NetWriter w(8);
    w.WritePackedUInt32(identity->netId);
    w.WriteByte(kFlagAuthority | kFlagLocalPlayer);
    w.WritePackedUInt32(static_cast<uint32_t>(controllerId));
    conn.Send(msg::kOwner, w);
  }
  return true;
}

bool NetworkSystem::ReplacePlayerForConnection(NetworkConnection& conn, SceneObject& player, int controllerId) {
  if (!serverActive || FindConnection(conn.Id()) != &conn || controllerId < 0 || controllerId > 31) {
    Log::Error("Cannot replace the player of a connection that is not open");
    return false;
  }
  auto cid = static_cast<size_t>(controllerId);
  SceneObject* old = cid < conn.players.size() ? conn.players[cid].Get() : nullptr;
  // Replacing a player with itself is a success and changes nothing.
  if (old == &player) return true;
  if (old) {
    // The slot must be empty before the final AddPlayerForConnection call, which would otherwise
    // send the request straight back here.
    conn.players[cid].Reset();
    if (auto* oldId = old->GetComponent<NetworkIdentity>()) {
      // The previous player object goes back to the host.
      oldId->ownerConnectionId = -1;
      oldId->playerControllerId = -1;
      if (conn.IsLocal()) {
        // An object whose client side never started was not told that it had authority, so it is
        // not told that it lost it either.
        bool had = oldId->startedOnClient;
        oldId->isLocalPlayer = false;
        if (clientConn)
          for (Ref<SceneObject>& p : clientConn->players)
            if (p.Get() == old) p.Reset();
        if (had)
          for (NetworkBehaviour* b : oldId->Behaviours()) b->OnStopAuthority();
      } else if (oldId->netId && Observes(conn, *oldId)) {
        NetWriter w(8);
        w.WritePackedUInt32(oldId->netId);
        // Zero flags take away both authority and the local player role on the client. The
        // controller id that follows is only there for the layout; SetOwnerFlags stores -1 when
        // the local player flag is clear.
        w.WriteByte(0);
        w.WritePackedUInt32(0);
        conn.Send(msg::kOwner, w);
      }
      oldId->hasAuthority = true;
    }
  }
  return AddPlayerForConnection(conn, player, controllerId);
}

// ------------------------------------------------------------------------------------------------
// Client side of spawning

NetworkSystem::Outcome NetworkSystem::HandleSpawn(NetworkConnection&, NetReader& r, bool scene) {
  if (clientIsLocal) return Outcome::Unexpected;  // the host's own client shares the host's objects
  uint32_t netId = 0, key = 0, cid = 0;
  Vector3 pos;
  Quaternion rot;
  uint8_t flags = 0;
  // Reading stops at the first field that fails, and the fields must be in the order WriteSpawn
  // put them.
  bool ok = r.ReadPackedUInt32(netId) && (scene ? r.ReadPackedUInt32(key) : r.ReadUInt32Fixed(key)) &&
            r.ReadVector3(pos) && r.ReadQuaternion(rot) && r.ReadByte(flags) && r.ReadPackedUInt32(cid);
  // Net id 0 means not spawned and can name no object. Unknown flag bits are refused too: 16, for
  // example, is malformed.
  if (!ok || netId == 0 || cid > 31 || (flags & ~(kFlagLocalPlayer | kFlagAuthority | kFlagActive | kFlagPersistent)))
    return Outcome::Malformed;
  // The remaining bytes are the behaviours' states. Their start and size are kept because the same
  // bytes may have to be read a second time by ResolvePendingRefs.
  const uint8_t* state = r.Cursor();
  size_t stateSize = r.Remaining();

  // A net id that is already known reuses its object, so a repeated spawn refreshes the pose and
  // state instead of making a second copy.
  NetworkIdentity* identity = FindIdentity(netId);
  bool created = false;
  if (!identity) {
    if (scene) {
      // Finds the object that PrepareSceneObjects switched off and recorded under its scene id.
      identity = spawns.PreparedSceneObject(key);
      if (!identity) {
        Log::Warning("Spawn of scene object {} that this client does not have", key);
        return Outcome::Unknown;
      }
    } else {
      const std::string* templateId = spawns.TemplateFor(key);
      if (!templateId) {
        Log::Error("Spawn of unknown asset id {:08x}: register the template on every peer", key);
        return Outcome::Unknown;
      }
      SceneObject* o = world->Instantiate(*templateId, pos, rot);
      if (!o) return Outcome::Unknown;
      identity = o->GetComponent<NetworkIdentity>();
      if (!identity) {
        world->Destroy(*o);
        return Outcome::Unknown;
      }
      // Only an object made by this call may be destroyed if the state turns out to be malformed;
      // scene objects and already spawned ones stay.
      created = true;
    }
  }
  SceneObject& object = identity->Owner();
  NetReadContext ctx{this};
  // Synchronised values are first collected here and applied only once the whole message has been
  // read, so a message that breaks off halfway does not leave the object with a mix of old and new
  // values.
  std::vector<NetworkBehaviour::StagedVar> staged;
  bool unresolved = false;
  NetReader sr(state, stateSize);
  bool good = true;
  for (NetworkBehaviour* b : identity->Behaviours())
    if (!b->StageState(sr, ctx, true, staged, unresolved)) {
      good = false;
      break;
    }
  // Leftover bytes count as an error just as missing ones do. Either can mean that the two peers'
  // objects do not have the same behaviours.
  if (!good || !sr.Finished()) {
    if (created) world->Destroy(object);
    return Outcome::Malformed;
  }
  object.GetTransform().SetPositionAndRotation(pos, rot);
  identity->netId = netId;
  identity->isClient = true;
  // Entered in the table before the state is applied and the client start runs, so that callbacks
  // can look the object up by its net id.
  spawns.Add(netId, *identity);
  if (scene) {
    // The object is no longer waiting. It leaves the prepared table and takes the server's active
    // state, which undoes the SetActive(false) of PrepareSceneObjects if the server has it active.
    spawns.ForgetSceneObject(key);
    identity->sceneObjectPrepared = false;
    object.SetActive((flags & kFlagActive) != 0);
  }
  if ((flags & kFlagPersistent) && !scene) world->KeepAcrossSceneLoads(object);
  NetworkBehaviour::ApplyStaged(staged, true);
  // The reference may point to an object later in the batch, so the raw state is kept and read
  // again by ResolvePendingRefs. Outside a batch there is no such later point and the reference
  // stays null.
  if (unresolved && spawns.InBatch()) spawns.DeferState(*identity, state, stateSize);
  // In a batch the start waits, so that OnStartClient can find objects that arrive after this one.
  // Only the two ownership bits are passed on; the active and persistent bits have been dealt with
  // above.
  if (spawns.InBatch())
    spawns.DeferStart(*identity, static_cast<uint8_t>(flags & (kFlagLocalPlayer | kFlagAuthority)), static_cast<int>(cid));
  else
    StartOnClient(*identity, static_cast<uint8_t>(flags & (kFlagLocalPlayer | kFlagAuthority)), static_cast<int>(cid));
  return Outcome::Ok;
}

void NetworkSystem::ResolvePendingRefs() {
  // The saved state is read again in full, not only its references. An entry whose object has been
  // destroyed or has lost its net id in the meantime is skipped, and a reference that still finds
  // nothing is not deferred again.
  for (NetSpawnTable::PendingRef& p : spawns.TakePendingRefs()) {
    NetworkIdentity* identity = p.identity.Get();
    if (!identity || !identity->netId) continue;
    NetReadContext ctx{this};
    std::vector<NetworkBehaviour::StagedVar> staged;
    bool unresolved = false;
    NetReader r(p.state.data(), p.state.size());
    bool good = true;
    for (NetworkBehaviour* b : identity->Behaviours())
      if (!b->StageState(r, ctx, true, staged, unresolved)) {
        good = false;
        break;
      }
    if (good && r.Finished()) NetworkBehaviour::ApplyStaged(staged, true);
  }
}

NetworkSystem::Outcome NetworkSystem::HandleOwner(NetReader& r) {
  if (clientIsLocal) return Outcome::Unexpected;
  uint32_t netId, cid;
  uint8_t flags;
  // Only the ownership bits are valid here; the active bit, 4, is accepted in a spawn but makes
  // this message malformed.
  if (!r.ReadPackedUInt32(netId) || !r.ReadByte(flags) || !r.ReadPackedUInt32(cid) || !r.Finished() || cid > 31 ||
      (flags & ~(kFlagLocalPlayer | kFlagAuthority)))
    return Outcome::Malformed;
  NetworkIdentity* identity = FindIdentity(netId);
  if (!identity) return Outcome::Stale;
  // Before its client start the object has been told nothing, so there is no change to report and
  // only the fields are set.
  if (!identity->startedOnClient) {
    SetOwnerFlags(*identity, flags, static_cast<int>(cid));
    return Outcome::Ok;
  }
  // The old values are read before SetOwnerFlags overwrites them, since callbacks run only on a
  // change. Going from flags 0 to 3 calls OnStartAuthority and then OnStartLocalPlayer; going from
  // 3 to 0 calls only OnStopAuthority.
  bool hadAuthority = identity->hasAuthority, wasLocal = identity->isLocalPlayer;
  SetOwnerFlags(*identity, flags, static_cast<int>(cid));
  Ref<NetworkIdentity> self(identity);
  if (hadAuthority && !identity->hasAuthority)
    for (NetworkBehaviour* b : identity->Behaviours()) b->OnStopAuthority();
  if (self && !hadAuthority && identity->hasAuthority)
    for (NetworkBehaviour* b : identity->Behaviours()) b->OnStartAuthority();
  if (self && !wasLocal && identity->isLocalPlayer)
    for (NetworkBehaviour* b : identity->Behaviours()) b->OnStartLocalPlayer();
  return Outcome::Ok;
}

// ------------------------------------------------------------------------------------------------
// Destruction

void NetworkSystem::OnIdentityDestroyed(NetworkIdentity& identity) {
  // A scene object still waiting for its spawn has no net id, so it must leave the prepared table
  // before the early return below.
  if (identity.sceneObjectPrepared) {
    spawns.ForgetSceneObject(identity.SceneId(), &identity);
    identity.sceneObjectPrepared = false;
  }
  uint32_t netId = identity.netId;
  if (netId == 0) return;
  // The cleanup goes on only if this identity's entry was really removed, so it runs once per
  // spawn.
  if (!spawns.Remove(identity, netId)) return;
  interest.ForgetObject(netId);
  for (auto& [id, c] : connections.All()) c->ForgetStreamsOf(netId);
  // The behaviours are told while the net id and role flags are still set; those are cleared only
  // at the end of this method.
  for (NetworkBehaviour* b : identity.Behaviours()) b->OnNetworkDestroy();
  if (serverActive && !suppressDestroyBroadcast && !identity.ServerOnly) {
    NetWriter w(6);
    w.WritePackedUInt32(netId);
    // Unlike for a spawn, the connection need not be ready: one that stopped being ready may still
    // hold the object from before.
    for (auto& [id, c] : connections.All())
      if (!c->local && c->welcomed && !c->closing) c->Send(msg::kDestroy, w);
  }
  // Player slots are cleared on the server's connections and on the client's own, so that no list
  // keeps naming the destroyed object.
  SceneObject* object = &identity.Owner();
  for (auto& [id, c] : connections.All())
    for (Ref<SceneObject>& p : c->players)
      if (p.Get() == object) p.Reset();
  if (clientConn)
    for (Ref<SceneObject>& p : clientConn->players)
      if (p.Get() == object) p.Reset();
  identity.netId = 0;
  identity.isServer = identity.isClient = identity.isLocalPlayer = false;
  identity.startedOnClient = identity.startedOnServer = false;
}

void NetworkSystem::ResetAfterStop(bool destroyInstances) {
  interest.Clear();
  // The table is emptied and each net id set to 0 before the object is destroyed.
  // OnIdentityDestroyed then returns early, so OnNetworkDestroy is not called a second time and no
  // destroy message goes out.
  for (auto& [netId, ref] : spawns.TakeAll()) {
    NetworkIdentity* identity = ref.Get();
    if (!identity) continue;
    if (identity->isServer || identity->isClient)
      for (NetworkBehaviour* b : identity->Behaviours()) b->OnNetworkDestroy();
    identity->netId = 0;
    identity->isServer = identity->isClient = identity->isLocalPlayer = identity->hasAuthority = false;
    identity->startedOnClient = identity->startedOnServer = false;
    identity->ownerConnectionId = -1;
    identity->playerControllerId = -1;
    // Scene objects stay in the world for offline use; only spawned template instances are
    // removed, and only when the caller asks for it.
    if (destroyInstances && identity->Owner().SceneNetId() == 0) world->Destroy(identity->Owner());
  }
  // Scene objects that never got their spawn come back as they were offline.
  for (NetworkIdentity* identity : spawns.TakePreparedSceneObjects()) {
    identity->sceneObjectPrepared = false;
    identity->Owner().SetActive(true);
  }
  spawns.ClearTransient();
}

// ------------------------------------------------------------------------------------------------
// Scenes

void NetworkSystem::SpawnSceneObjects() {
  // Starts with the scene ids that are already spawned, so a newly loaded object cannot take an id
  // in use. Of two new objects with id 7, the first is spawned and the second is logged and
  // skipped.
  std::set<uint32_t> seen;
  for (auto& [netId, ref] : spawns.Entries())
    if (NetworkIdentity* id = ref.Get())
      if (id->SceneId()) seen.insert(id->SceneId());
  // Identities from the world's per-type index (object creation order), not a walk over every object.
  for (NetworkIdentity* identity : world->FindAll<NetworkIdentity>(true)) {
    SceneObject* o = &identity->Owner();
    // Spawn works on the identity that GetComponent returns, so any further identity on the same
    // object is passed over, as are objects without a scene id and those already spawned.
    if (o->GetComponent<NetworkIdentity>() != identity || !o->SceneNetId() || identity->netId) continue;
    if (!seen.insert(o->SceneNetId()).second) {
      Log::Error("Scene object {} repeats scene network id {}: not spawned", o->Path(), o->SceneNetId());
      continue;
    }
    Spawn(*o);
  }
}

void NetworkSystem::PrepareSceneObjects() {
  // Only a pure client hides its scene objects. On a host they are the server's live objects, and
  // switching them off would affect the session itself.
  if (clientIsLocal || serverActive) return;
  for (NetworkIdentity* identity : world->FindAll<NetworkIdentity>(true)) {
    SceneObject* o = &identity->Owner();
    if (o->GetComponent<NetworkIdentity>() != identity || !o->SceneNetId() || identity->netId) continue;
    spawns.PrepareSceneObject(o->SceneNetId(), *identity);
    identity->sceneObjectPrepared = true;
    o->SetActive(false);  // until the server spawns it
  }
}

void NetworkSystem::ServerChangeScene(const std::string& scene) {
  if (!serverActive) {
    Log::Error("ServerChangeScene(\"{}\") without a running server", scene);
    return;
  }
  if (!world->Content().HasScene(scene)) {
    Log::Error("ServerChangeScene: no scene named \"{}\"", scene);
    return;
  }
  // This sets serverSceneLoading before the load begins, which is how BeforeSceneUnload tells this
  // change from one started elsewhere on the host.
  AnnounceSceneChange(scene);
  Flush();  // clients start loading while the host does
  world->LoadScene(scene);
}

void NetworkSystem::AnnounceSceneChange(const std::string& scene) {
  networkScene = scene;
  serverSceneLoading = true;
  NetWriter w(32);
  w.WriteString(scene);
  for (auto& [id, c] : connections.All()) {
    // Clearing ready stops spawns and updates to the connection while it loads. Once it is ready
    // again, ServerConnectionReady sends it all current objects.
    c->ready = false;
    if (!c->local && c->welcomed && !c->closing) c->Send(msg::kSceneChange, w);
  }
  if (LocalClientActive()) {
    if (clientConn) clientConn->ready = false;
    clientSceneLoading = true;
    Emit({NetEventType::ClientNotReady, 0, 0, 0, scene});
  }
}

void NetworkSystem::BeforeSceneUnload(World&) {
  // A scene replaced on a host by anything but ServerChangeScene (game code, the console) is still
  // a change of the session's scene: clients are told once it has loaded (AfterSceneLoad).
  if (serverActive && !serverSceneLoading) hostLoadedOnItsOwn = true;
  // Clients are told about the scene as a whole, so no destroy message is sent for the objects
  // that go away with it. AfterSceneLoad lifts this again.
  if (serverActive) suppressDestroyBroadcast = true;
  // The waiting objects belong to the scene being unloaded. PrepareSceneObjects fills the table
  // again from the new one.
  if (!serverActive) spawns.ClearPreparedSceneObjects();
}

void NetworkSystem::AfterSceneLoad(World&) {
  std::string scene = world->ActiveSceneName();
  // Announcing late also sets serverSceneLoading, so a scene the host loaded on its own passes
  // through the same completion steps below as one from ServerChangeScene.
  if (serverActive && hostLoadedOnItsOwn) {
    hostLoadedOnItsOwn = false;
    Log::Info("Scene \"{}\" loaded on the host: clients follow", scene);
    AnnounceSceneChange(scene);
  }
  if (serverActive) {
    suppressDestroyBroadcast = false;
    // The new scene's objects are spawned before any event is emitted or held request answered, so
    // handlers and newly ready connections find them in the table.
    SpawnSceneObjects();
    if (serverSceneLoading) {
      serverSceneLoading = false;
      networkScene = scene;
      Emit({NetEventType::ServerSceneLoaded, -1, 0, 0, scene});
      if (LocalClientActive() && clientSceneLoading) {
        clientSceneLoading = false;
        Emit({NetEventType::ClientSceneLoaded, 0, 0, 0, scene});
      }
      std::vector<HeldMessage> held;
      // The list is taken over first, so that a message held while these are handled goes into a
      // fresh list and does not disturb the loop.
      held.swap(heldForSceneLoad);
      for (const HeldMessage& h : held) {
        // Looked up by id because the connection may have closed during the load. A negative
        // controller id marks a held ready message; 0 or above is a held request for a player with
        // that controller.
        NetworkConnection* conn = FindConnection(h.connectionId);
        if (!conn) continue;
        if (h.controllerId < 0)
          ServerConnectionReady(*conn);
        else
          Emit({NetEventType::ServerAddPlayer, h.connectionId, 0, h.controllerId});
      }
    }
  } else if (clientActive) {
    // Done before ClientSceneLoaded is emitted: a handler may call ClientReady, and the spawns
    // that follow need the scene objects already recorded.
    PrepareSceneObjects();
    if (clientSceneLoading) {
      clientSceneLoading = false;
      Emit({NetEventType::ClientSceneLoaded, 0, 0, 0, scene});
    }
  }
}

void NetworkSystem::ClientReady() {
  if (!ClientConnected()) {
    Log::Warning("ClientReady called where no client is connected");
    return;
  }
  // A second call sends nothing. The flag is set here at once, without waiting for an answer from
  // the server.
  if (clientConn->ready) return;
  clientConn->ready = true;
  clientConn->Append(0, msg::kReady, nullptr, 0);
}

void NetworkSystem::ClientAddPlayer(int controllerId) {
  if (!ClientConnected() || controllerId < 0 || controllerId > 31) return;
  NetWriter w(2);
  w.WritePackedUInt32(static_cast<uint32_t>(controllerId));
  clientConn->Append(0, msg::kAddPlayer, w.Data(), w.Size());
}

void NetworkSystem::ClientRemovePlayer(int controllerId) {
  if (!ClientConnected() || controllerId < 0 || controllerId > 31) return;
  NetWriter w(2);
  w.WritePackedUInt32(static_cast<uint32_t>(controllerId));
  clientConn->Append(0, msg::kRemovePlayer, w.Data(), w.Size());
}

// ------------------------------------------------------------------------------------------------
// Synchronised variables

bool NetworkSystem::WriteUpdate(NetWriter& w, NetworkIdentity& identity) {
  // Writes the net id, the number of dirty behaviours and then index and changed state for each.
  // With behaviours 1 and 3 dirty that is count 2, index 1 and its state, index 3 and its state.
  // When nothing is dirty it writes nothing and returns false. The dirty bits stay set; the caller
  // clears them.
  const std::vector<NetworkBehaviour*>& behaviours = identity.BehaviourList();
  uint32_t dirty = 0;
  for (NetworkBehaviour* b : behaviours)
    if (b->IsDirty()) ++dirty;
  if (!dirty) return false;
  w.WritePackedUInt32(identity.netId);
  w.WritePackedUInt32(dirty);
  for (size_t i = 0; i < behaviours.size(); ++i) {
    if (!behaviours[i]->IsDirty()) continue;
    w.WritePackedUInt32(static_cast<uint32_t>(i));
    behaviours[i]->WriteState(w, false);
  }
  return true;
}

void NetworkSystem::SendSyncUpdates() {
  if (!serverActive) return;
  double game = world->Time().time, real = RealNow();
  // Returns only if both clocks are short of the interval, so updates continue while game time
  // stands still. With an interval of 0.1, game time advanced by 0 and real time by 0.12 still
  // sends.
  if (game - lastSyncGame < sendInterval && real - lastSyncReal < sendInterval) return;
  lastSyncGame = game;
  lastSyncReal = real;
  std::vector<NetworkConnection*> receivers;
  for (auto& [id, c] : connections.All())
    if (!c->local && c->welcomed && c->ready && !c->closing) receivers.push_back(c.get());
  NetWriter w(256), own(256);
  for (NetworkIdentity* identity : SpawnedIdentities()) {
    w.Clear();
    // Without receivers the update is skipped but the dirty bits are still cleared below; a
    // connection that becomes ready later gets the full state in its spawn.
    if (!identity->ServerOnly && !receivers.empty()) {
      // The common message (what changed since the last send) is written once; a connection that
      // interest management held back or kept out of range gets one of its own.
      const bool changed = WriteUpdate(w, *identity);
      const std::vector<NetworkBehaviour*>& behaviours = identity->BehaviourList();
      for (NetworkConnection* c : receivers) {
        switch (interest.ForUpdate(*c, *identity, game)) {
          case NetInterest::Verdict::Skip:
            break;
          case NetInterest::Verdict::Hold: {
            if (!changed) break;
            NetInterest::Owed& owed = interest.OwedTo(*c, *identity);
            owed.masks.resize(behaviours.size(), 0u);
            owed.custom.resize(behaviours.size(), false);
            for (size_t i = 0; i < behaviours.size(); ++i) {
              // The dirty bits are cleared at the end of this pass, so what the held connection
              // misses is added to its own record. Bit 0 changed during one hold and bit 2 during
              // the next give a mask of 1 | 4 = 5.
              owed.masks[i] |= behaviours[i]->DirtyBits();
              if (behaviours[i]->CustomStateDirty()) owed.custom[i] = true;
            }
            break;
          }
          case NetInterest::Verdict::SendFull:
            own.Clear();
            if (WriteOwedUpdate(own, *identity, nullptr, true)) c->Send(msg::kUpdateVars, own);
            break;
          case NetInterest::Verdict::Send: {
            NetInterest::Owed* owed = interest.FindOwed(*c, *identity);
            // A connection that is owed earlier changes gets them merged with the current ones in
            // a message of its own, even if nothing changed this time. The record is then cleared
            // so they are not sent again.
            if (owed && owed->Any()) {
              own.Clear();
              if (WriteOwedUpdate(own, *identity, owed, false)) c->Send(msg::kUpdateVars, own);
              owed->Clear();
            } else if (changed) {
              c->Send(msg::kUpdateVars, w);
            }
            break;
          }
        }
      }
    }
    // Must come after the loop over receivers, because holding back changes and writing owed
    // updates both read these bits.
    for (NetworkBehaviour* b : identity->BehaviourList()) b->ClearDirty();
  }
}

bool NetworkSystem::WriteOwedUpdate(NetWriter& w, NetworkIdentity& identity, const NetInterest::Owed* owed, bool full) {
  const std::vector<NetworkBehaviour*>& behaviours = identity.BehaviourList();
  struct Saved {
    uint32_t bits;
    bool custom;
  };
  std::vector<Saved> saved(behaviours.size());
  std::vector<size_t> listed;
  for (size_t i = 0; i < behaviours.size(); ++i) {
    NetworkBehaviour& b = *behaviours[i];
    saved[i] = Saved{b.DirtyBits(), b.CustomStateDirty()};
    // The mask combines what is dirty now with what is owed: dirty 1 and owed 4 give 5. A full
    // update sets all bits. The size checks cover a record made when the object had fewer
    // behaviours.
    uint32_t mask = full ? 0xFFFFFFFFu : b.DirtyBits();
    bool custom = full || b.CustomStateDirty();
    if (owed && i < owed->masks.size()) mask |= owed->masks[i];
    if (owed && i < owed->custom.size() && owed->custom[i]) custom = true;
    if (!mask && !custom) continue;
    // Written through the behaviour's own state, so the section is exactly what a normal update
    // with these bits set looks like; its real dirty state is put back afterwards.
    b.ClearDirty();
    b.SetDirtyBits(mask);
    if (custom) b.SetCustomStateDirty();
    listed.push_back(i);
  }
  bool any = !listed.empty();
  // Same layout as WriteUpdate, with indices in ascending order, so HandleUpdateVars needs no
  // separate case for it.
  if (any) {
    w.WritePackedUInt32(identity.netId);
    w.WritePackedUInt32(static_cast<uint32_t>(listed.size()));
    for (size_t i : listed) {
      w.WritePackedUInt32(static_cast<uint32_t>(i));
      behaviours[i]->WriteState(w, false);
    }
  }
  // The real dirty bits must be back before returning: other receivers in the same pass still
  // depend on them. Only the listed behaviours were altered, so only they are restored.
  for (size_t i : listed) {
    behaviours[i]->ClearDirty();
    behaviours[i]->SetDirtyBits(saved[i].bits);
    if (saved[i].custom) behaviours[i]->SetCustomStateDirty();
  }
  return any;
}

NetworkSystem::Outcome NetworkSystem::HandleUpdateVars(NetReader& r) {
  if (clientIsLocal) return Outcome::Unexpected;
  uint32_t netId, count;
  if (!r.ReadPackedUInt32(netId) || !r.ReadPackedUInt32(count)) return Outcome::Malformed;
  NetworkIdentity* identity = FindIdentity(netId);
  if (!identity) return Outcome::Stale;
  std::vector<NetworkBehaviour*> behaviours = identity->Behaviours();
  // WriteUpdate and WriteOwedUpdate send nothing when no behaviour is listed, so a count of 0 is
  // malformed, as is one above the number of behaviours.
  if (count == 0 || count > behaviours.size()) return Outcome::Malformed;
  NetReadContext ctx{this};
  std::vector<NetworkBehaviour::StagedVar> staged;
  bool unresolved = false;
  // Indices must rise strictly, which rules out naming a behaviour twice: 1, 3 is accepted, while
  // 3, 1 and 1, 1 are not. Starting at -1 in a signed type lets index 0 pass as the first.
  int64_t last = -1;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index;
    if (!r.ReadPackedUInt32(index) || index <= last || index >= behaviours.size()) return Outcome::Malformed;
    last = index;
    if (!behaviours[index]->StageState(r, ctx, false, staged, unresolved)) return Outcome::Malformed;
  }
  // As with a spawn, the collected values are applied only after all sections have been read and
  // no bytes are left.
  if (!r.Finished()) return Outcome::Malformed;
  NetworkBehaviour::ApplyStaged(staged, false);
  return Outcome::Ok;
}

}  // namespace vk
