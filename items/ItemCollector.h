#pragma once
// One inventory entry: a stack of a stackable kind, or one unit of an unstackable kind. Entries are
// shared (the inventory screens and stickers hold them): an entry keeps its identity while it moves
// in the list, and a screen's reference to a removed entry stays valid.
#include <memory>

#include "platform/core/Ref.h"

namespace vk {

class ItemData;

struct ItemCollector {
  Ref<ItemData> Item;      // the item template (never a world copy)
  int Num = 0;             // units; an entry below 1 is removed
  int NumTag = -1;         // a firearm's loaded rounds; -1 = none
  bool Active = false;     // set by the text parsers
  int Shortcut = -1;       // quick-use slot; -1 = none
  int EquipIndex = -1;     // sticker the entry hangs on; -1 = not equipped
  int EquipMod = -1;       // not used
  bool InUse = false;      // the item in the hands (at most one entry)
  int InventoryIndex = 0;  // position in the list, renumbered every frame
  int ItemIndex = 0;       // item index of Item; -1 = unknown

  // Empties a display record: no item, every index -1.
  void Clear() {
    Item.Reset();
    InUse = false;
    NumTag = Shortcut = EquipIndex = InventoryIndex = ItemIndex = -1;
  }
};

using ItemCollectorPtr = std::shared_ptr<ItemCollector>;

}  // namespace vk
