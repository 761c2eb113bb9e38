/*
 * Registers the UI component classes one by one, with PanelsManager ahead of PlayerHUDCanvas,
 * which derives from it.
 */
#include "ui/RegisterUITypes.h"

#include "platform/net/RegisterType.h"
#include "ui/PadNavigator.h"
#include "ui/PanelInstance.h"
#include "ui/PanelsManager.h"
#include "ui/PlayerHUDCanvas.h"

namespace vk {

void RegisterUITypes() {
  RegisterType<PadNavigator>();
  RegisterType<PanelInstance>();
  RegisterType<PanelsManager>();
  RegisterType<PlayerHUDCanvas>();
}

}  // namespace vk
