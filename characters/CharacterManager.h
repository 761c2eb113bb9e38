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
  static void Reflect(TypeBuilder<CharacterManager>& t) {
    t.Field("CharacterPresets", &CharacterManager::CharacterPresets);
  }
};

}  // namespace vk
