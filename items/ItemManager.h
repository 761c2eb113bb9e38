#pragma once
// The scene manager for the item database (grows with the items subsystem).
// Registered in the service registry; its operations arrive with its subsystem.
#include "platform/core/TypeBuilder.h"

namespace vk {

class ItemManager : public Behaviour {
  VK_COMPONENT(ItemManager, Behaviour)
};

}  // namespace vk
