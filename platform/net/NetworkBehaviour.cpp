/*
 * Answers session questions for a behaviour and carries its calls and variables to and from the
 * wire. Flags about the object come from the nearest NetworkIdentity and are false, 0 or null
 * without one, while process-wide questions go to the NetworkSystem. Outgoing calls are vetted by
 * RouteCommand or PrepareRpc, then encoded, checked for non-finite numbers and passed to SendCall.
 * Incoming state takes two passes, StageState and then ApplyStaged, and must be read in the order
 * WriteState wrote it.
 */
#include "platform/net/NetworkBehaviour.h"

#include <any>
#include <vector>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkSystem.h"

namespace vk {

NetworkIdentity* NetworkBehaviour::Identity() const {
  for (SceneObject* o = &Owner(); o; o = o->Parent())
    if (auto* id = o->GetComponent<NetworkIdentity>()) return id;
  return nullptr;
}

NetworkSystem* NetworkBehaviour::System() const { return GetWorld().GetSystem<NetworkSystem>(); }

bool NetworkBehaviour::IsServer() const {
  NetworkIdentity* id = Identity();
  return id && id->IsServer();
}
bool NetworkBehaviour::IsClient() const {
  NetworkIdentity* id = Identity();
  return id && id->IsClient();
}
bool NetworkBehaviour::IsLocalPlayer() const {
  NetworkIdentity* id = Identity();
  return id && id->IsLocalPlayer();
}
bool NetworkBehaviour::HasAuthority() const {
  NetworkIdentity* id = Identity();
  return id && id->HasAuthority();
}
uint32_t NetworkBehaviour::NetId() const {
  NetworkIdentity* id = Identity();
  return id ? id->NetId() : 0;
}
NetworkConnection* NetworkBehaviour::ConnectionToClient() const {
  NetworkIdentity* id = Identity();
  return id ? id->ConnectionToClient() : nullptr;
}
NetworkConnection* NetworkBehaviour::ConnectionToServer() const {
  NetworkSystem* s = System();
  return s && s->ClientActive() ? s->ClientConnection() : nullptr;
}

// Asks about the process, not this object: it can be true while IsServer is false, for instance
// when no identity is found.
bool NetworkBehaviour::ProcessIsServer() const {
  NetworkSystem* s = System();
  return s && s->ServerActive();
}

bool NetworkBehaviour::LocalClientActiveOnHost() const {
  NetworkSystem* s = System();
  return s && s->HostHasLocalClient();
}

bool NetworkBehaviour::RefusedNonFinite(const NetCallInfo& call, const NetWriter& args) const {
  // Vectors and rotations are covered too, since the writer sends their components through
  // WriteFloat, which sets the flag.
  if (!args.HasNonFinite()) return false;
  // Every peer refuses a message with a non-finite float (and the host drops its sender), so the
  // call stops here, named, instead of costing an honest peer its connection.
  Log::Error("{} {} on {}: an argument is not a finite number: not sent", NetCallKindName(call.kind), call.name,
             Owner().Path());
  return true;
}

void NetworkBehaviour::Unregistered(const char* what) {
  Log::Error("Network {} called on a method that no ReflectNet registered", what);
}

NetworkBehaviour::CommandRoute NetworkBehaviour::RouteCommand(const NetCallInfo& call) {
  NetworkSystem* s = System();
  if (!s || !s->ClientActive()) {
    Log::Error("Command function {} called on server.", call.name);
    return CommandRoute::Drop;
  }
  // For this route SendCommand calls the body directly with the caller's arguments, so they are
  // neither encoded nor checked for finite values.
  if (s->ServerActive()) return CommandRoute::RunHere;
  if (!HasAuthority()) {
    Log::Warning("Trying to send command for object without authority.");
    return CommandRoute::Drop;
  }
  NetworkConnection* conn = s->ClientConnection();
  if (!conn || !conn->IsConnected()) {
    Log::Error("Send command attempted with no client running [client={}].",
               conn ? "connection " + std::to_string(conn->Id()) + " (not connected)" : std::string("none"));
    return CommandRoute::Drop;
  }
  return CommandRoute::Send;
}

bool NetworkBehaviour::PrepareRpc(const NetCallInfo& call) {
  NetworkSystem* s = System();
  if (!s || !s->ServerActive()) {
    Log::Error("RPC Function {} called on client.", call.name);
    return false;
  }
  if (!IsServer()) {
    Log::Warning("{} {} on an object that is not spawned: not sent", NetCallKindName(call.kind), call.name);
    return false;
  }
  return true;
}

void NetworkBehaviour::SendCall(const NetCallInfo& call, const NetWriter& args, NetworkConnection* target) {
  if (NetworkSystem* s = System()) s->SendCall(call, *this, args, target);
}

// The dirty bits stay set here; until ClearDirty runs, the next update writes the same variables
// again.
void NetworkBehaviour::WriteState(NetWriter& w, bool initial) const {
  for (const NetLevel* level : NetRegistry::Chain(Type())) {
    if (level->customWrite) level->customWrite(*this, w, initial);
    if (level->vars.empty()) continue;
    if (initial) {
      for (const SyncVarInfo& v : level->vars) v.write(*this, w);
    } else {
      // Each level with variables gets the whole mask, even when it is 0. With dirtyBits 5, the
      // byte 5 is followed by just those variables of this level whose bit is 1 or 4.
      w.WritePackedUInt32(dirtyBits);
      for (const SyncVarInfo& v : level->vars)
        if (dirtyBits & v.bit) v.write(*this, w);
    }
  }
}

// On false, `out` may already hold variables read before the failure, so the caller must discard
// it instead of applying it.
bool NetworkBehaviour::StageState(NetReader& r, NetReadContext& ctx, bool initial, std::vector<StagedVar>& out,
                                  bool& unresolved) {
  for (const NetLevel* level : NetRegistry::Chain(Type())) {
    if (level->customRead && !level->customRead(*this, r, ctx, initial)) {
      r.SetFailed();
      return false;
    }
    if (level->vars.empty()) continue;
    // The initial form carries no mask, so setting all bits makes the loop read every variable.
    uint32_t mask = 0xFFFFFFFFu;
    if (!initial && !r.ReadPackedUInt32(mask)) return false;
    for (const SyncVarInfo& v : level->vars) {
      if (!(mask & v.bit)) continue;
      StagedVar s{this, &v, {}};
      // Object reads set this id when nothing is found and do not clear it on success, so a
      // leftover from an earlier read would wrongly flag this variable.
      ctx.unresolvedId = 0;
      if (!v.read(r, ctx, s.value)) return false;
      if (ctx.unresolvedId) unresolved = true;
      out.push_back(std::move(s));
    }
  }
  return true;
}

// Entries are applied in the order they were staged, through raw behaviour pointers, so those
// behaviours must still be alive.
void NetworkBehaviour::ApplyStaged(std::vector<StagedVar>& staged, bool initial) {
  for (StagedVar& s : staged) {
    // A variable with a hook gets only the hook on updates (every hook assigns the field itself);
    // the initial state never runs hooks.
    if (!initial && s.var->hasHook)
      s.var->callHook(*s.behaviour, s.value);
    else
      s.var->assign(*s.behaviour, s.value);
  }
}

}  // namespace vk
