#pragma once
// Base of every first-person item template (what is shown in the hands). The item database writes
// the item's id and index into it when it numbers its list. (Triggering, using and placing come
// with the equipment subsystem.)
#include <string>

#include "platform/core/TypeBuilder.h"

namespace vk {

class FPSItemEquipment : public Behaviour {
  VK_COMPONENT(FPSItemEquipment, Behaviour)
 public:
  std::string ItemID;  // set by the item database: the item's id
  int ItemIndex = 0;   // set by the item database: the item's index
  static void Reflect(TypeBuilder<FPSItemEquipment>& t) {
    t.Field("ItemID", &FPSItemEquipment::ItemID).Field("ItemIndex", &FPSItemEquipment::ItemIndex);
  }
};

}  // namespace vk
