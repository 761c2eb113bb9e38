#pragma once
// The character's inventory. This first form plays the third-person equipment action for shots
// seen on other players' characters and names the item in the hands; items, stickers and encodings
// come with the inventory.
#include <cstdint>

#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class CharacterInventory : public Behaviour {
  VK_COMPONENT(CharacterInventory, Behaviour)
 public:
  // Item index (in the item database) of the item in the character's hands; -1 for nothing. The
  // host takes a shot's pellet count and spread from that item's template.
  int heldItemIndex = -1;
  // The first-person object currently shown in the hands (its trigger operations are called by
  // name: "Trigger", "OnTriggerRelease", "Trigger2", "OnTrigger2Release", "Reload").
  Ref<Component> FPSEquipment;
  int actionsPlayed = 0;  // how many equipment actions were played (shown by the equipment later)
  Vector3 lastActionDirection;
  uint8_t lastActionNum = 0;
  uint8_t lastActionSpread = 0;
  static void Reflect(TypeBuilder<CharacterInventory>& t) { t.Field("heldItemIndex", &CharacterInventory::heldItemIndex); }
  void EquipmentOnAction(Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed) {
    ++actionsPlayed;
    lastActionDirection = direction;
    lastActionNum = num;
    lastActionSpread = spread;
  }
};

}  // namespace vk
