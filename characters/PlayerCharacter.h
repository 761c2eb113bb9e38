#pragma once
// The player character class: upper and lower body animation states and the replicated camera
// rotation. It keeps its object when it dies (players respawn).
#include "characters/CharacterSystem.h"

namespace vk {

class PlayerCharacter : public CharacterSystem {
  VK_COMPONENT(PlayerCharacter, CharacterSystem)
 public:
  bool ToggleFlashlight = false;
  Quaternion CameraRotation;

  static void Reflect(TypeBuilder<PlayerCharacter>& t) {
    t.Field("ToggleFlashlight", &PlayerCharacter::ToggleFlashlight);
  }
  // CameraRotation shares dirty bit 0x10 with UserName and Pill.
  static void ReflectNet(NetBuilder<PlayerCharacter>& n) { n.Var("CameraRotation", &PlayerCharacter::CameraRotation); }

  void OnStart() override;
  void FrameUpdate() override;
  void PlayMoveAnimation(float magnitude) override;
  void PlayAttackAnimation(bool attacking, int attacktype) override;
};

}  // namespace vk
