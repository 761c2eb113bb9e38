#pragma once
#include <cstdint>

#include "platform/net/NetworkBehaviour.h"

namespace vk {

// Base of damage sources (projectiles, explosions): who owns them. OwnerID 0x1, OwnerTeam 0x2.
class DamageBase : public NetworkBehaviour {
  VK_COMPONENT(DamageBase, NetworkBehaviour)
 public:
  int OwnerID = -1;
  uint8_t OwnerTeam = 0;
  static void Reflect(TypeBuilder<DamageBase>& t) {
    t.Field("OwnerID", &DamageBase::OwnerID).Field("OwnerTeam", &DamageBase::OwnerTeam);
  }
  static void ReflectNet(NetBuilder<DamageBase>& n) {
    n.Var("OwnerID", &DamageBase::OwnerID).Var("OwnerTeam", &DamageBase::OwnerTeam);
  }
};

}  // namespace vk
