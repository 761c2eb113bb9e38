/*
 * Makes PlayerSave known to the type registry through one RegisterType call.
 */
#include "save/RegisterSaveTypes.h"

#include "save/PlayerSave.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterSaveTypes() {
  RegisterType<PlayerSave>();
}

}  // namespace vk
