/*
 * Uses up one item, creates its effect object and returns the hands to the previous item. A
 * trigger, or AutoUse at start, leads through Use and UseUnit to OnAction, directly or by
 * animation event. OnAction takes the unit before creating the effect, and hands over last because
 * that step can destroy this object.
 */
#include "combat/FPSItemUsing.h"

#include "characters/CharacterSystem.h"
#include "control/FPSController.h"
#include "items/CharacterInventory.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {

void FPSItemUsing::Reflect(TypeBuilder<FPSItemUsing>& t) {
  t.Field("HoldFire", &FPSItemUsing::HoldFire)
      .Field("Item", &FPSItemUsing::Item)
      .Field("FireRate", &FPSItemUsing::FireRate)
      .Field("UsingType", &FPSItemUsing::UsingType)
      .Field("ItemUsed", &FPSItemUsing::ItemUsed)
      .Field("AutoUse", &FPSItemUsing::AutoUse)
      .Field("InfinityAmmo", &FPSItemUsing::InfinityAmmo)
      .Field("OnAnimationEvent", &FPSItemUsing::OnAnimationEvent)
      .Field("SoundUse", &FPSItemUsing::SoundUse);
}

void FPSItemUsing::OnStart() {
  character = FindOnRoot<CharacterSystem>();
  fpsController = FindOnRoot<FPSController>();
  audioSource = Owner().GetComponent<AudioSource>();
  animator = Owner().GetComponent<Animator>();
  timeTemp = Now();
  // Comes after the lookups because Use needs the character and animator. It bypasses the rate
  // gate and leaves timeTemp at the start time, and OnAction may destroy this object, so nothing
  // may follow it here.
  if (AutoUse) Use();
}

void FPSItemUsing::Trigger() {
  const bool ready = character.Get() && fpsController.Get();
  if (UseWhenReady(HoldFire, OnFire1, ready, FireRate, timeTemp, [this] { Use(); })) OnFire1 = true;
}

void FPSItemUsing::Use() {
  Log::Info("Use item");
  UseUnit(character.Get(), ItemOf(ItemUsed), InfinityAmmo, OnAnimationEvent, UsingType, animator.Get());
}

void FPSItemUsing::OnAction() {
  const ItemData* used = ItemOf(ItemUsed);
  if (!Item.IsSet() || !used || InfinityAmmo) return;
  CharacterSystem* c = character.Get();
  CharacterInventory* inv = HolderInventory(c);
  // The removal decides the outcome: if the unit has gone since the trigger, for example while the
  // animation ran, there is no effect, no sound and no hand-over.
  if (!inv || !inv->RemoveItem(used, 1)) return;
  const Transform& at = GetTransform();
  GetWorld().Instantiate(Item, at.Position(), at.Rotation(), c ? &c->Owner() : nullptr);
  PlayOnce(audioSource.Get(), SoundUse);
  // This object may be destroyed by the hand-over; nothing of it is touched afterwards.
  inv->EquipPreviousPrimary();
}

}  // namespace vk
