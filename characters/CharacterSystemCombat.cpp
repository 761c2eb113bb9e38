// Attack animations, shots and melee overlaps: the commands a client sends, what the host lets
// through, and the hit handling every peer runs.
#include "characters/CharacterSystem.h"

#include <algorithm>
#include <cmath>

#include "combat/FPSRayActive.h"
#include "combat/FPSWeaponEquipment.h"
#include "core/Vornik.h"
#include "items/CharacterInventory.h"
#include "items/ItemManager.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkConnection.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Transform.h"

namespace vk {

void CharacterSystem::AttackAnimation(int attacktype) {
  AttackType = attacktype;
  SendCommand(&CharacterSystem::CmdAttackAnimation, static_cast<uint8_t>(attacktype));
}

void CharacterSystem::AttackAnimation() {
  SendCommand(&CharacterSystem::CmdAttackAnimation, static_cast<uint8_t>(AttackType));
}

void CharacterSystem::AttackTo(Vector3 direction, uint8_t attacktype) {
  SendCommand(&CharacterSystem::CmdattackTo, direction, attacktype);
}

void CharacterSystem::CmdAttackAnimation(uint8_t attacktype) {
  SendRpc(&CharacterSystem::RpcAttackAnimation, attacktype);
}

void CharacterSystem::RpcAttackAnimation(uint8_t attacktype) { PlayAttackAnimation(true, attacktype); }

void CharacterSystem::CmdattackTo(Vector3 direction, uint8_t attacktype) { PlayAttackAnimation(true, attacktype); }

void CharacterSystem::DoDamage(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                               uint8_t damage, float distance, uint8_t penetrate, int id, uint8_t team) {
  SendCommand(&CharacterSystem::CmddoDamage, origin, direction, num, spread, seed, damage, distance, penetrate, id,
              team);
}

void CharacterSystem::DoDamage() {
  DoDamage(GetTransform().Position() + DamageOffset, GetTransform().Forward(), 1, 0, 1, Damage, DamageLength,
           Penetrate, NetID, Team);
}

void CharacterSystem::CmddoDamage(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                                  uint8_t damage, float distance, uint8_t penetrate, int id, uint8_t team) {
  // The attacker is this character, whatever the command named, and it hits no harder, further or
  // through more than its own attack allows.
  id = NetID;
  team = Team;
  damage = std::min(damage, Damage);
  distance = std::isfinite(distance) ? std::clamp(distance, 0.0f, DamageLength) : 0.0f;
  penetrate = std::min(penetrate, Penetrate);
  // Pellets and spread are the held weapon's (one straight pellet with nothing in hand), so a melee
  // or single-shot command cannot deal its damage many times over. The seed stays the sender's: it
  // only chooses pellet directions.
  const FPSWeaponEquipment* held = HeldWeapon();
  num = held ? std::max<uint8_t>(held->BulletNum, 1) : 1;  // a gun that fires hits: 0 pellets count as 1
  spread = held ? held->Spread : 0;
  SendRpc(&CharacterSystem::RpcdoDamage, origin, direction, num, spread, seed, damage, distance, penetrate, id, team);
}

void CharacterSystem::RpcdoDamage(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                                  uint8_t damage, float distance, uint8_t penetrate, int id, uint8_t team) {
  doDamage(origin, direction, num, spread, seed, damage, distance, penetrate, id, team);
}

void CharacterSystem::doDamage(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                               uint8_t damage, float distance, uint8_t penetrate, int id, uint8_t team) {
  if (FPSRayActive* ray = rayActive.Get())
    if (ray->ShootRay(origin, direction, num, spread, seed, damage, distance, penetrate, id, team)) PlayDamageSound();
  if (CharacterInventory* inv = inventory.Get(); inv && !IsMine) inv->EquipmentOnAction(direction, num, spread, seed);
}

void CharacterSystem::DoDamageByItemIndex(Vector3 origin, Vector3 direction, int itemid, uint8_t seed) {
  SendCommand(&CharacterSystem::CmddoDamagebyItemIndex, origin, direction, itemid, seed);
}

void CharacterSystem::CmddoDamagebyItemIndex(Vector3 origin, Vector3 direction, int itemid, uint8_t seed) {
  SendRpc(&CharacterSystem::RpcdoDamagebyItemIndex, origin, direction, itemid, seed);
}

const FPSWeaponEquipment* CharacterSystem::HeldWeapon() const {
  const CharacterInventory* inv = inventory.Get();
  ItemManager* items = Vornik::Of(*this).itemManager.Get();
  return dynamic_cast<const FPSWeaponEquipment*>(inv && items ? items->GetFPSitem(inv->HeldItemIndex()) : nullptr);
}

void CharacterSystem::RpcdoDamagebyItemIndex(Vector3 origin, Vector3 direction, int itemid, uint8_t seed) {
  // Every peer recomputes the shot from the weapon's own values; an unknown index ends it quietly.
  ItemManager* items = Vornik::Of(*this).itemManager.Get();
  auto* gun = dynamic_cast<FPSWeaponEquipment*>(items ? items->GetFPSitem(itemid) : nullptr);
  if (!gun) return;
  // A template with 0 pellets fires one, as its first-person shot does.
  const uint8_t pellets = std::max<uint8_t>(gun->BulletNum, 1);
  doDamage(origin, direction, pellets, gun->Spread, seed, gun->Damage, gun->Distance, gun->MaxPenetrate, NetID, Team);
}

void CharacterSystem::DoOverlapDamage(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot,
                                      int id, uint8_t team) {
  if (FPSRayActive* ray = rayActive.Get())
    if (ray->OverlapTest(origin, direction, damage, distance, dot, id, team)) PlayDamageSound();
  SendCommand(&CharacterSystem::CmddoOverlapDamage, origin, direction, damage, distance, dot, id, team);
}

void CharacterSystem::CmddoOverlapDamage(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot,
                                         int id, uint8_t team) {
  // Only characters the host itself simulates (animals) attack by overlap; from a remote client the
  // command is dropped.
  if (NetworkConnection* owner = ConnectionToClient(); owner && !owner->IsLocal()) {
    Log::Warning("CmddoOverlapDamage from a client was refused (connection {})", owner->Id());
    return;
  }
  id = NetID;
  team = Team;
  damage = std::min(damage, Damage);
  distance = std::isfinite(distance) ? std::clamp(distance, 0.0f, DamageLength) : 0.0f;
  dot = std::isfinite(dot) ? std::clamp(dot, -1.0f, 1.0f) : 1.0f;
  SendRpc(&CharacterSystem::RpcdoOverlapDamage, origin, direction, damage, distance, dot, id, team);
}

void CharacterSystem::RpcdoOverlapDamage(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot,
                                         int id, uint8_t team) {
  doOverlapDamage(origin, direction, damage, distance, dot, id, team);
}

void CharacterSystem::doOverlapDamage(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot,
                                      int id, uint8_t team) {
  if (FPSRayActive* ray = rayActive.Get())
    if (ray->Overlap(origin, direction, damage, distance, dot, id, team)) PlayDamageSound();
  if (CharacterInventory* inv = inventory.Get(); inv && !IsMine) inv->EquipmentOnAction(direction, 1, 0, 0);
}

}  // namespace vk
