#pragma once
// The in-match HUD root. It registers itself in the service registry when it is created (the HUD
// may come after the registry fill). Its pages and bars arrive with the interface subsystem.
#include "core/Vornik.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class PlayerHUDCanvas : public Behaviour {
  VK_COMPONENT(PlayerHUDCanvas, Behaviour)
 public:
  void OnCreate() override { Vornik::Of(*this).Hud = this; }
};

}  // namespace vk
