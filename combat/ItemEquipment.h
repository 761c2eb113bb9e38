#pragma once
// A third-person equipment template: the model that hangs on a sticker of a character's body.
// `itemType` names the sticker type it goes to. (The weapon's own third-person action and effects
// come with the equipment subsystem; Action counts what it was asked to play.)
#include <cstdint>

#include "items/EquipType.h"
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class ItemEquipment : public Behaviour {
  VK_COMPONENT(ItemEquipment, Behaviour)
 public:
  EquipType itemType = EquipType::None;
  bool AutoEquip = false;   // equipped on a sticker as soon as it enters an inventory
  bool AutoToggle = false;  // and made the item in the hands when equipped
  int UsingType = 0;        // animation set of the character ("Shoot_Type"); copied from the gun
  // Share of hit damage absorbed at a hit box guarded by the sticker holding this model: 0.25 lets
  // three quarters through.
  float Armor = 0;
  int InventoryPlus = 0;    // not read
  int actionsPlayed = 0;    // third-person actions asked for (shots of other players)

  static void Reflect(TypeBuilder<ItemEquipment>& t) {
    t.Field("itemType", &ItemEquipment::itemType)
        .Field("AutoEquip", &ItemEquipment::AutoEquip)
        .Field("AutoToggle", &ItemEquipment::AutoToggle)
        .Field("UsingType", &ItemEquipment::UsingType)
        .Field("Armor", &ItemEquipment::Armor)
        .Field("InventoryPlus", &ItemEquipment::InventoryPlus);
  }
  // Shows one action of the holder on another peer (a shot of num pellets along direction with the
  // shot's seed); the base only counts it.
  virtual void Action(Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed) { ++actionsPlayed; }
};

}  // namespace vk
