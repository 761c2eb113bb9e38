#include "items/ItemManager.h"

#include "platform/core/World.h"

namespace vk {

SceneObject* ItemManager::GetFPSitem(int index) const {
  if (index < 0 || index >= static_cast<int>(FPSItems.size()) || !FPSItems[static_cast<size_t>(index)].IsSet())
    return nullptr;
  return GetWorld().Content().Prototype(FPSItems[static_cast<size_t>(index)].id);
}

}  // namespace vk
