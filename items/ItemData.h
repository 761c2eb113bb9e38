#pragma once
// One kind of item, defined once by an item template (a content template carrying ItemData), and
// carried by every copy of that item lying in the world. The item database numbers the templates:
// ItemIndex is the template's position in its list, ItemID the database's suffix + that index.
// Inventories keep references to the templates, never copies.
#include <string>

#include "platform/core/TemplateRef.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class FPSItemEquipment;
class ItemEquipment;

class ItemData : public Behaviour {
  VK_COMPONENT(ItemData, Behaviour)
 public:
  std::string ImageSprite;  // icon id shown by the inventory, stock and crafting screens
  std::string ItemName;     // display name; the key of the by-name look-ups
  std::string Description;  // tooltip text
  int Price = 0;
  bool Stack = true;            // units merge into one inventory entry; false: one entry per unit
  bool UniqueItem = false;      // at most as many of its equipment type as the character has slots
  bool HideOnUse = true;        // not listed among the bag entries while equipped
  TemplateRef ItemFPS;          // first-person view template (held in the hands); unset: cannot be held
  TemplateRef ItemEquip;        // third-person equipment template; unset: cannot be equipped
  int Quantity = 1;             // units carried by a world copy
  int NumTag = -1;              // per-copy tag (a firearm's loaded rounds); -1 = none
  std::string SoundPickup;      // clip played when picked up
  std::string ItemID;           // set by the item database
  int ItemIndex = 0;            // set by the item database
  bool SavePreviousUse = true;  // remembered as the item to return to after a consumable

  static void Reflect(TypeBuilder<ItemData>& t);

  // The first-person and third-person templates' components (their prototypes), or null.
  FPSItemEquipment* FPSTemplate() const;
  ItemEquipment* EquipTemplate() const;
};

}  // namespace vk
