/*
 * Looks up an interface skin by index, tolerating indexes outside the list.
 */
#include "core/StyleManager.h"

namespace vk {

const GuiSkin* StyleManager::GetSkin(int i) const {
  if (i < 0) i = 0;
  return i < static_cast<int>(Skins.size()) ? &Skins[static_cast<size_t>(i)] : nullptr;
}

}  // namespace vk
