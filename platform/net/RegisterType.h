#pragma once
// One registration per class: RegisterType<T>() makes T known by name to content files, named
// messages and the console (TypeRegistry::Add) and, when T is a networked behaviour, enters its
// level and the levels of its networked bases in the network class table (NetRegistry::Register).
// Register<Area>Types() functions call it once per class; registering twice is harmless.
#include <type_traits>

#include "platform/core/TypeInfo.h"
#include "platform/net/NetClassRegistry.h"
#include "platform/net/NetworkBehaviour.h"

namespace vk {

// A class whose objects replicate: it derives from NetworkBehaviour (the base itself has no level).
template <typename T>
concept NetworkedClass = std::is_base_of_v<NetworkBehaviour, T> && !std::is_same_v<T, NetworkBehaviour>;

template <typename T>
const TypeInfo& RegisterType() {
  const TypeInfo& info = TypeRegistry::Add<T>();
  if constexpr (NetworkedClass<T>) NetRegistry::Register<T>();
  return info;
}

}  // namespace vk
