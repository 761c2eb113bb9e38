#pragma once

namespace vk {

// Registers the crafting/ folder's classes (the crafting manager): each by one call that covers reflection and,
// for networked classes, the network class table. Called by RegisterAllTypes.
void RegisterCraftingTypes();

}  // namespace vk
