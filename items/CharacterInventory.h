#pragma once
// The character's inventory. This first form only plays the third-person equipment action for
// shots seen on other players' characters; items, stickers and encodings come with the inventory.
#include <cstdint>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class CharacterInventory : public Behaviour {
  VK_COMPONENT(CharacterInventory, Behaviour)
 public:
  // The first-person object currently shown in the hands (its trigger operations are called by
  // name: "Trigger", "OnTriggerRelease", "Trigger2", "OnTrigger2Release", "Reload").
  Ref<Component> FPSEquipment;
  int actionsPlayed = 0;  // how many equipment actions were played (shown by the equipment later)
  Vector3 lastActionDirection;
  void EquipmentOnAction(Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed) {
    ++actionsPlayed;
    lastActionDirection = direction;
  }
};

}  // namespace vk
