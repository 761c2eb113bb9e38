/*
 * Turns hit messages into damage, a crosshair flash and a particle effect. OnHit scales the
 * package's damage through DamageFor and passes it to the body's DamageManager, while OnHitTest
 * takes the same path without the damage. Both need a DamageManager for the flash, but show the
 * effect without one.
 */
#include "combat/HitMark.h"

#include <cmath>

#include "characters/CharacterSystem.h"
#include "characters/DamageManager.h"
#include "combat/Crosshair.h"
#include "combat/HitMessages.h"
#include "combat/ItemEquipment.h"
#include "core/GameManager.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "items/CharacterInventory.h"
#include "items/ItemSticker.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"

namespace vk {

void HitMark::Reflect(TypeBuilder<HitMark>& t) {
  t.Field("DamageManage", &HitMark::DamageManage)
      .Field("Armor", &HitMark::Armor)
      .Field("HitFX", &HitMark::HitFX)
      .Field("DamageMult", &HitMark::DamageMult)
      .Field("HitboxPhysicLayer", &HitMark::HitboxPhysicLayer)
      .Method(HitMessages::OnHit, &HitMark::OnHit)
      .Method(HitMessages::OnHitTest, &HitMark::OnHitTest);
}

void HitMark::OnCreate() { Owner().SetLayer(HitboxPhysicLayer); }

// A DamageManager assigned beforehand is kept; the root is searched only when none is set.
void HitMark::OnStart() {
  if (!DamageManage.Get()) DamageManage = Owner().Root().GetComponent<DamageManager>();
}

// With Armor 0.25, DamageMult 2 and damage 50 the result is 0.75 x 2 x 50 = 75. DamageMult 4 on
// damage 100 without armour gives 400, held at 255. The limits come before the cast because
// converting an out-of-range double to uint8_t is undefined.
uint8_t HitMark::DamageFor(uint8_t damage) const {
  double factor = 1.0;
  if (const ItemSticker* sticker = Armor.Get())
    if (const ItemEquipment* model = sticker->GetEquipped()) factor = 1.0 - static_cast<double>(model->Armor);
  const double scaled = std::trunc(factor * static_cast<double>(DamageMult) * static_cast<double>(damage));
  if (!(scaled > 0)) return 0;  // negative, or not a number
  return scaled >= 255.0 ? uint8_t{255} : static_cast<uint8_t>(scaled);
}

void HitMark::OnHit(const DamagePackage& pack) {
  if (DamageManager* body = DamageManage.Get()) {
    body->ApplyDamage(DamageFor(pack.Damage), pack.Direction, pack.ID, pack.Team);
    FlashAttackersCrosshair(pack.ID);
  }
  ParticleFX(pack.Position, pack.Normal);
}

void HitMark::OnHitTest(const DamagePackage& pack) {
  if (DamageManage.Get()) FlashAttackersCrosshair(pack.ID);
  ParticleFX(pack.Position, pack.Normal);
}

// Walks from the registry to the crosshair on the weapon in the local player's hands. Any link may
// be null, for instance with no playing character or nothing held, and then nothing flashes.
void HitMark::FlashAttackersCrosshair(int attackerId) {
  // Only on the attacker's own machine: its local player is the one who struck.
  Vornik& registry = Vornik::Of(*this);
  GameManager* game = registry.gameManager.Get();
  if (!game || game->PlayerNetID != attackerId) return;
  PlayerManager* players = registry.playerManager.Get();
  CharacterSystem* mine = players ? players->PlayingCharacter.Get() : nullptr;
  CharacterInventory* inventory = mine ? mine->inventory.Get() : nullptr;
  Component* held = inventory ? inventory->FPSEquipment.Get() : nullptr;
  if (Crosshair* crosshair = held ? held->Owner().GetComponent<Crosshair>() : nullptr) crosshair->Hit();
}

void HitMark::ParticleFX(Vector3 position, Vector3 normal) {
  if (!HitFX.IsSet()) return;
  // A normal shorter than about 0.000001 gives no direction to face, so the effect keeps the
  // identity rotation.
  const Quaternion facing = normal.SqrMagnitude() > 1e-12f ? Quaternion::LookRotation(normal) : Quaternion::Identity();
  if (SceneObject* fx = GetWorld().Instantiate(HitFX, position, facing)) GetWorld().Destroy(*fx, kEffectLife);
}

}  // namespace vk
