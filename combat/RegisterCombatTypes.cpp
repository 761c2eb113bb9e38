#include "combat/RegisterCombatTypes.h"

#include "combat/EffectLifetime.h"
#include "combat/FPSItemEquipment.h"
#include "combat/FPSItemPlacing.h"
#include "combat/FPSItemThrow.h"
#include "combat/FPSItemUsing.h"
#include "combat/FPSRayActive.h"
#include "combat/FPSWeaponEquipment.h"
#include "combat/ItemEquipment.h"
#include "combat/ItemWeaponEquipment.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterCombatTypes() {
  RegisterType<FPSRayActive>();
  RegisterType<FPSItemEquipment>();
  RegisterType<FPSWeaponEquipment>();
  RegisterType<ItemEquipment>();
  RegisterType<FPSItemThrow>();
  RegisterType<FPSItemUsing>();
  RegisterType<FPSItemPlacing>();
  RegisterType<ItemWeaponEquipment>();
  RegisterType<ItemToggleEquipment>();
  RegisterType<EffectLifetime>();
}

}  // namespace vk
