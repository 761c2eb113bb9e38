#pragma once
// A first-person throwable (grenade): the primary trigger throws hard (Force1), the secondary
// softly (Force2), along the view. The throw asks the host to spawn the item's thrown object
// (CmdRequestThrowObject) and consumes one unit of ItemUsed.
#include <string>

#include "combat/FPSItemEquipment.h"
#include "platform/core/TemplateRef.h"

namespace vk {

class FPSItemThrow : public FPSItemEquipment {
  VK_COMPONENT(FPSItemThrow, FPSItemEquipment)
 public:
  bool HoldFire = false;
  TemplateRef Item;  // the thrown object (networked, registered for spawning by the item database)
  float FireRate = 0.1f;
  int UsingType = 0;
  TemplateRef ItemUsed;  // the item consumed per throw
  bool InfinityAmmo = false;
  bool OnAnimationEvent = false;
  float Force1 = 15;  // impulse of the primary throw
  float Force2 = 5;   // impulse of the secondary throw
  std::string SoundThrow;
  Ref<CharacterSystem> character;
  Ref<FPSController> fpsController;
  float timeTemp = 0;
  Ref<AudioSource> audioSource;
  Ref<Animator> animator;
  int throwType = 0;  // 0 primary, 1 secondary throw pending

  static void Reflect(TypeBuilder<FPSItemThrow>& t);
  void OnStart() override;
  void Trigger() override;
  void Trigger2() override;
  void OnAction() override;
  void Use();

 private:
  // False when the throw used up this object.
  bool Throw(bool held, int type);
};

}  // namespace vk
