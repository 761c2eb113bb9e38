#pragma once
// NetTraits<T>: how a call argument or synchronised variable of type T travels in the standard
// encoding (NetWriter.h). Supported: bool, 8/16/32-bit integers and enums (packed u32; narrower
// types are range-checked on read), float (finite only), std::string (UTF-8), Vector2, Vector3,
// Quaternion, and object references (Ref<SceneObject>, Ref<NetworkIdentity>, SceneObject* as a call
// argument) sent as the network instance id of the object's NetworkIdentity (0 = none).
//
// Read never throws and never reads past the message; an unknown instance id reads as null (and is
// remembered in the context, so a late-join batch can resolve it once the object exists).
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"

namespace vk {

class NetworkIdentity;
class NetworkSystem;

// What a read may need besides the bytes: resolving instance ids.
struct NetReadContext {
  NetworkSystem* system = nullptr;
  uint32_t unresolvedId = 0;  // the last object id that named no known object
};

// Instance id of the object's identity (0 for null or unnetworked objects). Defined with the system.
uint32_t NetIdOf(const SceneObject* object);
// The live object with that instance id in the context's system, or null.
SceneObject* NetObjectFor(NetReadContext& ctx, uint32_t netId);
NetworkIdentity* NetIdentityFor(NetReadContext& ctx, uint32_t netId);

template <typename T, typename = void>
struct NetTraits;  // an unsupported type fails to compile here

template <>
struct NetTraits<bool> {
  static constexpr const char* Name() { return "bool"; }
  static void Write(NetWriter& w, bool v) { w.WriteBool(v); }
  static bool Read(NetReader& r, bool& v, NetReadContext&) { return r.ReadBool(v); }
};

template <typename T>
struct NetTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 4>> {
  static constexpr const char* Name() { return std::is_signed_v<T> ? "int" : "uint"; }
  static void Write(NetWriter& w, T v) {
    if constexpr (std::is_signed_v<T>)
      w.WritePackedUInt32(static_cast<uint32_t>(static_cast<int32_t>(v)));
    else
      w.WritePackedUInt32(static_cast<uint32_t>(v));
  }
  static bool Read(NetReader& r, T& v, NetReadContext&) {
    uint32_t u;
    if (!r.ReadPackedUInt32(u)) return false;
    if constexpr (sizeof(T) == 4) {
      v = static_cast<T>(u);
    } else if constexpr (std::is_signed_v<T>) {
      auto s = static_cast<int32_t>(u);
      if (s < std::numeric_limits<T>::min() || s > std::numeric_limits<T>::max()) {
        r.SetFailed();
        return false;
      }
      v = static_cast<T>(s);
    } else {
      if (u > std::numeric_limits<T>::max()) {
        r.SetFailed();
        return false;
      }
      v = static_cast<T>(u);
    }
    return true;
  }
};

template <typename T>
struct NetTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
  using U = std::underlying_type_t<T>;
  static constexpr const char* Name() { return "enum"; }
  static void Write(NetWriter& w, T v) { NetTraits<U>::Write(w, static_cast<U>(v)); }
  static bool Read(NetReader& r, T& v, NetReadContext& c) {
    U u;
    if (!NetTraits<U>::Read(r, u, c)) return false;
    v = static_cast<T>(u);
    return true;
  }
};

template <>
struct NetTraits<float> {
  static constexpr const char* Name() { return "float"; }
  static void Write(NetWriter& w, float v) { w.WriteFloat(v); }
  static bool Read(NetReader& r, float& v, NetReadContext&) { return r.ReadFloat(v); }
};

template <>
struct NetTraits<std::string> {
  static constexpr const char* Name() { return "string"; }
  static void Write(NetWriter& w, const std::string& v) { w.WriteString(v); }
  static bool Read(NetReader& r, std::string& v, NetReadContext&) { return r.ReadString(v); }
};

template <>
struct NetTraits<Vector2> {
  static constexpr const char* Name() { return "vector2"; }
  static void Write(NetWriter& w, const Vector2& v) { w.WriteVector2(v); }
  static bool Read(NetReader& r, Vector2& v, NetReadContext&) { return r.ReadVector2(v); }
};

template <>
struct NetTraits<Vector3> {
  static constexpr const char* Name() { return "vector3"; }
  static void Write(NetWriter& w, const Vector3& v) { w.WriteVector3(v); }
  static bool Read(NetReader& r, Vector3& v, NetReadContext&) { return r.ReadVector3(v); }
};

template <>
struct NetTraits<Quaternion> {
  static constexpr const char* Name() { return "rotation"; }
  static void Write(NetWriter& w, const Quaternion& v) { w.WriteQuaternion(v); }
  static bool Read(NetReader& r, Quaternion& v, NetReadContext&) { return r.ReadQuaternion(v); }
};

template <>
struct NetTraits<Ref<SceneObject>> {
  static constexpr const char* Name() { return "object"; }
  static void Write(NetWriter& w, const Ref<SceneObject>& v) { w.WritePackedUInt32(NetIdOf(v.Get())); }
  static bool Read(NetReader& r, Ref<SceneObject>& v, NetReadContext& c) {
    uint32_t id;
    if (!r.ReadPackedUInt32(id)) return false;
    SceneObject* o = id ? NetObjectFor(c, id) : nullptr;
    if (id && !o) c.unresolvedId = id;
    v = Ref<SceneObject>(o);
    return true;
  }
};

template <>
struct NetTraits<SceneObject*> {
  static constexpr const char* Name() { return "object"; }
  static void Write(NetWriter& w, SceneObject* v) { w.WritePackedUInt32(NetIdOf(v)); }
  static bool Read(NetReader& r, SceneObject*& v, NetReadContext& c) {
    uint32_t id;
    if (!r.ReadPackedUInt32(id)) return false;
    v = id ? NetObjectFor(c, id) : nullptr;
    if (id && !v) c.unresolvedId = id;
    return true;
  }
};

template <>
struct NetTraits<Ref<NetworkIdentity>> {
  static constexpr const char* Name() { return "identity"; }
  static void Write(NetWriter& w, const Ref<NetworkIdentity>& v);
  static bool Read(NetReader& r, Ref<NetworkIdentity>& v, NetReadContext& c);
};

}  // namespace vk
