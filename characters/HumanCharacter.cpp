/*
 * Passes a human character's state to its animator: the body state each frame, the move speed when
 * TransformReplication calls PlayMoveAnimation, and the attack type at start, on attacks and on
 * equipment changes. DamageManager's SetHP hook reaches SetEnable on death and revival, which also
 * switches the motor and capsule.
 */
#include "characters/HumanCharacter.h"

#include "characters/CharacterMotor.h"
#include "platform/anim/Animator.h"
#include "platform/physics/CharacterController.h"

namespace vk {

void HumanCharacter::SetEnable(bool enable) {
  if (CharacterMotor* motor = Motor.Get()) {
    motor->SetEnabled(enable);
    motor->Reset();  // no walk or jump left over from before the death
  }
  if (CharacterController* capsule = controller.Get()) capsule->SetEnabled(enable);
  DamageManager::SetEnable(enable);
}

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
  // The trigger fires only for an actual attack, while the type below is written either way, so a
  // call with attacking false just changes Shoot_Type.
  if (attacking) a->SetTrigger("Shoot");
  a->SetInteger("Shoot_Type", attacktype);
}

void HumanCharacter::OnEquipChanged(int type) {
  if (Animator* a = animator.Get()) a->SetInteger("Shoot_Type", type);
}

}  // namespace vk
