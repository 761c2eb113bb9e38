#pragma once
// The item database. This first form holds the first-person item templates by index, which is what
// shots look up; item data, ids and names come with the items subsystem.
#include <vector>

#include "platform/core/TemplateRef.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class ItemManager : public Behaviour {
  VK_COMPONENT(ItemManager, Behaviour)
 public:
  std::vector<TemplateRef> FPSItems;
  static void Reflect(TypeBuilder<ItemManager>& t) { t.Field("FPSItems", &ItemManager::FPSItems); }
  // The first-person template of the item at `index`, or null when there is none (any index is safe).
  SceneObject* GetFPSitem(int index) const;
};

}  // namespace vk
