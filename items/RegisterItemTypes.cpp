/*
 * Passes each item class to RegisterType in turn, so a networked or reflected class added here
 * needs its own line.
 */
#include "items/RegisterItemTypes.h"

#include "items/CharacterInventory.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "items/ItemSticker.h"
#include "items/ObjectPlacing.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterItemTypes() {
  RegisterType<ItemData>();
  RegisterType<ItemManager>();
  RegisterType<ItemSticker>();
  RegisterType<CharacterInventory>();
  RegisterType<ObjectPlacing>();
}

}  // namespace vk
