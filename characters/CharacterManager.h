#pragma once
// The character catalogue of the scene. (Character creation, selection and saving arrive with the
// saved-data subsystem.)
#include <vector>

#include "characters/CharacterPreset.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class CharacterManager : public Behaviour {
  VK_COMPONENT(CharacterManager, Behaviour)
 public:
  std::vector<CharacterPreset> CharacterPresets;
  // The preset the local player chose (what a player's connector asks the host to make).
  int CharacterIndex = 0;
  static void Reflect(TypeBuilder<CharacterManager>& t) {
    t.Field("CharacterPresets", &CharacterManager::CharacterPresets)
        .Field("CharacterIndex", &CharacterManager::CharacterIndex);
  }
};

}  // namespace vk
