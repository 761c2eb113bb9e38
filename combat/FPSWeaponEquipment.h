#pragma once
// A first-person firearm or melee weapon (a short-range weapon is a gun with CurtaDistancia set).
// The primary trigger fires, the secondary toggles zoom; the clip (Ammo) is filled from the
// holder's inventory in reload steps of ClipSize rounds, each step ended by ReloadComplete (an
// animation event of the model, or ReloadTime seconds after the step began when it is set). The
// shot itself is resolved on every peer from the item index and a one-byte seed: every peer reads
// BulletNum, Spread, Damage, Distance and MaxPenetrate from the template, so those fields are the
// wire contract of a shot.
//
// Fire-rate limits use game time and are strict: a shot needs now > timeTemp + FireRate.
#include <cstdint>
#include <string>
#include <vector>

#include "combat/FPSItemEquipment.h"
#include "platform/core/TemplateRef.h"
#include "platform/math/Vector2.h"
#include "platform/routine/Routine.h"

namespace vk {

class Raycast;

class FPSWeaponEquipment : public FPSItemEquipment {
  VK_COMPONENT(FPSWeaponEquipment, FPSItemEquipment)
 public:
  bool CurtaDistancia = false;  // short range: the aim ray reaches 2.5 instead of 100
  Ref<Raycast> MiraTiro;        // the aim ray of the scene object "FieldOfView"
  bool AudioBool = false;       // the dry-fire routine is running
  Ref<CharacterSystem> character;
  Ref<FPSController> fpsController;
  float timeTemp = 0;  // game time of the last shot
  Ref<AudioSource> audioSource;
  Ref<Animator> animator;
  TemplateRef ItemUsed;  // the ammunition item; unset = needs no ammunition items
  bool InfinityAmmo = false;
  int ClipSize = 30;      // rounds loaded per reload step
  uint8_t BulletNum = 1;  // pellets per shot (0 is treated as 1)
  // Pellets a shot fires: BulletNum, with 0 read as 1.
  uint8_t Pellets() const { return BulletNum == 0 ? 1 : BulletNum; }
  int Ammo = 30;          // rounds loaded
  int AmmoMax = 30;       // magazine capacity
  int AmmoHave = 0;       // ammunition units in the holder's inventory (refreshed every frame)
  float AnimationSpeed = 1;
  bool OnAnimationEvent = false;  // the shot waits for the shoot animation's OnAction event
  int UsingType = 0;              // animation set ("shoot_type")
  bool HoldFire = true;           // automatic fire while the trigger is held
  float FireRate = 0.09f;         // minimum seconds between shots
  uint8_t Spread = 20;            // thousandths of the aim direction per axis
  uint8_t Damage = 10;            // per pellet
  float Force = 10;               // not read
  Vector2 KickPower;              // recoil handed to the controller per shot
  Vector3 AimPosition{-0.082f, 0.06f, 0};
  uint8_t MaxPenetrate = 1;
  float Distance = 100;
  std::string SoundNoclip, SoundFire, SoundReload, SoundReloadComplete;
  std::vector<std::string> DamageSound;
  TemplateRef MuzzleFX;
  Ref<SceneObject> MuzzlePoint;  // where the flash appears; the object itself when unset
  TemplateRef ProjectileFX;      // tracer
  Ref<SceneObject> Pointer;      // aim origin: the first-person camera's ray pointer
  float FOVZoom = 65;
  float SpreadZoomMult = 1;
  bool HideWhenZoom = false;  // a scope: the weapon hides while zoomed
  bool reloading = false;
  float spreadmult = 1;
  // Seconds one reload step takes when the model has no animation that ends it; 0 = wait for the
  // "ReloadComplete" event.
  float ReloadTime = 0;

  // Copies and figures of the last shot, for the HUD and tests.
  uint8_t lastSeed = 0;
  int shotsFired = 0;

  static void Reflect(TypeBuilder<FPSWeaponEquipment>& t);

  void OnStart() override;
  void FrameUpdate() override;

  void Trigger() override;
  void Trigger2() override;
  void Reload() override;
  void ReloadComplete() override;
  void OnAction() override;
  void Shoot();
  // Takes the inventory entry this copy shows; its NumTag (when not -1) is the loaded rounds.
  void SetCollectorSlot(const std::shared_ptr<ItemCollector>& entry);

  // The ammunition item (its template's ItemData), or null.
  const ItemData* AmmunitionItem() const { return ItemOf(ItemUsed); }
  bool Configured() const { return configured; }

 private:
  Routine DryFireRoutine();
  Routine ReloadStepRoutine(uint64_t step);
  bool configured = false;
  float animatorSpeed = 1;
  uint64_t reloadStep = 0;  // counts reload steps so a stale timer never ends a later one
};

}  // namespace vk
