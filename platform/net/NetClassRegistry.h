#pragma once
// The table of networked classes: per class level its synchronised variables (with their dirty
// bits) and its calls (commands, client calls, target calls with their fixed ids and channels).
//
// A networked behaviour declares its level in a static ReflectNet, next to Reflect:
//
//   class Door : public NetworkBehaviour {
//     VK_COMPONENT(Door, NetworkBehaviour)
//    public:
//     bool IsOpen = false;
//     void OnDoorOpen(bool open);
//     void CmdOpen(bool open);
//     void RpcSlam(float force);
//     static void ReflectNet(NetBuilder<Door>& n) {
//       n.Var("IsOpen", &Door::IsOpen, &Door::OnDoorOpen)
//        .Command("CmdOpen", 1234567, &Door::CmdOpen)
//        .ClientRpc("RpcSlam", -7654321, &Door::RpcSlam, NetChannel::Unreliable);
//     }
//   };
//   NetRegistry::Register<Door>();   // once, at start-up, on every peer (with TypeRegistry::Add)
//
// Dirty bits: the i-th variable of a class owns bit 2^(b+i), where b is the number of variables
// declared by the direct base class alone (0 when the base is NetworkBehaviour). Levels may
// therefore share a bit; setting one marks the other too, and each level tests the bit for its own
// variables. Call ids are global per kind: two classes may not register the same command id.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/TypeInfo.h"
#include "platform/net/NetChannel.h"
#include "platform/net/NetTraits.h"

namespace vk {

class NetworkBehaviour;
class NetworkConnection;

enum class NetCallKind : uint8_t { Command = 0, ClientRpc = 1, TargetRpc = 2 };
const char* NetCallKindName(NetCallKind k);

struct SyncVarInfo {
  std::string name;
  std::string typeName;
  std::string wireType;  // typeName with an integer's width and signedness ("uint8"), for documents
  uint32_t bit = 0;
  bool hasHook = false;
  std::function<void(const NetworkBehaviour&, NetWriter&)> write;
  // Reads one value into `staged` (holding the variable's type).
  std::function<bool(NetReader&, NetReadContext&, std::any& staged)> read;
  std::function<void(NetworkBehaviour&, const std::any& staged)> assign;
  std::function<void(NetworkBehaviour&, const std::any& staged)> callHook;
  // Address of the field in a behaviour: finds the variable a setter names.
  std::function<const void*(const NetworkBehaviour&)> address;
};

struct NetLevel;

struct NetCallInfo {
  NetCallKind kind = NetCallKind::Command;
  int32_t id = 0;
  std::string name;
  NetChannel channel = NetChannel::Reliable;
  const NetLevel* level = nullptr;
  std::string signature;  // argument type names, for the class table hash
  std::string wireArguments;  // the arguments with integer widths ("vector3, uint8"), for documents
  std::any method;        // the member function pointer, to find the entry from the sending side
  // Reads the arguments (all of the rest of the body) and runs the body on the behaviour.
  // Returns false, running nothing, when the arguments are malformed or trailing bytes remain.
  std::function<bool(NetworkBehaviour&, NetReader&, NetReadContext&, NetworkConnection*)> invoke;
};

using CustomStateWrite = std::function<void(const NetworkBehaviour&, NetWriter&, bool initial)>;
using CustomStateRead = std::function<bool(NetworkBehaviour&, NetReader&, NetReadContext&, bool initial)>;

struct NetLevel {
  const TypeInfo* type = nullptr;
  uint32_t firstBit = 0;  // b
  std::vector<SyncVarInfo> vars;
  std::vector<NetCallInfo> calls;
  // A level may replicate its own data instead of (or besides) variables; it writes its section
  // whenever the behaviour's state is written, before the level's variables.
  CustomStateWrite customWrite;
  CustomStateRead customRead;
  bool HasState() const { return !vars.empty() || static_cast<bool>(customWrite); }
};

namespace detail {
template <typename V>
bool NetSame(const V& a, const V& b) {
  if constexpr (std::is_same_v<V, Vector2>) return a.x == b.x && a.y == b.y;
  else if constexpr (std::is_same_v<V, Vector3>) return a.x == b.x && a.y == b.y && a.z == b.z;
  else if constexpr (std::is_same_v<V, Quaternion>) return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
  else if constexpr (requires { a.Id(); }) return a.Id() == b.Id();
  else return a == b;
}

template <typename Tuple, size_t... I>
bool ReadArgs(NetReader& r, NetReadContext& c, Tuple& t, std::index_sequence<I...>) {
  return (NetTraits<std::tuple_element_t<I, Tuple>>::Read(r, std::get<I>(t), c) && ...);
}
// "uint8", "int32", "enum (uint8)"; other types as the hash names them.
template <typename V>
std::string WireName() {
  using D = std::decay_t<V>;
  std::string n = NetTraits<D>::Name();
  if constexpr (std::is_enum_v<D>) {
    return n + " (" + WireName<std::underlying_type_t<D>>() + ")";
  } else if constexpr (std::is_integral_v<D> && !std::is_same_v<D, bool>) {
    return n + std::to_string(sizeof(D) * 8);
  } else {
    return n;
  }
}
template <typename... P>
std::string WireArguments() {
  std::string s;
  ((s += s.empty() ? "" : ", ", s += WireName<P>()), ...);
  return s;
}
template <typename... P>
std::string Signature() {
  std::string s;
  ((s += NetTraits<std::decay_t<P>>::Name(), s += ','), ...);
  return s;
}
}  // namespace detail

class NetRegistry {
 public:
  // Registers T (and, first, every networked base class of it). Idempotent.
  template <typename T>
  static const NetLevel& Register();

  // The registered level of exactly this type, or null.
  static const NetLevel* LevelOf(const TypeInfo& type);
  // Registered levels of the type's chain, root base first.
  static const std::vector<const NetLevel*>& Chain(const TypeInfo& type);
  static const NetCallInfo* FindCall(NetCallKind kind, int32_t id);
  // A hash over every registered class (name, variables, calls), order-independent. Peers must agree.
  static uint32_t TableHash();
  static size_t LevelCount();
  // Every registered level in table order (by class name, the order the hash walks).
  static std::vector<const NetLevel*> Levels();

  // Finds the entry of a member function from the sending side (searches C and its bases).
  template <typename C, typename F>
  static const NetCallInfo* FindByMethod(NetCallKind kind, F C::*method) {
    for (const NetLevel* level : Chain(TypeInfo::Of<C>()))
      for (const NetCallInfo& call : level->calls)
        if (call.kind == kind)
          if (auto* m = std::any_cast<F C::*>(&call.method); m && *m == method) return &call;
    return nullptr;
  }
  template <typename C, typename V>
  static const SyncVarInfo* FindVar(const NetworkBehaviour& self, const V* field);

  // Internal: used by NetBuilder.
  static NetLevel& NewLevel(const TypeInfo& type, uint32_t firstBit);
  static void Seal(NetLevel& level);
};

template <typename T>
class NetBuilder {
 public:
  explicit NetBuilder(NetLevel& level) : level(level) {}

  template <typename V, typename C>
  NetBuilder& Var(const char* name, V C::*member) {
    return AddVar<V, C>(name, member, nullptr);
  }
  template <typename V, typename C, typename H>
  NetBuilder& Var(const char* name, V C::*member, void (C::*hook)(H)) {
    static_assert(std::is_same_v<std::decay_t<H>, V>, "a hook takes the variable's type");
    return AddVar<V, C>(name, member, [hook](NetworkBehaviour& b, const std::any& v) {
      (static_cast<T&>(b).*hook)(*std::any_cast<V>(&v));
    });
  }

  template <typename C, typename... P>
  NetBuilder& Command(const char* name, int32_t id, void (C::*fn)(P...), NetChannel channel = NetChannel::Reliable) {
    return AddCall<false, C, P...>(NetCallKind::Command, name, id, fn, channel);
  }
  template <typename C, typename... P>
  NetBuilder& ClientRpc(const char* name, int32_t id, void (C::*fn)(P...), NetChannel channel = NetChannel::Reliable) {
    return AddCall<false, C, P...>(NetCallKind::ClientRpc, name, id, fn, channel);
  }
  // The first parameter is the receiving connection (NetworkConnection*); it is not transmitted.
  template <typename C, typename... P>
  NetBuilder& TargetRpc(const char* name, int32_t id, void (C::*fn)(P...), NetChannel channel = NetChannel::Reliable) {
    return AddCall<true, C, P...>(NetCallKind::TargetRpc, name, id, fn, channel);
  }

  // This level replicates its own data: `write(self, writer, initial)` / `read(self, reader, ctx, initial)`.
  NetBuilder& CustomState(void (T::*write)(NetWriter&, bool) const, bool (T::*read)(NetReader&, NetReadContext&, bool)) {
    level.customWrite = [write](const NetworkBehaviour& b, NetWriter& w, bool initial) {
      (static_cast<const T&>(b).*write)(w, initial);
    };
    level.customRead = [read](NetworkBehaviour& b, NetReader& r, NetReadContext& c, bool initial) {
      return (static_cast<T&>(b).*read)(r, c, initial);
    };
    return *this;
  }

 private:
  template <typename V, typename C>
  NetBuilder& AddVar(const char* name, V C::*member, std::function<void(NetworkBehaviour&, const std::any&)> hook) {
    static_assert(std::is_base_of_v<C, T>);
    SyncVarInfo v;
    v.name = name;
    v.typeName = NetTraits<V>::Name();
    v.wireType = detail::WireName<V>();
    v.bit = level.firstBit + static_cast<uint32_t>(level.vars.size());  // bit index; Seal makes it a mask
    v.hasHook = static_cast<bool>(hook);
    v.write = [member](const NetworkBehaviour& b, NetWriter& w) { NetTraits<V>::Write(w, static_cast<const T&>(b).*member); };
    v.read = [](NetReader& r, NetReadContext& c, std::any& staged) {
      V value{};
      if (!NetTraits<V>::Read(r, value, c)) return false;
      staged = std::move(value);
      return true;
    };
    v.assign = [member](NetworkBehaviour& b, const std::any& staged) {
      static_cast<T&>(b).*member = *std::any_cast<V>(&staged);
    };
    v.callHook = std::move(hook);
    v.address = [member](const NetworkBehaviour& b) -> const void* { return &(static_cast<const T&>(b).*member); };
    level.vars.push_back(std::move(v));
    return *this;
  }

  template <bool Target, typename C, typename... P, typename F>
  NetBuilder& AddCall(NetCallKind kind, const char* name, int32_t id, F fn, NetChannel channel) {
    static_assert(std::is_base_of_v<C, T>);
    NetCallInfo call;
    call.kind = kind;
    call.id = id;
    call.name = name;
    call.channel = channel;
    call.method = fn;
    if constexpr (Target) {
      static_assert(sizeof...(P) > 0, "a target call's first parameter is NetworkConnection*");
      call.signature = SignatureWithoutFirst<P...>();
      call.wireArguments = WireArgumentsWithoutFirst<P...>();
      call.invoke = [fn](NetworkBehaviour& b, NetReader& r, NetReadContext& c, NetworkConnection* conn) {
        return InvokeTarget<P...>(static_cast<T&>(b), fn, r, c, conn);
      };
    } else if constexpr (sizeof...(P) > 0) {
      call.signature = detail::Signature<P...>();
      call.wireArguments = detail::WireArguments<P...>();
      call.invoke = [fn](NetworkBehaviour& b, NetReader& r, NetReadContext& c, NetworkConnection*) {
        std::tuple<std::decay_t<P>...> args;
        if (!detail::ReadArgs(r, c, args, std::index_sequence_for<P...>{}) || !r.Finished()) return false;
        std::apply([&](auto&... a) { (static_cast<T&>(b).*fn)(a...); }, args);
        return true;
      };
    } else {
      call.invoke = [fn](NetworkBehaviour& b, NetReader& r, NetReadContext&, NetworkConnection*) {
        if (!r.Finished()) return false;
        (static_cast<T&>(b).*fn)();
        return true;
      };
    }
    level.calls.push_back(std::move(call));
    return *this;
  }

  template <typename First, typename... Rest>
  static std::string SignatureWithoutFirst() {
    static_assert(std::is_same_v<First, NetworkConnection*>, "a target call's first parameter is NetworkConnection*");
    return "conn," + detail::Signature<Rest...>();
  }
  template <typename First, typename... Rest>
  static std::string WireArgumentsWithoutFirst() {
    return detail::WireArguments<Rest...>();
  }
  template <typename First, typename... Rest, typename F>
  static bool InvokeTarget(T& self, F fn, NetReader& r, NetReadContext& c, NetworkConnection* conn) {
    std::tuple<std::decay_t<Rest>...> args;
    if constexpr (sizeof...(Rest) > 0) {
      if (!detail::ReadArgs(r, c, args, std::index_sequence_for<Rest...>{})) return false;
    }
    if (!r.Finished()) return false;
    std::apply([&](auto&... a) { (self.*fn)(conn, a...); }, args);
    return true;
  }

  NetLevel& level;
};

template <typename T>
concept HasOwnReflectNet = requires(NetBuilder<T>& b) { T::ReflectNet(b); };

template <typename T>
const NetLevel& NetRegistry::Register() {
  static const NetLevel& level = [] () -> const NetLevel& {
    uint32_t firstBit = 0;
    using Base = typename T::Super;
    if constexpr (!std::is_same_v<Base, NetworkBehaviour> && std::is_base_of_v<NetworkBehaviour, Base>) {
      const NetLevel& base = Register<Base>();
      firstBit = static_cast<uint32_t>(base.vars.size());
    }
    NetLevel& l = NewLevel(TypeInfo::Of<T>(), firstBit);
    if constexpr (HasOwnReflectNet<T>) {
      NetBuilder<T> b(l);
      T::ReflectNet(b);
    }
    Seal(l);
    return l;
  }();
  return level;
}

template <typename C, typename V>
const SyncVarInfo* NetRegistry::FindVar(const NetworkBehaviour& self, const V* field) {
  for (const NetLevel* level : Chain(TypeInfo::Of<C>()))
    for (const SyncVarInfo& v : level->vars)
      if (v.address(self) == static_cast<const void*>(field)) return &v;
  return nullptr;
}

}  // namespace vk
