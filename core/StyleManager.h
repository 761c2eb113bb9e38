#pragma once
// The skins of the immediate-mode interface.
#include <vector>

#include "platform/core/TypeBuilder.h"
#include "platform/ui/GuiSkin.h"

namespace vk {

class StyleManager : public Behaviour {
  VK_COMPONENT(StyleManager, Behaviour)
 public:
  std::vector<GuiSkin> Skins;
  static void Reflect(TypeBuilder<StyleManager>& t) { t.Field("Skins", &StyleManager::Skins); }
  // A negative index reads as 0; past the end gives null.
  const GuiSkin* GetSkin(int i) const;
};

}  // namespace vk
