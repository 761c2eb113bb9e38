/*
 * Lists the combat components and hands each class to RegisterType in a single pass, with nothing
 * kept here between calls.
 */
#include "combat/RegisterCombatTypes.h"

#include "combat/BoundFX.h"
#include "combat/Crosshair.h"
#include "combat/EffectLifetime.h"
#include "combat/Explosion.h"
#include "combat/FPSItemEquipment.h"
#include "combat/FPSItemPlacing.h"
#include "combat/FPSItemThrow.h"
#include "combat/FPSItemUsing.h"
#include "combat/FPSRayActive.h"
#include "combat/FPSWeaponEquipment.h"
#include "combat/HitMark.h"
#include "combat/ItemEquipment.h"
#include "combat/ItemWeaponEquipment.h"
#include "combat/Projectile.h"
#include "combat/ProjectileMove.h"
#include "combat/StickerEffect.h"
#include "combat/WeaponEffect.h"
#include "platform/net/RegisterType.h"

namespace vk {

// A new component class needs two edits here, its header above and its own call below, because the
// template is instantiated with the class itself.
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
  RegisterType<HitMark>();
  RegisterType<Crosshair>();
  RegisterType<Projectile>();
  RegisterType<ProjectileMove>();
  RegisterType<Explosion>();
  RegisterType<BoundFX>();
  // The base class StickerEffect goes in ahead of WeaponEffect, which derives from it.
  RegisterType<StickerEffect>();
  RegisterType<WeaponEffect>();
}

}  // namespace vk
