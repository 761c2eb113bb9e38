#include "characters/CharacterSystem.h"

#include <algorithm>
#include <cmath>

#include "characters/CharacterMessages.h"
#include "characters/CharacterMotor.h"
#include "combat/FPSRayActive.h"
#include "combat/FPSWeaponEquipment.h"
#include "core/GameManager.h"
#include "core/Vornik.h"
#include "items/CharacterInventory.h"
#include "items/ItemManager.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Messages.h"
#include "platform/core/World.h"
#include "platform/math/Scalar.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkSystem.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "platform/random/Random.h"

namespace vk {

namespace {
constexpr float kInteractionReach = 3.0f;
constexpr float kIdleSendRate = 1.0f;       // host-simulated characters that see no player
constexpr float kPositionFollow = 0.6f;     // share of the gap closed each frame
constexpr float kVelocitySmoothing = 30.0f;
}  // namespace

void CharacterSystem::Reflect(TypeBuilder<CharacterSystem>& t) {
  t.Field("CharacterKey", &CharacterSystem::CharacterKey)
      .Field("Sprint", &CharacterSystem::Sprint)
      .Field("MovementPreset", &CharacterSystem::MovementPreset)
      .Field("CurrentMoveSpeed", &CharacterSystem::CurrentMoveSpeed)
      .Field("CurrentMoveSpeedMax", &CharacterSystem::CurrentMoveSpeedMax)
      .Field("MovementIndex", &CharacterSystem::MovementIndex)
      .Field("PrimaryWeaponDistance", &CharacterSystem::PrimaryWeaponDistance)
      .Field("AttackType", &CharacterSystem::AttackType)
      .Field("Damage", &CharacterSystem::Damage)
      .Field("DamageLength", &CharacterSystem::DamageLength)
      .Field("Penetrate", &CharacterSystem::Penetrate)
      .Field("DamageOffset", &CharacterSystem::DamageOffset)
      .Field("DamageSound", &CharacterSystem::DamageSound)
      .Field("SoundIdle", &CharacterSystem::SoundIdle)
      .Field("SendRate", &CharacterSystem::SendRate)
      .Field("isSeeAround", &CharacterSystem::isSeeAround)
      .Field("isServerControl", &CharacterSystem::isServerControl)
      .Field("IsMine", &CharacterSystem::IsMine)
      .Field("positionSync", &CharacterSystem::positionSync)
      .Field("rotationYSync", &CharacterSystem::rotationYSync)
      .Field("latencyTime", &CharacterSystem::latencyTime)
      .Field("MoveVelocity", &CharacterSystem::MoveVelocity)
      .Field("transformUpdatesReceived", &CharacterSystem::transformUpdatesReceived)
      .Method("Sit", static_cast<void (CharacterSystem::*)()>(&CharacterSystem::Sit))
      .Method("MoveTo", &CharacterSystem::MoveTo)
      .Method("MoveToPosition", &CharacterSystem::MoveToPosition)
      .Method("DoDamage", static_cast<void (CharacterSystem::*)()>(&CharacterSystem::DoDamage))
      .Method("PlayIdleSound", &CharacterSystem::PlayIdleSound);
}

void CharacterSystem::ReflectNet(NetBuilder<CharacterSystem>& n) {
  n.Var("CharacterKey", &CharacterSystem::CharacterKey)
      .Var("MovementIndex", &CharacterSystem::MovementIndex)
      .Var("positionSync", &CharacterSystem::positionSync)
      .Var("rotationYSync", &CharacterSystem::rotationYSync)
      .Command("CmdChangeState", 878930889, &CharacterSystem::CmdChangeState)
      .ClientRpc("RpcChangeState", -919493069, &CharacterSystem::RpcChangeState)
      .Command("CmdUpdateTransform", 1283276203, &CharacterSystem::CmdUpdateTransform, NetChannel::Unreliable)
      .ClientRpc("RpcUpdateTransform", 24392469, &CharacterSystem::RpcUpdateTransform, NetChannel::Unreliable)
      .Command("CmdAttackAnimation", -1854539996, &CharacterSystem::CmdAttackAnimation)
      .ClientRpc("RpcAttackAnimation", 1181543566, &CharacterSystem::RpcAttackAnimation)
      .Command("CmdattackTo", -544955717, &CharacterSystem::CmdattackTo)
      .Command("CmddoDamage", -1127953486, &CharacterSystem::CmddoDamage)
      .ClientRpc("RpcdoDamage", -1179338360, &CharacterSystem::RpcdoDamage)
      .Command("CmddoDamagebyItemIndex", 88082422, &CharacterSystem::CmddoDamagebyItemIndex)
      .ClientRpc("RpcdoDamagebyItemIndex", -779470752, &CharacterSystem::RpcdoDamagebyItemIndex)
      .Command("CmddoOverlapDamage", 1055893747, &CharacterSystem::CmddoOverlapDamage)
      .ClientRpc("RpcdoOverlapDamage", -202989987, &CharacterSystem::RpcdoOverlapDamage)
      .Command("CmdDirectObjectInteractive", -819393982, &CharacterSystem::CmdDirectObjectInteractive)
      .Command("CmdInteractive", 93629418, &CharacterSystem::CmdInteractive);
}

// ---------------------------------------------------------------------------------------------
// Creation and the per-frame update

void CharacterSystem::OnCreate() {
  SceneObject& o = Owner();
  Motor = o.GetComponent<CharacterMotor>();
  controller = o.GetComponent<CharacterController>();
  Audiosource = o.GetComponent<AudioSource>();
  animator = o.GetComponent<Animator>();
  rayActive = o.GetComponent<FPSRayActive>();
  inventory = o.GetComponent<CharacterInventory>();
  spdMovAtkMult = 1;
  positionSync = GetTransform().Position();
  rotationYSync = GetTransform().EulerAngles().y;
  positionLate = positionSync;
  positionLastTrip = positionSync;
  previousPosition = positionSync;
  positionInterpolate = positionSync;
  rotationInterpolate = GetTransform().Rotation();
}

void CharacterSystem::CharacterUpdate() {
  currentSendingRate = SendRate;
  GameManager* gm = Vornik::Of(*this).gameManager.Get();
  IsMine = gm && gm->PlayerNetID == NetID && NetID != -1;
  if (!isSeeAround && NetID == -1) currentSendingRate = kIdleSendRate;
  TransformReplication();
  DamageUpdate();
}

bool CharacterSystem::Interpolates() const {
  if (NetID != -1) return !IsMine;
  return !IsServer() && IsClient();
}

void CharacterSystem::TransformReplication() {
  Transform& t = GetTransform();
  const float now = static_cast<float>(GetWorld().Time().time);
  const float dt = GetWorld().Time().deltaTime;

  // 1. The motor simulates only where this machine owns the character's movement.
  if (CharacterMotor* motor = Motor.Get()) {
    motor->MovementIndex = MovementIndex;
    motor->isEnabled = IsMine || isServerControl;
  }

  // 2. Sending, rate-limited. A rate of 0 or less sends nothing.
  if (currentSendingRate > 0 && now > timeTmpsending + 1.0f / currentSendingRate) {
    if (IsAlive) {
      if (IsMine) {
        SendCommand(&CharacterSystem::CmdUpdateTransform, t.Position(), t.EulerAngles().y);
      } else if (IsServer() && !IsLocalPlayer() && NetID == -1) {
        SendRpc(&CharacterSystem::RpcUpdateTransform, t.Position(), t.EulerAngles().y);
      }
    }
    timeTmpsending = now;
  }

  // 4. Interpolation on copies that follow replicated updates.
  if (Interpolates() && receivedTransform) {
    float u = latencyTime > 0 ? math::Clamp01((now - timeLastTrip) / latencyTime) : 1.0f;
    if (!t.Parent()) {
      positionInterpolate = Vector3::Lerp(positionLate, positionSync, u);
      t.SetPosition(Vector3::Lerp(t.Position(), positionInterpolate, kPositionFollow));
    }
    Vector3 e = t.EulerAngles();
    Quaternion target = Quaternion::Euler(e.x, rotationYSync, e.z);
    rotationInterpolate = Quaternion::Lerp(t.Rotation(), target, u);
    t.SetRotation(rotationInterpolate);
  }

  // 5. Velocity estimate; a frame that took no time tells nothing.
  if (dt > 0) {
    Vector3 moved = (t.Position() - previousPosition) / dt;
    MoveVelocity = Vector3::Lerp(MoveVelocity, moved, dt * kVelocitySmoothing);
    previousPosition = t.Position();
    MoveVelocity.y = 0;
  }

  // 6. Move animation.
  if (t.Parent()) {
    MoveVelocity = Vector3::Zero();
    PlayMoveAnimation(0);
  } else {
    CharacterMotor* motor = Motor.Get();
    if (!motor || motor->IsGrounded()) PlayMoveAnimation(MoveVelocity.Magnitude());
  }
}

void CharacterSystem::CmdUpdateTransform(Vector3 position, float rotationY) {
  SendRpc(&CharacterSystem::RpcUpdateTransform, position, rotationY);
}

void CharacterSystem::RpcUpdateTransform(Vector3 newposition, float rotationY) {
  const float now = static_cast<float>(GetWorld().Time().time);
  positionLate = positionLastTrip;
  positionSync = newposition;
  rotationYSync = rotationY;
  // The first update has no previous arrival to measure against: it snaps.
  latencyTime = receivedTransform ? now - timeLastTrip : 0.0f;
  timeLastTrip = now;
  positionLastTrip = newposition;
  positionInterpolate = GetTransform().Position();
  rotationInterpolate = GetTransform().Rotation();
  if (!receivedTransform) positionLate = newposition;
  receivedTransform = true;
  ++transformUpdatesReceived;
}

// ---------------------------------------------------------------------------------------------
// Movement and body state

void CharacterSystem::MoveTo(Vector3 dir) { Move(dir * GetCurrentMoveSpeed() * spdMovAtkMult); }

void CharacterSystem::Move(Vector3 directionVector) {
  CharacterMotor* motor = Motor.Get();
  if (motor && motor->IsActiveAndEnabled()) motor->inputMoveDirection = directionVector;
}

void CharacterSystem::MoveToPosition(Vector3 position) {
  float speed = GetCurrentMoveSpeed();
  Vector3 d = Vector3::ClampMagnitude(position - GetTransform().Position(), 1.0f);
  float length = d.Magnitude();
  Move(d.Normalized() * speed * length * spdMovAtkMult);
  if (length > 0) {
    float dt = GetWorld().Time().deltaTime;
    GetTransform().SetRotation(
        Quaternion::Slerp(GetTransform().Rotation(), Quaternion::LookRotation(d), dt * length));
  }
}

float CharacterSystem::GetCurrentMoveSpeed() {
  if (MovementIndex >= MovementPreset.size()) SetMovementIndex(0);
  if (MovementIndex < MovementPreset.size()) {
    const BodyStatePreset& p = MovementPreset[MovementIndex];
    CurrentMoveSpeed = p.MoveSpeed;
    CurrentMoveSpeedMax = p.MoveSpeedMax;
  }
  return Sprint ? CurrentMoveSpeedMax : CurrentMoveSpeed;
}

void CharacterSystem::Sit() {
  CharacterMotor* motor = Motor.Get();
  if (motor && motor->IsGrounded()) SendCommand(&CharacterSystem::CmdChangeState, static_cast<uint8_t>(MovementIndex + 1));
}

void CharacterSystem::Sit(uint8_t state) { SendCommand(&CharacterSystem::CmdChangeState, state); }

void CharacterSystem::CmdChangeState(uint8_t state) { SendRpc(&CharacterSystem::RpcChangeState, state); }

void CharacterSystem::RpcChangeState(uint8_t state) {
  SetMovementIndex(state);
  if (MovementIndex >= MovementPreset.size()) SetMovementIndex(0);
}

// ---------------------------------------------------------------------------------------------
// Attacks and shots

void CharacterSystem::AttackAnimation(int attacktype) {
  AttackType = attacktype;
  SendCommand(&CharacterSystem::CmdAttackAnimation, static_cast<uint8_t>(attacktype));
}

void CharacterSystem::AttackAnimation() {
  SendCommand(&CharacterSystem::CmdAttackAnimation, static_cast<uint8_t>(AttackType));
}

void CharacterSystem::AttackTo(Vector3 direction, uint8_t attacktype) {
  SendCommand(&CharacterSystem::CmdattackTo, direction, attacktype);
}

void CharacterSystem::CmdAttackAnimation(uint8_t attacktype) {
  SendRpc(&CharacterSystem::RpcAttackAnimation, attacktype);
}

void CharacterSystem::RpcAttackAnimation(uint8_t attacktype) { PlayAttackAnimation(true, attacktype); }

void CharacterSystem::CmdattackTo(Vector3 direction, uint8_t attacktype) { PlayAttackAnimation(true, attacktype); }

void CharacterSystem::DoDamage(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                               uint8_t damage, float distance, uint8_t penetrate, int id, uint8_t team) {
  SendCommand(&CharacterSystem::CmddoDamage, origin, direction, num, spread, seed, damage, distance, penetrate, id,
              team);
}

void CharacterSystem::DoDamage() {
  DoDamage(GetTransform().Position() + DamageOffset, GetTransform().Forward(), 1, 0, 1, Damage, DamageLength,
           Penetrate, NetID, Team);
}

void CharacterSystem::CmddoDamage(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                                  uint8_t damage, float distance, uint8_t penetrate, int id, uint8_t team) {
  // The attacker is this character, whatever the command named, and it hits no harder, further or
  // through more than its own attack allows.
  id = NetID;
  team = Team;
  damage = std::min(damage, Damage);
  distance = std::isfinite(distance) ? std::clamp(distance, 0.0f, DamageLength) : 0.0f;
  penetrate = std::min(penetrate, Penetrate);
  SendRpc(&CharacterSystem::RpcdoDamage, origin, direction, num, spread, seed, damage, distance, penetrate, id, team);
}

void CharacterSystem::RpcdoDamage(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                                  uint8_t damage, float distance, uint8_t penetrate, int id, uint8_t team) {
  doDamage(origin, direction, num, spread, seed, damage, distance, penetrate, id, team);
}

void CharacterSystem::doDamage(Vector3 origin, Vector3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                               uint8_t damage, float distance, uint8_t penetrate, int id, uint8_t team) {
  if (FPSRayActive* ray = rayActive.Get())
    if (ray->ShootRay(origin, direction, num, spread, seed, damage, distance, penetrate, id, team)) PlayDamageSound();
  if (CharacterInventory* inv = inventory.Get(); inv && !IsMine) inv->EquipmentOnAction(direction, num, spread, seed);
}

void CharacterSystem::DoDamageByItemIndex(Vector3 origin, Vector3 direction, int itemid, uint8_t seed) {
  SendCommand(&CharacterSystem::CmddoDamagebyItemIndex, origin, direction, itemid, seed);
}

void CharacterSystem::CmddoDamagebyItemIndex(Vector3 origin, Vector3 direction, int itemid, uint8_t seed) {
  SendRpc(&CharacterSystem::RpcdoDamagebyItemIndex, origin, direction, itemid, seed);
}

void CharacterSystem::RpcdoDamagebyItemIndex(Vector3 origin, Vector3 direction, int itemid, uint8_t seed) {
  // Every peer recomputes the shot from the weapon's own values; an unknown index ends it quietly.
  ItemManager* items = Vornik::Of(*this).itemManager.Get();
  SceneObject* item = items ? items->GetFPSitem(itemid) : nullptr;
  FPSWeaponEquipment* gun = item ? item->GetComponent<FPSWeaponEquipment>() : nullptr;
  if (!gun) return;
  doDamage(origin, direction, gun->BulletNum, gun->Spread, seed, gun->Damage, gun->Distance, gun->MaxPenetrate, NetID,
           Team);
}

void CharacterSystem::DoOverlapDamage(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot,
                                      int id, uint8_t team) {
  if (FPSRayActive* ray = rayActive.Get())
    if (ray->OverlapTest(origin, direction, damage, distance, dot, id, team)) PlayDamageSound();
  SendCommand(&CharacterSystem::CmddoOverlapDamage, origin, direction, damage, distance, dot, id, team);
}

void CharacterSystem::CmddoOverlapDamage(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot,
                                         int id, uint8_t team) {
  id = NetID;
  team = Team;
  damage = std::min(damage, Damage);
  distance = std::isfinite(distance) ? std::clamp(distance, 0.0f, DamageLength) : 0.0f;
  if (!std::isfinite(dot)) dot = 1.0f;
  SendRpc(&CharacterSystem::RpcdoOverlapDamage, origin, direction, damage, distance, dot, id, team);
}

void CharacterSystem::RpcdoOverlapDamage(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot,
                                         int id, uint8_t team) {
  doOverlapDamage(origin, direction, damage, distance, dot, id, team);
}

void CharacterSystem::doOverlapDamage(Vector3 origin, Vector3 direction, uint8_t damage, float distance, float dot,
                                      int id, uint8_t team) {
  if (FPSRayActive* ray = rayActive.Get())
    if (ray->Overlap(origin, direction, damage, distance, dot, id, team)) PlayDamageSound();
  if (CharacterInventory* inv = inventory.Get(); inv && !IsMine) inv->EquipmentOnAction(direction, 1, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Interaction

void CharacterSystem::Interactive(SceneObject* target) {
  if (!target) return;
  auto* identity = target->GetComponent<NetworkIdentity>();
  if (!identity) return;
  SendCommand(&CharacterSystem::CmdDirectObjectInteractive, identity->NetId());
}

void CharacterSystem::CmdDirectObjectInteractive(uint32_t objectid) {
  NetworkSystem* net = GetWorld().GetSystem<NetworkSystem>();
  SceneObject* target = net ? net->FindObject(objectid) : nullptr;
  if (target) SendMessage(*target, CharacterMessages::Pickup, this);
}

void CharacterSystem::Interactive(Vector3 origin, Vector3 direction) {
  if (!IsMine) return;
  SendCommand(&CharacterSystem::CmdInteractive, origin, direction);
  if (rayActive.Get()) InteractionRay(origin, direction, CharacterMessages::PickupLocal, this);
}

void CharacterSystem::CmdInteractive(Vector3 origin, Vector3 direction) {
  if (rayActive.Get()) InteractionRay(origin, direction, CharacterMessages::Pickup, this);
}

void CharacterSystem::Checking(Vector3 origin, Vector3 direction) { InteractionRay(origin, direction, CharacterMessages::GetInfo, {}); }

void CharacterSystem::InteractionRay(Vector3 origin, Vector3 direction, const char* message, const std::any& arg) {
  if (direction.SqrMagnitude() < 1e-12f || !origin.IsFinite() || !direction.IsFinite()) return;
  // Interaction must reach world items' trigger colliders.
  std::vector<RaycastHit> hits = Physics::RaycastAll(GetWorld(), origin, direction.Normalized(), kInteractionReach,
                                                     Physics::kAllLayers, QueryTriggers::Collide);
  std::vector<Ref<SceneObject>> targets;
  for (const RaycastHit& hit : hits)
    if (hit.object) targets.emplace_back(hit.object);
  for (auto& r : targets)
    if (SceneObject* o = r.Get()) SendMessage(*o, message, arg);
}

// ---------------------------------------------------------------------------------------------
// Sounds

void CharacterSystem::PlayRandom(const std::vector<std::string>& clips) {
  AudioSource* source = Audiosource.Get();
  if (!source || clips.empty()) return;
  int pick = Random::Global().Range(0, static_cast<int>(clips.size()));
  source->PlayOneShot(clips[static_cast<size_t>(pick)], 1.0f);
}

void CharacterSystem::PlayIdleSound() { PlayRandom(SoundIdle); }
void CharacterSystem::PlayDamageSound() { PlayRandom(DamageSound); }

}  // namespace vk
