/*
 * Registers the crafting classes; a new one needs its own call here.
 */
#include "crafting/RegisterCraftingTypes.h"

#include "crafting/ItemCrafterManager.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterCraftingTypes() {
  RegisterType<ItemCrafterManager>();
}

}  // namespace vk
