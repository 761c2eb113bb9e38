/*
 * Gives the type builder the item's fields by name and resolves an item's two template references
 * to the components on their prototypes. Nothing is cached: each look-up asks the world's content
 * again.
 */
#include "items/ItemData.h"

#include "combat/FPSItemEquipment.h"
#include "combat/ItemEquipment.h"
#include "platform/core/World.h"

namespace vk {

void ItemData::Reflect(TypeBuilder<ItemData>& t) {
  t.Field("ImageSprite", &ItemData::ImageSprite)
      .Field("ItemName", &ItemData::ItemName)
      .Field("Description", &ItemData::Description)
      .Field("Price", &ItemData::Price)
      .Field("Stack", &ItemData::Stack)
      .Field("UniqueItem", &ItemData::UniqueItem)
      .Field("HideOnUse", &ItemData::HideOnUse)
      .Field("ItemFPS", &ItemData::ItemFPS)
      .Field("ItemEquip", &ItemData::ItemEquip)
      .Field("Quantity", &ItemData::Quantity)
      .Field("NumTag", &ItemData::NumTag)
      .Field("SoundPickup", &ItemData::SoundPickup)
      .Field("ItemID", &ItemData::ItemID)
      .Field("ItemIndex", &ItemData::ItemIndex)
      .Field("SavePreviousUse", &ItemData::SavePreviousUse);
}

// Hands out the prototype's own component, not a copy. ItemManager::Number writes ids through this
// pointer, so a change made here reaches every reader of the prototype.
FPSItemEquipment* ItemData::FPSTemplate() const {
  if (!ItemFPS.IsSet()) return nullptr;
  SceneObject* o = GetWorld().Content().Prototype(ItemFPS.id);
  return o ? o->GetComponent<FPSItemEquipment>() : nullptr;
}

// Null covers three cases a caller cannot tell apart: reference unset, no prototype, or a
// prototype without the component.
ItemEquipment* ItemData::EquipTemplate() const {
  if (!ItemEquip.IsSet()) return nullptr;
  SceneObject* o = GetWorld().Content().Prototype(ItemEquip.id);
  return o ? o->GetComponent<ItemEquipment>() : nullptr;
}

}  // namespace vk
