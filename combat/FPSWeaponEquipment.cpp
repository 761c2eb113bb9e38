/*
 * Runs a first-person gun from trigger to damage call. Trigger applies the rate limit and calls
 * Shoot, which starts the animation. OnAction then spends a round, draws the seed, plays effects
 * and passes the aim to the CharacterSystem, either straight from Shoot or later from the
 * animation event. Reload and ReloadComplete call each other until the magazine is full or the
 * reserve is gone, and reloading stays set meanwhile. FrameUpdate opens that loop on an empty
 * magazine. OnStart has to find the aim ray first, because it fills the references the other steps
 * use.
 */
#include "combat/FPSWeaponEquipment.h"

#include <algorithm>
#include <string>

#include "characters/CharacterMessages.h"
#include "characters/CharacterSystem.h"
#include "control/FPSCamera.h"
#include "control/FPSController.h"
#include "control/PlayerView.h"
#include "control/Raycast.h"
#include "items/CharacterInventory.h"
#include "items/ItemCollector.h"
#include "items/ItemSticker.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Messages.h"
#include "platform/core/World.h"
#include "platform/random/Random.h"

namespace vk {

namespace {
constexpr float kGunShortRange = 2.5f;  // aim ray of a short-range weapon
constexpr float kGunLongRange = 100;    // aim ray of any other weapon
constexpr float kGunDryFireGap = 0.1f;  // a held trigger on an empty gun clicks at most this often
constexpr float kGunMuzzleLife = 2;     // seconds a muzzle flash lives
constexpr float kGunTracerAhead = 5;    // tracers start this far along the shot
}  // namespace

void FPSWeaponEquipment::Reflect(TypeBuilder<FPSWeaponEquipment>& t) {
  t.Field("CurtaDistancia", &FPSWeaponEquipment::CurtaDistancia)
      .Field("ItemUsed", &FPSWeaponEquipment::ItemUsed)
      .Field("InfinityAmmo", &FPSWeaponEquipment::InfinityAmmo)
      .Field("ClipSize", &FPSWeaponEquipment::ClipSize)
      .Field("BulletNum", &FPSWeaponEquipment::BulletNum)
      .Field("Ammo", &FPSWeaponEquipment::Ammo)
      .Field("AmmoMax", &FPSWeaponEquipment::AmmoMax)
      .Field("AnimationSpeed", &FPSWeaponEquipment::AnimationSpeed)
      .Field("OnAnimationEvent", &FPSWeaponEquipment::OnAnimationEvent)
      .Field("UsingType", &FPSWeaponEquipment::UsingType)
      .Field("HoldFire", &FPSWeaponEquipment::HoldFire)
      .Field("FireRate", &FPSWeaponEquipment::FireRate)
      .Field("Spread", &FPSWeaponEquipment::Spread)
      .Field("Damage", &FPSWeaponEquipment::Damage)
      .Field("Force", &FPSWeaponEquipment::Force)
      .Field("KickPower", &FPSWeaponEquipment::KickPower)
      .Field("AimPosition", &FPSWeaponEquipment::AimPosition)
      .Field("MaxPenetrate", &FPSWeaponEquipment::MaxPenetrate)
      .Field("Distance", &FPSWeaponEquipment::Distance)
      .Field("SoundNoclip", &FPSWeaponEquipment::SoundNoclip)
      .Field("SoundFire", &FPSWeaponEquipment::SoundFire)
      .Field("SoundReload", &FPSWeaponEquipment::SoundReload)
      .Field("SoundReloadComplete", &FPSWeaponEquipment::SoundReloadComplete)
      .Field("DamageSound", &FPSWeaponEquipment::DamageSound)
      .Field("MuzzleFX", &FPSWeaponEquipment::MuzzleFX)
      .Field("MuzzlePoint", &FPSWeaponEquipment::MuzzlePoint)
      .Field("ProjectileFX", &FPSWeaponEquipment::ProjectileFX)
      .Field("FOVZoom", &FPSWeaponEquipment::FOVZoom)
      .Field("SpreadZoomMult", &FPSWeaponEquipment::SpreadZoomMult)
      .Field("HideWhenZoom", &FPSWeaponEquipment::HideWhenZoom)
      .Field("ReloadTime", &FPSWeaponEquipment::ReloadTime)
      .Field("reloading", &FPSWeaponEquipment::reloading)
      .Field("spreadmult", &FPSWeaponEquipment::spreadmult)
      .Field("AmmoHave", &FPSWeaponEquipment::AmmoHave);
}

void FPSWeaponEquipment::OnStart() {
  // Without the scene's aim ray the gun stays unconfigured: no holder, never fires.
  SceneObject* fov = GetWorld().FindByName("FieldOfView");
  Raycast* aim = fov ? fov->GetComponent<Raycast>() : nullptr;
  if (!aim) return;
  MiraTiro = aim;
  aim->rangetiro = CurtaDistancia ? kGunShortRange : kGunLongRange;
  reloading = false;
  animator = Owner().GetComponent<Animator>();
  audioSource = Owner().GetComponent<AudioSource>();
  character = FindOnRoot<CharacterSystem>();
  fpsController = FindOnRoot<FPSController>();
  if (CharacterSystem* c = character.Get()) {
    c->DamageSound = DamageSound;
    if (CharacterInventory* inv = c->inventory.Get()) {
      Pointer = inv->Pointer;
      // A holder that no camera looks through (a bot's) keeps this view invisible.
      if (ItemSticker* holder = inv->FPSObject.Get(); holder && !holder->IsVisible) IsVisible = false;
    }
    c->PrimaryWeaponDistance = Distance;
    SendMessage(c->Owner(), CharacterMessages::OnEquipChanged, UsingType);
  }
  if (FPSController* fc = fpsController.Get()) {
    fc->zooming = false;
    fc->aimPosition = Vector3::Zero();
  }
  if (IsVisible) Hide(true);
  // Starting the clock here makes the first shot after equipping wait out FireRate as well.
  timeTemp = Now();
  // Shoot overwrites the animator's speed with AnimationSpeed, so the original is kept for
  // OnAction to put back.
  if (Animator* a = animator.Get()) animatorSpeed = a->speed;
  configured = true;
}

// A NumTag of -1 means the entry holds no round count, so Ammo keeps its template value.
// FrameUpdate later writes Ammo back to the same field, which lets the count outlive this copy of
// the weapon.
void FPSWeaponEquipment::SetCollectorSlot(const std::shared_ptr<ItemCollector>& entry) {
  CollectorSlot = entry;
  if (entry && entry->NumTag != -1) Ammo = entry->NumTag;
}

// ---------------------------------------------------------------------------------------------
// Firing

void FPSWeaponEquipment::Trigger() {
  // OnFire1 is set at the end of each call, so a gun without HoldFire fires only on a call that
  // finds it cleared, while a HoldFire gun is held back by the clock alone. With FireRate 0.09 and
  // a shot at 10.00, the next one needs a time later than 10.09.
  if (HoldFire || !OnFire1) {
    if (character.Get() && Now() > timeTemp + FireRate) {
      Shoot();
      timeTemp = Now();
    }
  }
  OnFire1 = true;
}

void FPSWeaponEquipment::Shoot() {
  // AudioBool admits one routine at a time. The routine starts for loaded guns too and decides for
  // itself whether to click, which it does only when both magazine and reserve are empty.
  if (!AudioBool) StartRoutine(DryFireRoutine());
  if (Animator* a = animator.Get()) a->speed = AnimationSpeed;
  if (Ammo > 0 || InfinityAmmo) {
    // With OnAnimationEvent set, the round is not spent here but when the shoot animation calls
    // OnAction.
    if (!OnAnimationEvent) OnAction();
    if (CharacterSystem* c = character.Get()) c->AttackAnimation(UsingType);
    if (Animator* a = animator.Get()) a->SetTrigger("shoot");
  }
}

Routine FPSWeaponEquipment::DryFireRoutine() {
  AudioBool = true;
  if (Ammo == 0 && AmmoHave == 0) PlayOnce(audioSource.Get(), SoundNoclip);
  co_await WaitSeconds{kGunDryFireGap};
  AudioBool = false;
}

void FPSWeaponEquipment::OnAction() {
  // Restored before the ammunition check, so the speed Shoot set is undone even when this call
  // fires nothing.
  if (Animator* a = animator.Get()) a->speed = animatorSpeed;
  // Checked again because an animation event can arrive some time after Shoot made its own check.
  if (Ammo < 1 && !InfinityAmmo) return;
  if (!InfinityAmmo) --Ammo;
  if (BulletNum == 0) BulletNum = 1;
  const float seedRange = std::max(0.0f, spreadmult) * 255.0f;
  // The seed range shrinks with spreadmult: at 1 the draw covers 0 to 255, at 0.5 it stops at 127.
  // A negative multiplier gives seed 0, and the mask keeps a multiplier above 1 within one byte.
  const int seed = static_cast<int>(Random::Global().Range(0.0f, seedRange));
  lastSeed = static_cast<uint8_t>(seed & 0xFF);
  ++shotsFired;
  SceneObject* muzzle = MuzzlePoint.Get();
  if (!muzzle) {
    MuzzlePoint = &Owner();
    muzzle = &Owner();
  }
  if (IsVisible) {
    if (MuzzleFX.IsSet()) {
      const Transform& at = muzzle->GetTransform();
      if (SceneObject* fx = GetWorld().Instantiate(MuzzleFX, at.Position(), at.Rotation(), &Owner()))
        GetWorld().Destroy(*fx, kGunMuzzleLife);
    }
    PlayOnce(audioSource.Get(), SoundFire);
    // Local decoration only: these tracers do not follow the shot seed.
    const int s = static_cast<int>(spreadmult * static_cast<float>(Spread));
    if (SceneObject* p = Pointer.Get()) {
      for (int i = 0; i < BulletNum; ++i) {
        Random& r = Random::Global();
        // s counts thousandths, so Spread 20 at spreadmult 1 moves each axis by roughly 0.020 at
        // most.
        const Vector3 jitter{0.001f * static_cast<float>(r.Range(-s, s)), 0.001f * static_cast<float>(r.Range(-s, s)),
                             0.001f * static_cast<float>(r.Range(-s, s))};
        const Vector3 d = p->GetTransform().Forward() + jitter * spreadmult;
        if (ProjectileFX.IsSet() && fpsController.Get())
          GetWorld().Instantiate(ProjectileFX, p->GetTransform().Position() + d * kGunTracerAhead,
                                 Quaternion::LookRotation(d));
      }
    }
  } else if (Ammo == 0 && AmmoHave == 0) {
    PlayOnce(audioSource.Get(), SoundNoclip);
  }
  if (FPSController* fc = fpsController.Get()) fc->Kick(KickPower);
  CharacterSystem* c = character.Get();
  SceneObject* p = Pointer.Get();
  if (c && p) c->DoDamageByItemIndex(p->GetTransform().Position(), p->GetTransform().Forward(), ItemIndex, lastSeed);
}

// ---------------------------------------------------------------------------------------------
// Zoom and reload

void FPSWeaponEquipment::Trigger2() {
  if (FPSController* fc = fpsController.Get()) fc->Zoom(FOVZoom, AimPosition);
  OnFire2 = true;
}

void FPSWeaponEquipment::Reload() {
  // A reload needs room in the magazine and at least one round, loaded or in reserve. The start
  // sound plays only on the first step, as later steps find reloading already set.
  if (!(Ammo < AmmoMax && (Ammo > 0 || AmmoHave > 0))) return;
  if (!reloading) PlayOnce(audioSource.Get(), SoundReload);
  const ItemData* used = AmmunitionItem();
  if (used && !InfinityAmmo) {
    const CharacterInventory* inv = HolderInventory(character.Get());
    if (inv && inv->GetItemNum(used) < 1) {
      // Nothing left to load: the reload ends here, so an empty gun can try again later.
      reloading = false;
      return;
    }
  }
  if (Animator* a = animator.Get()) a->SetTrigger("reloading");
  reloading = true;
  // Calling Reload again during a step restarts the wait: if step 4 is running, the counter moves
  // to 5 and the timer of step 4 no longer matches.
  if (ReloadTime > 0) StartRoutine(ReloadStepRoutine(++reloadStep));
}

Routine FPSWeaponEquipment::ReloadStepRoutine(uint64_t step) {
  co_await WaitSeconds{ReloadTime};
  // The reloading test covers the other case, where an animation event has already finished the
  // reload before this timer runs out.
  if (reloading && step == reloadStep) ReloadComplete();
}

// Loads one step, limited by free room, ClipSize and reserve, then asks for another while room
// remains. With AmmoMax 30, ClipSize 10, Ammo 5 and 12 in reserve, the first step gives 15 loaded
// and 2 left, the second 17 and 0. Reload then finds the inventory empty and clears reloading.
void FPSWeaponEquipment::ReloadComplete() {
  int add = std::min(AmmoMax - Ammo, ClipSize);
  CharacterInventory* inv = HolderInventory(character.Get());
  const ItemData* used = AmmunitionItem();
  // Without an inventory or an ammunition item the reserve is not consulted, and the step loads up
  // to ClipSize for free.
  if (inv && used) {
    if (AmmoHave < 1) {
      reloading = false;
      return;
    }
    add = std::min(add, AmmoHave);
    if (add > 0 && inv->RemoveItem(used, add)) AmmoHave -= add;
  }
  Ammo += std::max(0, add);
  if (Ammo < AmmoMax)
    Reload();
  else
    reloading = false;
  PlayOnce(audioSource.Get(), SoundReloadComplete, 1);
}

// ---------------------------------------------------------------------------------------------
// Every frame

void FPSWeaponEquipment::FrameUpdate() {
  if (!configured) return;
  // Runs each frame while the magazine is empty, so a reload that ended for lack of ammunition
  // starts by itself once AmmoHave rises.
  if (!reloading && Ammo < 1) Reload();
  if (IsVisible) Hide(true);
  // Visibility and spread are reset each frame before the scope branch overrides them, so leaving
  // zoom needs no code of its own to undo it.
  spreadmult = 1;
  if (FPSController* fc = fpsController.Get()) {
    FPSCamera* cam = fc->PlayerView.Get() ? fc->PlayerView->FPSCamera.Get() : nullptr;
    if (cam) cam->hideWhenScoping = HideWhenZoom;
    if (HideWhenZoom && fc->zooming) {
      Hide(false);
      spreadmult = SpreadZoomMult;
    }
  }
  if (IsVisible) {
    if (Animator* a = animator.Get()) a->SetInteger("shoot_type", UsingType);
    const CharacterInventory* inv = HolderInventory(character.Get());
    if (const ItemData* used = AmmunitionItem(); inv && used) AmmoHave = inv->GetItemNum(used);
    // Saves the loaded rounds in the inventory entry, where SetCollectorSlot reads them back. The
    // lock yields null once the entry is gone, and the write is skipped.
    if (auto entry = CollectorSlot.lock()) entry->NumTag = Ammo;
    Info = InfinityAmmo ? "Infinity" : std::to_string(Ammo) + "/" + std::to_string(AmmoHave);
  }
}

}  // namespace vk
