#include "ui/RegisterUITypes.h"

#include "ui/PlayerHUDCanvas.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterUITypes() {
  RegisterType<PlayerHUDCanvas>();
}

}  // namespace vk
