#pragma once
// The scene manager for the recipe list (grows with the crafting subsystem).
// Registered in the service registry; its operations arrive with its subsystem.
#include "platform/core/TypeBuilder.h"

namespace vk {

class ItemCrafterManager : public Behaviour {
  VK_COMPONENT(ItemCrafterManager, Behaviour)
};

}  // namespace vk
