/*
 * Plays the visible and audible side of a shot or tool use on a character's third-person model,
 * and deals no damage. OnStart looks up the audio source and holder; each Action then counts
 * itself through the base class before its sound and effects.
 */
#include "combat/ItemWeaponEquipment.h"

#include "characters/CharacterSystem.h"
#include "combat/PelletSpread.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"

namespace vk {

namespace {
constexpr float kModelMuzzleLife = 2;  // seconds a muzzle flash lives

// A missing or disabled source, or an empty clip name, makes this do nothing, so models without
// sound need no special case.
void PlayModelSound(AudioSource* source, const std::string& clip) {
  if (source && source->IsActiveAndEnabled() && !clip.empty()) source->PlayOneShot(clip, 1);
}

// Looks on the root object first and falls back to a search below it, so the result can be null.
CharacterSystem* ModelHolder(SceneObject& o) {
  SceneObject& root = o.Root();
  if (CharacterSystem* c = root.GetComponent<CharacterSystem>()) return c;
  return root.GetComponentInChildren<CharacterSystem>(true);
}
}  // namespace

void ItemWeaponEquipment::Reflect(TypeBuilder<ItemWeaponEquipment>& t) {
  t.Field("MuzzleFX", &ItemWeaponEquipment::MuzzleFX)
      .Field("ProjectileFX", &ItemWeaponEquipment::ProjectileFX)
      .Field("SoundFire", &ItemWeaponEquipment::SoundFire)
      .Field("DamageSound", &ItemWeaponEquipment::DamageSound);
}

void ItemWeaponEquipment::OnStart() {
  audioSource = Owner().GetComponent<AudioSource>();
  character = ModelHolder(Owner());
  // An empty list leaves the character's present hit sounds in place.
  if (CharacterSystem* c = character.Get(); c && !DamageSound.empty()) c->DamageSound = DamageSound;
}

void ItemWeaponEquipment::Action(Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed) {
  ItemEquipment::Action(direction, num, spread, seed);
  PlayModelSound(audioSource.Get(), SoundFire);
  const Transform& at = GetTransform();
  if (MuzzleFX.IsSet())
    if (SceneObject* fx = GetWorld().Instantiate(MuzzleFX, at.Position(), at.Rotation(), &Owner()))
      GetWorld().Destroy(*fx, kModelMuzzleLife);
  // Cleared before the early return, so a shot without tracers leaves the list empty and not
  // filled from the previous one.
  lastTracers.clear();
  // A num of 0 or 1 goes on to the tracers; a shot of 8 pellets ends here with only sound and
  // flash.
  if (!ProjectileFX.IsSet() || num >= 2) return;
  for (const Vector3& d : PelletSpread::Directions(direction, num, spread, seed)) {
    lastTracers.push_back(d);
    GetWorld().Instantiate(ProjectileFX, at.Position(), Quaternion::LookRotation(d));
  }
}

void ItemToggleEquipment::Reflect(TypeBuilder<ItemToggleEquipment>& t) {
  t.Field("ItemToggle", &ItemToggleEquipment::ItemToggle)
      .Field("IsActive", &ItemToggleEquipment::IsActive)
      .Field("SoundFire", &ItemToggleEquipment::SoundFire)
      .Field("DamageSound", &ItemToggleEquipment::DamageSound);
}

void ItemToggleEquipment::OnStart() {
  audioSource = Owner().GetComponent<AudioSource>();
  character = ModelHolder(Owner());
}

// Sets the object to the fixed IsActive state and does not flip it, so repeating the action
// changes nothing further.
void ItemToggleEquipment::Action(Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed) {
  ItemEquipment::Action(direction, num, spread, seed);
  PlayModelSound(audioSource.Get(), SoundFire);
  if (SceneObject* o = ItemToggle.Get()) o->SetActive(IsActive);
}

}  // namespace vk
