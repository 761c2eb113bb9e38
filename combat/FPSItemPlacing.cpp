/*
 * Runs a placeable's trigger, use and consumption, with the search for a place and the spawn
 * request left to two callbacks. Trigger passes the rate gate into Use, and UseUnit then either
 * calls OnAction at once or leaves it to an animation event. OnAction looks for the place at the
 * moment it runs, not when the trigger was pulled.
 */
#include "combat/FPSItemPlacing.h"

#include "characters/CharacterSystem.h"
#include "control/FPSController.h"
#include "items/CharacterInventory.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"

namespace vk {

void FPSItemPlacing::Reflect(TypeBuilder<FPSItemPlacing>& t) {
  t.Field("HoldFire", &FPSItemPlacing::HoldFire)
      .Field("Item", &FPSItemPlacing::Item)
      .Field("ItemIndicator", &FPSItemPlacing::ItemIndicator)
      .Field("FireRate", &FPSItemPlacing::FireRate)
      .Field("UsingType", &FPSItemPlacing::UsingType)
      .Field("ItemUsed", &FPSItemPlacing::ItemUsed)
      .Field("InfinityAmmo", &FPSItemPlacing::InfinityAmmo)
      .Field("OnAnimationEvent", &FPSItemPlacing::OnAnimationEvent)
      .Field("PlacingNormal", &FPSItemPlacing::PlacingNormal)
      .Field("SoundPlaced", &FPSItemPlacing::SoundPlaced)
      .Field("Ranged", &FPSItemPlacing::Ranged)
      .Field("KeyPair", &FPSItemPlacing::KeyPair);
}

void FPSItemPlacing::OnStart() {
  animator = Owner().GetComponent<Animator>();
  audioSource = Owner().GetComponent<AudioSource>();
  character = FindOnRoot<CharacterSystem>();
  fpsController = FindOnRoot<FPSController>();
  // The wait starts here, so with FireRate 0.1 a trigger in the first 0.1 seconds places nothing.
  timeTemp = Now();
}

void FPSItemPlacing::Trigger() {
  const bool ready = character.Get() && fpsController.Get();
  // OnFire1 is set even when the gate refused, so with HoldFire clear a press that came too early
  // must be released before another can work. When the use destroyed this object the result is
  // false and the member must not be written.
  if (UseWhenReady(HoldFire, OnFire1, ready, FireRate, timeTemp, [this] { Use(); })) OnFire1 = true;
}

void FPSItemPlacing::Use() {
  UseUnit(character.Get(), ItemOf(ItemUsed), InfinityAmmo, OnAnimationEvent, UsingType, animator.Get());
}

void FPSItemPlacing::OnAction() {
  Vector3 position;
  Quaternion rotation = Quaternion::Identity();
  if (!findPlace || !findPlace(*this, position, rotation)) return;  // nothing qualifies: nothing consumed
  if (Item.IsSet()) {
    // Without this callback nothing is requested, yet the sound still plays and the unit is still
    // taken.
    if (requestPlacement) requestPlacement(*this, position, rotation);
    PlayOnce(audioSource.Get(), SoundPlaced);
  }
  // Consumed here whether or not the host succeeds.
  const ItemData* used = ItemOf(ItemUsed);
  if (CharacterInventory* inv = HolderInventory(character.Get()); inv && used && !InfinityAmmo)
    inv->RemoveItem(used, 1);
}

}  // namespace vk
