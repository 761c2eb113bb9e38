#pragma once
// A first-person usable (food, drink, medicine): the primary trigger uses it. Using consumes one
// unit of ItemUsed, creates the effect object Item under the character (the effect does the
// feeding or healing) and hands the previous item back to the hands. A usable with InfinityAmmo
// set has no effect.
#include <string>

#include "combat/FPSItemEquipment.h"
#include "platform/core/TemplateRef.h"

namespace vk {

class FPSItemUsing : public FPSItemEquipment {
  VK_COMPONENT(FPSItemUsing, FPSItemEquipment)
 public:
  bool HoldFire = false;
  TemplateRef Item;  // effect object created on use
  float FireRate = 0.1f;
  int UsingType = 0;
  TemplateRef ItemUsed;  // the item consumed per use
  bool AutoUse = false;  // use once as soon as it is held
  bool InfinityAmmo = false;
  bool OnAnimationEvent = false;
  std::string SoundUse;
  Ref<CharacterSystem> character;
  Ref<FPSController> fpsController;
  float timeTemp = 0;
  Ref<AudioSource> audioSource;
  Ref<Animator> animator;

  static void Reflect(TypeBuilder<FPSItemUsing>& t);
  void OnStart() override;
  void Trigger() override;
  void OnAction() override;
  void Use();
};

}  // namespace vk
