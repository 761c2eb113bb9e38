#pragma once
// Plain records naming an item kind with a count: a starter-kit line (ItemDataPackage) and one
// ingredient of a recipe (ItemNeeded). The kind is the item's template.
#include "platform/core/TemplateRef.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

struct ItemDataPackage {
  VK_RECORD(ItemDataPackage)
  TemplateRef item;  // template carrying ItemData
  int Num = 1;
  static void Reflect(TypeBuilder<ItemDataPackage>& t) {
    t.Field("item", &ItemDataPackage::item).Field("Num", &ItemDataPackage::Num);
  }
};

struct ItemNeeded {
  VK_RECORD(ItemNeeded)
  TemplateRef Item;
  int Num = 0;
  static void Reflect(TypeBuilder<ItemNeeded>& t) { t.Field("Item", &ItemNeeded::Item).Field("Num", &ItemNeeded::Num); }
};

}  // namespace vk
