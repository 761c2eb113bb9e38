#pragma once
// The scene manager for saving and loading of player and character records (grows with the saved-data subsystem).
// Registered in the service registry; its operations arrive with its subsystem.
#include "platform/core/TypeBuilder.h"

namespace vk {

class PlayerSave : public Behaviour {
  VK_COMPONENT(PlayerSave, Behaviour)
};

}  // namespace vk
