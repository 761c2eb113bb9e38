#include "items/RegisterItemTypes.h"

#include "items/CharacterInventory.h"
#include "items/ItemManager.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterItemTypes() {
  RegisterType<ItemManager>();
  RegisterType<CharacterInventory>();
}

}  // namespace vk
