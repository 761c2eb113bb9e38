#pragma once
// A catalogue entry from which a character is made.
#include <string>

#include "platform/core/TemplateRef.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

struct CharacterPreset {
  VK_RECORD(CharacterPreset)
  TemplateRef CharacterPrefab;  // a template whose root carries a CharacterSystem
  std::string Icon;             // picture asset id
  std::string Name;
  std::string Description;
  static void Reflect(TypeBuilder<CharacterPreset>& t) {
    t.Field("CharacterPrefab", &CharacterPreset::CharacterPrefab)
        .Field("Icon", &CharacterPreset::Icon)
        .Field("Name", &CharacterPreset::Name)
        .Field("Description", &CharacterPreset::Description);
  }
};

}  // namespace vk
