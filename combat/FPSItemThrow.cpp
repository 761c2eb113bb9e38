/*
 * Turns either trigger into a throw along the view and takes one unit from the holder's inventory.
 * Both triggers go through Throw, which records the kind of throw in throwType before Use.
 * OnAction reads throwType back to pick the force, possibly later from an animation event, so the
 * kind has to live in a member.
 */
#include "combat/FPSItemThrow.h"

#include "characters/CharacterSystem.h"
#include "control/FPSController.h"
#include "items/CharacterInventory.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"

namespace vk {

void FPSItemThrow::Reflect(TypeBuilder<FPSItemThrow>& t) {
  t.Field("HoldFire", &FPSItemThrow::HoldFire)
      .Field("Item", &FPSItemThrow::Item)
      .Field("FireRate", &FPSItemThrow::FireRate)
      .Field("UsingType", &FPSItemThrow::UsingType)
      .Field("ItemUsed", &FPSItemThrow::ItemUsed)
      .Field("InfinityAmmo", &FPSItemThrow::InfinityAmmo)
      .Field("OnAnimationEvent", &FPSItemThrow::OnAnimationEvent)
      .Field("Force1", &FPSItemThrow::Force1)
      .Field("Force2", &FPSItemThrow::Force2)
      .Field("SoundThrow", &FPSItemThrow::SoundThrow)
      .Field("throwType", &FPSItemThrow::throwType);
}

void FPSItemThrow::OnStart() {
  character = FindOnRoot<CharacterSystem>();
  fpsController = FindOnRoot<FPSController>();
  audioSource = Owner().GetComponent<AudioSource>();
  animator = Owner().GetComponent<Animator>();
  timeTemp = Now();
}

// Both triggers share timeTemp, so a throw with one also delays the other by FireRate. The held
// flag is passed in separately, so holding one trigger does not count as holding the other.
bool FPSItemThrow::Throw(bool held, int type) {
  const bool ready = character.Get() && fpsController.Get();
  return UseWhenReady(HoldFire, held, ready, FireRate, timeTemp, [this, type] {
    // Written only once the gate has passed; a refused press leaves the kind of a pending throw
    // unchanged.
    throwType = type;
    Use();
  });
}

void FPSItemThrow::Trigger() {
  // A false result means this object is destroyed, so the flag is left alone.
  if (Throw(OnFire1, 0)) OnFire1 = true;
}

void FPSItemThrow::Trigger2() {
  if (Throw(OnFire2, 1)) OnFire2 = true;
}

void FPSItemThrow::Use() {
  UseUnit(character.Get(), ItemOf(ItemUsed), InfinityAmmo, OnAnimationEvent, UsingType, animator.Get());
}

void FPSItemThrow::OnAction() {
  CharacterSystem* c = character.Get();
  if (Item.IsSet() && c) {
    Vector3 p;
    Quaternion q;
    if (ViewPointer(fpsController.Get(), p, q)) {
      const Vector3 f = q * Vector3::Forward();
      // The view direction is scaled by the chosen force: with the defaults, throwType 0 gives a
      // vector of length 15 and throwType 1 gives 5.
      c->CallCmdRequestThrowObject(p, q, ItemID, f * (throwType == 0 ? Force1 : Force2));
      PlayOnce(audioSource.Get(), SoundThrow);
    }
  }
  const ItemData* used = ItemOf(ItemUsed);
  if (CharacterInventory* inv = HolderInventory(c); inv && used && !InfinityAmmo) inv->RemoveItem(used, 1);
}

}  // namespace vk
