#include "characters/HumanCharacter.h"

#include "platform/anim/Animator.h"

namespace vk {

void HumanCharacter::OnStart() {
  DamageManager::OnStart();
  if (Animator* a = animator.Get()) a->SetInteger("Shoot_Type", AttackType);
}

void HumanCharacter::FrameUpdate() {
  Animator* a = animator.Get();
  if (!a) return;  // nothing at all in a frame without an animator
  a->SetInteger("BodyState", MovementIndex);
  CharacterUpdate();
}

void HumanCharacter::PlayMoveAnimation(float magnitude) {
  if (Animator* a = animator.Get()) a->SetFloat("Velocity", magnitude);
}

void HumanCharacter::PlayAttackAnimation(bool attacking, int attacktype) {
  Animator* a = animator.Get();
  if (!a) return;
  if (attacking) a->SetTrigger("Shoot");
  a->SetInteger("Shoot_Type", attacktype);
}

void HumanCharacter::OnEquipChanged(int type) {
  if (Animator* a = animator.Get()) a->SetInteger("Shoot_Type", type);
}

}  // namespace vk
