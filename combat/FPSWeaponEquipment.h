#pragma once
// A first-person firearm: the shot values every peer uses to recompute a shot from its item index.
// (Triggering, clips, reloading and effects come with the equipment subsystem.)
#include <cstdint>
#include <memory>

#include "combat/FPSItemEquipment.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

struct ItemCollector;

class FPSWeaponEquipment : public FPSItemEquipment {
  VK_COMPONENT(FPSWeaponEquipment, FPSItemEquipment)
 public:
  uint8_t BulletNum = 1;
  uint8_t Spread = 20;
  uint8_t Damage = 10;
  float Distance = 100;
  uint8_t MaxPenetrate = 1;
  int UsingType = 0;          // the character's animation set while this gun is held
  int Ammo = 0;               // rounds loaded in the clip
  float FOVZoom = 65;         // field of view while zoomed
  bool HideWhenZoom = false;  // a scope: the weapon hides while zoomed
  // The inventory entry this copy in the hands belongs to (its rounds are kept in the entry's NumTag).
  std::weak_ptr<ItemCollector> CollectorSlot;
  static void Reflect(TypeBuilder<FPSWeaponEquipment>& t) {
    t.Field("BulletNum", &FPSWeaponEquipment::BulletNum)
        .Field("Spread", &FPSWeaponEquipment::Spread)
        .Field("Damage", &FPSWeaponEquipment::Damage)
        .Field("Distance", &FPSWeaponEquipment::Distance)
        .Field("MaxPenetrate", &FPSWeaponEquipment::MaxPenetrate)
        .Field("UsingType", &FPSWeaponEquipment::UsingType)
        .Field("Ammo", &FPSWeaponEquipment::Ammo)
        .Field("FOVZoom", &FPSWeaponEquipment::FOVZoom)
        .Field("HideWhenZoom", &FPSWeaponEquipment::HideWhenZoom);
  }
};

}  // namespace vk
