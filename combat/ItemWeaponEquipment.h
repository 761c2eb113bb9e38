#pragma once
// The third-person model of a gun. On other peers' copies of a shooting character it sounds the
// shot, shows the muzzle flash and, for single-pellet shots, a tracer per pellet that follows the
// same seeded pellets as the shot itself (PelletSpread). Multi-pellet shots show no tracers here.
#include <string>
#include <vector>

#include "combat/ItemEquipment.h"
#include "platform/core/TemplateRef.h"

namespace vk {

class CharacterSystem;
class AudioSource;

class ItemWeaponEquipment : public ItemEquipment {
  VK_COMPONENT(ItemWeaponEquipment, ItemEquipment)
 public:
  Ref<CharacterSystem> character;  // found at start on the object's root
  TemplateRef MuzzleFX;
  TemplateRef ProjectileFX;
  Ref<AudioSource> audioSource;
  std::string SoundFire;
  std::vector<std::string> DamageSound;  // handed to the character as its hit sounds
  std::vector<Vector3> lastTracers;      // directions of the tracers the last action showed

  static void Reflect(TypeBuilder<ItemWeaponEquipment>& t);
  void OnStart() override;
  void Action(Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed) override;
};

// The third-person model of a tool that switches an object (a torch): Action sounds and sets
// ItemToggle active exactly when IsActive is set.
class ItemToggleEquipment : public ItemEquipment {
  VK_COMPONENT(ItemToggleEquipment, ItemEquipment)
 public:
  Ref<CharacterSystem> character;
  Ref<SceneObject> ItemToggle;
  bool IsActive = false;
  Ref<AudioSource> audioSource;
  std::string SoundFire;
  std::vector<std::string> DamageSound;

  static void Reflect(TypeBuilder<ItemToggleEquipment>& t);
  void OnStart() override;
  void Action(Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed) override;
};

}  // namespace vk
