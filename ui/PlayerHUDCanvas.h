#pragma once
// The in-match HUD root: a panel manager whose pages are the in-game screens ("Lose", "Win",
// "Inventory", ...). It registers itself in the service registry when it is created (the HUD may
// come after the registry fill) and starts with its first page closed. Its bars, texts and the
// minimap arrive with the HUD screens.
#include "core/Vornik.h"
#include "ui/PanelsManager.h"

namespace vk {

class PlayerHUDCanvas : public PanelsManager {
  VK_COMPONENT(PlayerHUDCanvas, PanelsManager)
 public:
  void OnCreate() override;
};

}  // namespace vk
