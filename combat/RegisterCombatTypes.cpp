#include "combat/RegisterCombatTypes.h"

#include "combat/FPSItemEquipment.h"
#include "combat/FPSRayActive.h"
#include "combat/FPSWeaponEquipment.h"
#include "combat/ItemEquipment.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterCombatTypes() {
  RegisterType<FPSRayActive>();
  RegisterType<FPSItemEquipment>();
  RegisterType<FPSWeaponEquipment>();
  RegisterType<ItemEquipment>();
}

}  // namespace vk
