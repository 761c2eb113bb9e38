#pragma once
// A first-person firearm: the shot values every peer uses to recompute a shot from its item index.
// (Triggering, clips, reloading and effects come with the equipment subsystem.)
#include <cstdint>

#include "platform/core/TypeBuilder.h"

namespace vk {

class FPSWeaponEquipment : public Behaviour {
  VK_COMPONENT(FPSWeaponEquipment, Behaviour)
 public:
  uint8_t BulletNum = 1;
  uint8_t Spread = 20;
  uint8_t Damage = 10;
  float Distance = 100;
  uint8_t MaxPenetrate = 1;
  static void Reflect(TypeBuilder<FPSWeaponEquipment>& t) {
    t.Field("BulletNum", &FPSWeaponEquipment::BulletNum)
        .Field("Spread", &FPSWeaponEquipment::Spread)
        .Field("Damage", &FPSWeaponEquipment::Damage)
        .Field("Distance", &FPSWeaponEquipment::Distance)
        .Field("MaxPenetrate", &FPSWeaponEquipment::MaxPenetrate);
  }
};

}  // namespace vk
