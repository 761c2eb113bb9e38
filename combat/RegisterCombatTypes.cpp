#include "combat/RegisterCombatTypes.h"

#include "combat/FPSRayActive.h"
#include "combat/FPSWeaponEquipment.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterCombatTypes() {
  RegisterType<FPSRayActive>();
  RegisterType<FPSWeaponEquipment>();
}

}  // namespace vk
