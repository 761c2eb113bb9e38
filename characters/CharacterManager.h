#pragma once
// The scene manager for the character presets and the local character creation and selection (grows with the saved-data subsystem).
// Registered in the service registry; its operations arrive with its subsystem.
#include "platform/core/TypeBuilder.h"

namespace vk {

class CharacterManager : public Behaviour {
  VK_COMPONENT(CharacterManager, Behaviour)
};

}  // namespace vk
