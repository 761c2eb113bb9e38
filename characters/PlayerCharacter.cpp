/*
 * Drives separate upper and lower body states in the player's animator; without an animator,
 * FrameUpdate skips CharacterUpdate too.
 */
#include "characters/PlayerCharacter.h"

#include "platform/anim/Animator.h"

namespace vk {

namespace {
constexpr float kWalkAnimationThreshold = 0.4f;
}

void PlayerCharacter::OnStart() {
  DamageManager::OnStart();
  // Overrides whatever content set: with true, RpcODead would destroy the object five seconds
  // after death, leaving nothing to respawn.
  DestroyOnDead = false;
  if (Animator* a = animator.Get()) a->SetInteger("Shoot_Type", AttackType);
}

void PlayerCharacter::FrameUpdate() {
  Animator* a = animator.Get();
  if (!a) return;
  a->SetInteger("UpperState", 1);
  CharacterUpdate();
}

void PlayerCharacter::PlayMoveAnimation(float magnitude) {
  // Strictly above the threshold: 0.4 gives state 0, 0.5 gives 1.
  if (Animator* a = animator.Get()) a->SetInteger("LowerState", magnitude > kWalkAnimationThreshold ? 1 : 0);
}

void PlayerCharacter::PlayAttackAnimation(bool attacking, int attacktype) {
  Animator* a = animator.Get();
  if (!a) return;
  if (attacking) a->SetTrigger("Shoot");
  a->SetInteger("Shoot_Type", attacktype);
}

}  // namespace vk
