// Attack animations, shots and melee overlaps: the commands a client sends, what the host lets
// through, and the hit handling every peer runs.
#include "characters/CharacterSystem.h"

#include <algorithm>
#include <cmath>

#include "characters/CharacterHeldItem.h"
#include "characters/DamageBase.h"
#include "combat/FPSItemThrow.h"
#include "combat/FPSRayActive.h"
#include "combat/FPSWeaponEquipment.h"
#include "core/Vornik.h"
#include "items/CharacterInventory.h"
#include "items/ItemData.h"
#include "items/ItemManager.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkSystem.h"
#include "platform/physics/Rigidbody.h"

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
  num = held ? held->Pellets() : 1;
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
  // The host learns of a new item in the hands, or of a reload, before the shot that uses it.
  if (CharacterHeldItem* h = heldItem.Get()) h->Publish();
  SendCommand(&CharacterSystem::CmddoDamagebyItemIndex, origin, direction, itemid, seed);
}

void CharacterSystem::CmddoDamagebyItemIndex(Vector3 origin, Vector3 direction, int itemid, uint8_t seed) {
  // A shot passes only with the weapon in the hands, at its fire rate and with rounds loaded.
  if (CharacterHeldItem* h = heldItem.Get(); h && !h->AcceptShot(itemid)) return;
  SendRpc(&CharacterSystem::RpcdoDamagebyItemIndex, origin, direction, itemid, seed);
}

const FPSWeaponEquipment* CharacterSystem::HeldWeapon() const {
  const CharacterInventory* inv = inventory.Get();
  ItemManager* items = Vornik::Of(*this).itemManager.Get();
  return dynamic_cast<const FPSWeaponEquipment*>(inv && items ? items->GetFPSitem(inv->HeldItemIndex()) : nullptr);
}

const FPSWeaponEquipment* CharacterSystem::ShotWeapon(int itemid) const {
  if (const CharacterHeldItem* h = heldItem.Get()) return h->WeaponOf(itemid);
  ItemManager* items = Vornik::Of(*this).itemManager.Get();
  return dynamic_cast<const FPSWeaponEquipment*>(items ? items->GetFPSitem(itemid) : nullptr);
}

void CharacterSystem::RpcdoDamagebyItemIndex(Vector3 origin, Vector3 direction, int itemid, uint8_t seed) {
  // Every peer recomputes the shot from the weapon's own values (-1: the character's bare hands);
  // an unknown index ends it quietly.
  const FPSWeaponEquipment* gun = ShotWeapon(itemid);
  if (!gun) return;
  doDamage(origin, direction, gun->Pellets(), gun->Spread, seed, gun->Damage, gun->Distance, gun->MaxPenetrate, NetID,
           Team);
}

void CharacterSystem::CallCmdRequestThrowObject(Vector3 position, Quaternion rotation, const std::string& itemID,
                                                Vector3 force) {
  if (CharacterHeldItem* h = heldItem.Get()) h->Publish();
  SendCommand(&CharacterSystem::CmdRequestThrowObject, position, rotation, itemID, force);
}

void CharacterSystem::CmdRequestThrowObject(Vector3 position, Quaternion rotation, const std::string& itemID,
                                            Vector3 force) {
  ItemManager* items = Vornik::Of(*this).itemManager.Get();
  const ItemData* item = items ? items->GetItemDataByID(itemID) : nullptr;
  const auto* thrower = dynamic_cast<const FPSItemThrow*>(item ? item->FPSTemplate() : nullptr);
  if (!thrower || !thrower->Item.IsSet()) return;
  // Only what the character holds can be thrown.
  if (CharacterHeldItem* h = heldItem.Get(); h && h->HeldItem != item->ItemIndex) {
    NetworkConnection* from = ConnectionToClient();
    Log::Warning("Throw refused (connection {}, item {}): not the item in the hands", from ? from->Id() : -1,
                 item->ItemIndex);
    return;
  }
  // No throw harder than the item's strong throw.
  const float most = std::max(thrower->Force1, thrower->Force2);
  if (force.Magnitude() > most && most >= 0) force = force.Normalized() * most;
  SceneObject* copy = GetWorld().Instantiate(thrower->Item, position, rotation.Normalized());
  if (!copy) return;
  if (auto* owned = copy->GetComponent<DamageBase>()) {
    owned->SetSyncVar(&DamageBase::OwnerID, NetID);
    owned->SetSyncVar(&DamageBase::OwnerTeam, Team);
  }
  if (!NetworkSystem::Of(GetWorld()).Spawn(*copy)) {
    Log::Warning("CmdRequestThrowObject: \"{}\" could not be spawned", thrower->Item.id);
    GetWorld().Destroy(*copy);
    return;
  }
  if (auto* body = copy->GetComponent<Rigidbody>()) body->AddForce(force, ForceMode::Impulse);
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
