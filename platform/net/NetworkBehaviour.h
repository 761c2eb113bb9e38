#pragma once
// NetworkBehaviour: the base of every behaviour that takes part in the network session. It sits on
// an object with a NetworkIdentity (the same object or a parent) and gets:
//  - flags: IsServer, IsClient, IsLocalPlayer, HasAuthority, NetId;
//  - the network lifecycle callbacks below;
//  - calls: SendCommand, SendRpc, SendTargetRpc of member functions registered in ReflectNet
//    (NetClassRegistry.h);
//  - synchronised variables: SetSyncVar assigns a registered field the replicated way.
//
// Command dispatch, in this order (the log texts are part of the contract):
//   1. no client runs in this process  -> error "Command function <name> called on server.", nothing runs
//   2. the server runs in this process -> the body runs at once on this (the host's) copy, whoever
//                                         owns the object
//   3. this copy has no authority      -> warning "Trying to send command for object without authority."
//   4. no connection to the server     -> error "Send command attempted with no client running [client=<c>]."
//   5. otherwise the command is sent; the host runs it only if the sending connection owns the object.
// Client and target calls where no server runs: error "RPC Function <name> called on client.".
//
// SetSyncVar on the host: when the new value differs from the current one the variable's dirty bit
// is set; if the variable has a hook, the host has a local client and the hook guard is clear, the
// guard is set, hook(new value) runs (it still sees the old value), the guard is cleared; then the
// field is assigned. Elsewhere SetSyncVar only assigns. Dirty state goes out at the next send
// interval as a masked update; a new client gets the full state with no masks and no hooks.
#include <any>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/core/TypeBuilder.h"
#include "platform/log/Log.h"
#include "platform/net/NetClassRegistry.h"

namespace vk {

class NetworkIdentity;
class NetworkSystem;
class NetworkConnection;

class NetworkBehaviour : public Behaviour {
  VK_COMPONENT(NetworkBehaviour, Behaviour)
 public:
  // The identity this behaviour belongs to (on its object or the nearest parent), or null.
  NetworkIdentity* Identity() const;
  NetworkSystem* System() const;
  bool IsServer() const;
  bool IsClient() const;
  bool IsLocalPlayer() const;
  bool HasAuthority() const;
  uint32_t NetId() const;
  // Host side: the connection that owns the object (null for host-owned objects and on clients).
  NetworkConnection* ConnectionToClient() const;
  // Client side: the connection to the server (null where no client runs).
  NetworkConnection* ConnectionToServer() const;

  // --- network lifecycle ---
  virtual void OnStartServer() {}        // spawned on the server
  virtual void OnStartClient() {}        // exists on a client (the host's local client too)
  virtual void OnStartLocalPlayer() {}   // became this client's player object
  virtual void OnStartAuthority() {}     // this client may send commands on it
  virtual void OnStopAuthority() {}
  virtual void OnNetworkDestroy() {}     // being removed from the session (any peer)

  // --- calls ---
  template <typename C, typename... P, typename... A>
  void SendCommand(void (C::*fn)(P...), A&&... args);
  template <typename C, typename... P, typename... A>
  void SendRpc(void (C::*fn)(P...), A&&... args);
  template <typename C, typename... P, typename... A>
  void SendTargetRpc(void (C::*fn)(NetworkConnection*, P...), NetworkConnection* target, A&&... args);

  // --- synchronised variables ---
  template <typename C, typename V, typename U>
  void SetSyncVar(V C::*member, U&& value);
  // Marks variables dirty by mask (e.g. after changing a field in place).
  void SetDirtyBits(uint32_t mask) { dirtyBits |= mask; }
  uint32_t DirtyBits() const { return dirtyBits; }
  // A level with its own replicated data (NetBuilder::CustomState) calls this when it changed.
  void SetCustomStateDirty() { customDirty = true; }
  bool CustomStateDirty() const { return customDirty; }
  bool HookGuard() const { return hookGuard; }

  // Internal to the layer.
  void ClearDirty() {
    dirtyBits = 0;
    customDirty = false;
  }
  bool IsDirty() const { return dirtyBits != 0 || customDirty; }
  // Full state (initial = true) or masked update of every registered level, root level first.
  void WriteState(NetWriter& w, bool initial) const;
  // Reads a state section. Variables are staged into `out` (applied later by ApplyStaged, so a
  // malformed message changes no variable); a level with custom state applies its own data.
  // `unresolved` becomes true when an object reference named an unknown instance id.
  struct StagedVar {
    NetworkBehaviour* behaviour;
    const SyncVarInfo* var;
    std::any value;
  };
  bool StageState(NetReader& r, NetReadContext& ctx, bool initial, std::vector<StagedVar>& out, bool& unresolved);
  // Initial state assigns; updates call the hook instead where a variable has one.
  static void ApplyStaged(std::vector<StagedVar>& staged, bool initial);

 private:
  enum class CommandRoute { Drop, RunHere, Send };
  // Steps 1-4 of the command dispatch order.
  CommandRoute RouteCommand(const NetCallInfo& call);
  bool PrepareRpc(const NetCallInfo& call);
  void SendCall(const NetCallInfo& call, const NetWriter& args, NetworkConnection* target);
  bool ProcessIsServer() const;
  bool LocalClientActiveOnHost() const;
  static void Unregistered(const char* what);
  // True (and logged as an error) when `args` hold a non-finite number: such a call is not sent.
  bool RefusedNonFinite(const NetCallInfo& call, const NetWriter& args) const;

  uint32_t dirtyBits = 0;
  bool customDirty = false;
  bool hookGuard = false;
};

template <typename C, typename... P, typename... A>
void NetworkBehaviour::SendCommand(void (C::*fn)(P...), A&&... args) {
  static_assert(sizeof...(P) == sizeof...(A), "a command takes exactly its declared arguments");
  const NetCallInfo* call = NetRegistry::FindByMethod<C>(NetCallKind::Command, fn);
  if (!call) return Unregistered("command");
  CommandRoute route = RouteCommand(*call);
  if (route == CommandRoute::Drop) return;
  if (route == CommandRoute::RunHere) {
    (static_cast<C*>(this)->*fn)(std::forward<A>(args)...);
    return;
  }
  NetWriter w(32);
  std::tuple<std::decay_t<P>...> values(std::forward<A>(args)...);
  std::apply([&](const auto&... v) { (NetTraits<std::decay_t<decltype(v)>>::Write(w, v), ...); }, values);
  if (RefusedNonFinite(*call, w)) return;
  SendCall(*call, w, nullptr);
}

template <typename C, typename... P, typename... A>
void NetworkBehaviour::SendRpc(void (C::*fn)(P...), A&&... args) {
  static_assert(sizeof...(P) == sizeof...(A), "a client call takes exactly its declared arguments");
  const NetCallInfo* call = NetRegistry::FindByMethod<C>(NetCallKind::ClientRpc, fn);
  if (!call) return Unregistered("client call");
  if (!PrepareRpc(*call)) return;
  NetWriter w(32);
  std::tuple<std::decay_t<P>...> values(std::forward<A>(args)...);
  std::apply([&](const auto&... v) { (NetTraits<std::decay_t<decltype(v)>>::Write(w, v), ...); }, values);
  if (RefusedNonFinite(*call, w)) return;
  SendCall(*call, w, nullptr);
}

template <typename C, typename... P, typename... A>
void NetworkBehaviour::SendTargetRpc(void (C::*fn)(NetworkConnection*, P...), NetworkConnection* target, A&&... args) {
  static_assert(sizeof...(P) == sizeof...(A), "a target call takes exactly its declared arguments");
  const NetCallInfo* call = NetRegistry::FindByMethod<C>(NetCallKind::TargetRpc, fn);
  if (!call) return Unregistered("target call");
  if (!PrepareRpc(*call)) return;
  if (!target) {
    Log::Error("TargetRPC Function {} called with no connection.", call->name);
    return;
  }
  NetWriter w(32);
  std::tuple<std::decay_t<P>...> values(std::forward<A>(args)...);
  std::apply([&](const auto&... v) { (NetTraits<std::decay_t<decltype(v)>>::Write(w, v), ...); }, values);
  if (RefusedNonFinite(*call, w)) return;
  SendCall(*call, w, target);
}

template <typename C, typename V, typename U>
void NetworkBehaviour::SetSyncVar(V C::*member, U&& value) {
  C& self = static_cast<C&>(*this);
  V& field = self.*member;
  V incoming(std::forward<U>(value));
  if (!ProcessIsServer()) {
    field = std::move(incoming);
    return;
  }
  const SyncVarInfo* var = NetRegistry::FindVar<C>(*this, &field);
  if (!var) {
    Log::Error("{}: SetSyncVar on a field that is not a registered synchronised variable", TypeName());
    field = std::move(incoming);
    return;
  }
  if (!detail::NetSame(field, incoming)) dirtyBits |= var->bit;
  if (var->hasHook && LocalClientActiveOnHost() && !hookGuard) {
    hookGuard = true;
    var->callHook(*this, std::any(incoming));
    hookGuard = false;
  }
  field = std::move(incoming);
}

}  // namespace vk
