#pragma once
// A hit box: on a collider of a damageable body (a body may carry several). It turns "OnHit" into
// damage on the body's DamageManager, scaled by its own multiplier and by the armour hanging on the
// sticker that guards it, flashes the attacker's crosshair on the attacker's machine and shows
// a hit effect. Damage changes hit points on the host only (the damage rule decides that).
#include <cstdint>

#include "characters/DamagePackage.h"
#include "platform/core/TemplateRef.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class DamageManager;
class ItemSticker;

class HitMark : public Behaviour {
  VK_COMPONENT(HitMark, Behaviour)
 public:
  Ref<DamageManager> DamageManage;  // found at start: the DamageManager of the root object
  Ref<ItemSticker> Armor;           // the body sticker whose equipped model protects this box
  TemplateRef HitFX;                // hit effect, turned to face along the hit normal
  float DamageMult = 1;
  int HitboxPhysicLayer = 8;  // the layer this object is put on when created

  static void Reflect(TypeBuilder<HitMark>& t);

  void OnCreate() override;
  void OnStart() override;

  void OnHit(const DamagePackage& pack);
  void OnHitTest(const DamagePackage& pack);
  // The effect step alone: a copy of HitFX at position facing along normal, gone after 3 s.
  void ParticleFX(Vector3 position, Vector3 normal);

  // The damage this box hands on for a hit: factor x DamageMult x damage, truncated toward zero and
  // held within 0..255 (a large multiplier cannot wrap into a small hit, nor armour above 1 into a
  // heal); factor is 1 - the guarding model's Armor, or 1 without one.
  uint8_t DamageFor(uint8_t damage) const;

  static constexpr float kEffectLife = 3.0f;

 private:
  void FlashAttackersCrosshair(int attackerId);
};

}  // namespace vk
