/*
 * Registers the character's fields and network messages, finds the components it works with, and
 * runs its per-frame update. OnCreate caches the sibling components and starts the replication
 * state from the current transform. After that CharacterUpdate settles the sending rate and
 * ownership for the frame before it hands over to transform replication and damage. The movement,
 * attack and interaction methods share the references and flags prepared here.
 */
#include "characters/CharacterSystem.h"

#include "characters/CharacterHeldItem.h"
#include "characters/CharacterMotor.h"
#include "combat/FPSRayActive.h"
#include "core/GameManager.h"
#include "core/Vornik.h"
#include "items/CharacterInventory.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/CharacterController.h"
#include "platform/random/Random.h"

namespace vk {

namespace {
constexpr float kIdleSendRate = 1.0f;  // host-simulated characters that see no player
}  // namespace

// Sit and DoDamage are overloaded, so the casts below pick the versions without parameters; a bare
// member pointer would be ambiguous.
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

// The four variables are registered in the order of their bits in the header's wire contract, 0x40
// up to 0x200. Transform updates can go unreliably because each carries a whole position and
// heading, so the next one makes up for a lost one. A state change or an attack is sent once and
// has no such successor, so those calls do not ask for the unreliable channel.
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
      .Command("CmdInteractive", 93629418, &CharacterSystem::CmdInteractive)
      .Command("CmdRequestThrowObject", -723144274, &CharacterSystem::CmdRequestThrowObject);
}

// Creation and the per-frame update. Transform replication, movement, attacks and interaction
// live in CharacterSystemReplication.cpp, ...Movement.cpp, ...Combat.cpp and ...Interaction.cpp.

void CharacterSystem::OnCreate() {
  // A component the object lacks leaves its reference empty, and users test for that: without a
  // motor Move does nothing, and without an audio source PlayRandom stays silent.
  SceneObject& o = Owner();
  Motor = o.GetComponent<CharacterMotor>();
  controller = o.GetComponent<CharacterController>();
  Audiosource = o.GetComponent<AudioSource>();
  animator = o.GetComponent<Animator>();
  rayActive = o.GetComponent<FPSRayActive>();
  inventory = o.GetComponent<CharacterInventory>();
  heldItem = o.GetComponent<CharacterHeldItem>();
  // A plain factor on the requested movement in MoveTo and MoveToPosition, so 1 leaves the speed
  // unchanged.
  spdMovAtkMult = 1;
  // Every position and rotation record starts from the current transform, so none still holds its
  // default value when TransformReplication first runs.
  positionSync = GetTransform().Position();
  rotationYSync = GetTransform().EulerAngles().y;
  positionLate = positionSync;
  positionLastTrip = positionSync;
  previousPosition = positionSync;
  positionInterpolate = positionSync;
  rotationInterpolate = GetTransform().Rotation();
}

void CharacterSystem::CharacterUpdate() {
  // Starting from SendRate each frame makes the idle rate below temporary: it ends in the first
  // frame in which isSeeAround is set.
  currentSendingRate = SendRate;
  GameManager* gm = Vornik::Of(*this).gameManager.Get();
  // Worked out anew each frame, so it follows a change of PlayerNetID or NetID. The test against
  // -1 keeps a character without a player from counting as the local one when PlayerNetID is -1
  // too.
  IsMine = gm && gm->PlayerNetID == NetID && NetID != -1;
  if (!isSeeAround && NetID == -1) currentSendingRate = kIdleSendRate;
  // Runs after the rate and IsMine are settled, so replication works with this frame's values and
  // not the last frame's.
  TransformReplication();
  DamageUpdate();
}

// Sounds

void CharacterSystem::PlayRandom(const std::vector<std::string>& clips) {
  AudioSource* source = Audiosource.Get();
  // The empty test has to come before the draw, since an empty list has no valid index.
  if (!source || clips.empty()) return;
  // Indexing relies on Range leaving out its upper bound: with three clips, pick is 0, 1 or 2.
  int pick = Random::Global().Range(0, static_cast<int>(clips.size()));
  source->PlayOneShot(clips[static_cast<size_t>(pick)], 1.0f);
}

void CharacterSystem::PlayIdleSound() { PlayRandom(SoundIdle); }
// The attack code calls this when a ray or overlap test of this character returns true, so these
// clips belong to hits it deals.
void CharacterSystem::PlayDamageSound() { PlayRandom(DamageSound); }

}  // namespace vk
