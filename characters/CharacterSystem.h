#pragma once
// The networked character: body states and move speeds, movement requests handed to the motor,
// replication of position and heading with interpolation on copies that do not simulate themselves,
// and the messages through which a client asks the host to animate, shoot, hit and interact.
//
// Wire contract (after DamageManager's): synchronised CharacterKey (0x40), MovementIndex (0x80),
// positionSync (0x100), rotationYSync (0x200); calls as listed in ReflectNet, CmdUpdateTransform and
// RpcUpdateTransform on the unreliable sequenced channel.
#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "characters/BodyStatePreset.h"
#include "characters/DamageManager.h"

namespace vk {

class CharacterInventory;
class Animator;
class FPSRayActive;
class CharacterController;
class CharacterMotor;
class FPSWeaponEquipment;
class CharacterHeldItem;

class CharacterSystem : public DamageManager {
  VK_COMPONENT(CharacterSystem, DamageManager)
 public:
  std::string CharacterKey;
  Ref<CharacterInventory> inventory;
  Ref<Animator> animator;
  Ref<FPSRayActive> rayActive;
  Ref<CharacterController> controller;
  Ref<CharacterMotor> Motor;
  Ref<CharacterHeldItem> heldItem;  // what the character holds, as every peer knows it
  bool Sprint = false;
  bool IsMine = false;
  std::vector<BodyStatePreset> MovementPreset{BodyStatePreset{}};
  float CurrentMoveSpeed = 0.9f;
  float CurrentMoveSpeedMax = 1.5f;
  uint8_t MovementIndex = 0;
  Vector3 MoveVelocity;
  float PrimaryWeaponDistance = 1;
  int AttackType = 0;
  uint8_t Damage = 2;
  float DamageLength = 1;
  uint8_t Penetrate = 1;
  Vector3 DamageOffset = Vector3{0, 1, 0};
  std::vector<std::string> DamageSound;
  std::vector<std::string> SoundIdle;
  float spdMovAtkMult = 1;
  Vector3 positionSync;
  float rotationYSync = 0;
  float SendRate = 5;
  bool isSeeAround = false;
  float currentSendingRate = 5;
  bool isServerControl = false;
  Vector3 positionLastTrip;
  Vector3 positionLate;
  float timeTmpsending = 0;
  float timeLastTrip = 0;
  float latencyTime = 0;
  Vector3 positionInterpolate;
  Quaternion rotationInterpolate;
  Vector3 previousPosition;
  int transformUpdatesReceived = 0;  // arrivals of RpcUpdateTransform on this copy (traffic figures)

  static void Reflect(TypeBuilder<CharacterSystem>& t);
  static void ReflectNet(NetBuilder<CharacterSystem>& n);

  // --- virtual operations declared here (after DamageManager's five) ---
  virtual void PlayAttackAnimation(bool attacking, int attacktype) {}
  virtual void PlayMoveAnimation(float magnitude) {}

  // --- requests from controllers and equipment ---
  void MoveTo(Vector3 dir);
  void Move(Vector3 directionVector);
  void MoveToPosition(Vector3 position);
  float GetCurrentMoveSpeed();
  void Sit();
  void Sit(uint8_t state);
  void AttackAnimation(int attacktype);
  void AttackAnimation();
  void AttackTo(Vector3 direction, uint8_t attacktype);
  void DoDamage(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed, uint8_t damage,
                float distance, uint8_t penetrate, int id, uint8_t team);
  void DoDamage();
  void DoDamageByItemIndex(Vector3 origin, Vector3 direction, int itemid, uint8_t seed);
  // Asks the host to spawn the thrown object of the throwable item itemID with an impulse.
  void CallCmdRequestThrowObject(Vector3 position, Quaternion rotation, const std::string& itemID, Vector3 force);
  void DoOverlapDamage(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot, int id,
                       uint8_t team);
  void Interactive(SceneObject* target);
  void Interactive(Vector3 origin, Vector3 direction);
  void Checking(Vector3 origin, Vector3 direction);
  void PlayIdleSound();
  void PlayDamageSound();

  // --- network messages ---
  void CmdChangeState(uint8_t state);
  void RpcChangeState(uint8_t state);
  void CmdUpdateTransform(Vector3 position, float rotationY);
  void RpcUpdateTransform(Vector3 newposition, float rotationY);
  void CmdAttackAnimation(uint8_t attacktype);
  void RpcAttackAnimation(uint8_t attacktype);
  void CmdattackTo(Vector3 direction, uint8_t attacktype);
  void CmddoDamage(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed, uint8_t damage,
                   float distance, uint8_t penetrate, int id, uint8_t team);
  void RpcdoDamage(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed, uint8_t damage,
                   float distance, uint8_t penetrate, int id, uint8_t team);
  void CmddoDamagebyItemIndex(Vector3 origin, Vector3 direction, int itemid, uint8_t seed);
  void RpcdoDamagebyItemIndex(Vector3 origin, Vector3 direction, int itemid, uint8_t seed);
  void CmddoOverlapDamage(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot, int id,
                          uint8_t team);
  void RpcdoOverlapDamage(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot, int id,
                          uint8_t team);
  void CmdDirectObjectInteractive(uint32_t objectid);
  void CmdRequestThrowObject(Vector3 position, Quaternion rotation, const std::string& itemID, Vector3 force);
  void CmdInteractive(Vector3 origin, Vector3 direction);

  // Hit handling on every client.
  void doDamage(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed, uint8_t damage,
                float distance, uint8_t penetrate, int id, uint8_t team);
  void doOverlapDamage(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot, int id,
                       uint8_t team);

  bool IsLocalPlayersOwn() const override { return IsMine; }

  void OnCreate() override;
  void FrameUpdate() override { CharacterUpdate(); }

 protected:
  // The shared per-frame update (subclasses run their animator step first).
  void CharacterUpdate();
  void TransformReplication();
  // True on copies that follow replicated updates instead of simulating.
  bool Interpolates() const;
  void PlayRandom(const std::vector<std::string>& clips);
  // The firearm template of the item in the character's hands (inventory's held item index looked
  // up in the item database), or null.
  const FPSWeaponEquipment* HeldWeapon() const;
  // The firearm a shot by item index fires (-1: the bare hands), or null.
  const FPSWeaponEquipment* ShotWeapon(int itemid) const;
  void SetMovementIndex(uint8_t value) { SetSyncVar(&CharacterSystem::MovementIndex, value); }

 private:
  bool receivedTransform = false;
};

}  // namespace vk
