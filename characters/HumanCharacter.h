#pragma once
// A human character (players and AI shooters): drives its animator from the body state, the move
// speed and attacks, and switches its movement off while dead. (Pills, the death hooks and item
// drops come with their subsystems; docs/architecture.md lists what waits.)
#include "characters/CharacterMessages.h"
#include "characters/CharacterSystem.h"

namespace vk {

class HumanCharacter : public CharacterSystem {
  VK_COMPONENT(HumanCharacter, CharacterSystem)
 public:
  uint8_t Pill = 0;
  uint8_t PillMax = 100;
  uint8_t RegetRate = 1;

  static void Reflect(TypeBuilder<HumanCharacter>& t) {
    t.Field("Pill", &HumanCharacter::Pill)
        .Field("PillMax", &HumanCharacter::PillMax)
        .Field("RegetRate", &HumanCharacter::RegetRate)
        .Method(CharacterMessages::OnEquipChanged, &HumanCharacter::OnEquipChanged);
  }
  // Pill shares dirty bit 0x10 with UserName: this level's first variable, DamageManager's fifth.
  static void ReflectNet(NetBuilder<HumanCharacter>& n) { n.Var("Pill", &HumanCharacter::Pill); }

  // Dead (false) or alive again (true): the motor and the capsule go off or on, the motor's input is
  // cleared either way; then everything DamageManager::SetEnable does (children, renderers). The
  // first-person controller and player view, the network transform and the vehicle seat join this
  // when their components exist.
  void SetEnable(bool enable) override;
  void OnStart() override;
  void FrameUpdate() override;
  void PlayMoveAnimation(float magnitude) override;
  void PlayAttackAnimation(bool attacking, int attacktype) override;
  void OnEquipChanged(int type);
};

}  // namespace vk
