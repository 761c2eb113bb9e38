#include "characters/DamageManager.h"

#include <algorithm>

#include "characters/DamageMessages.h"
#include "core/GameManager.h"
#include "core/PlayerManager.h"
#include "core/SpectreCamera.h"
#include "core/Vornik.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Messages.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/physics/Rigidbody.h"
#include "platform/random/Random.h"
#include "platform/render/Renderer.h"

namespace vk {

namespace {
constexpr float kDestroyOnDeadDelay = 5.0f;
constexpr float kShortDeadBodyLife = 3.0f;
constexpr float kDeadBodyPush = 5.0f;  // velocity change per unit of hit direction
}  // namespace

void DamageManager::Reflect(TypeBuilder<DamageManager>& t) {
  t.Field("HP", &DamageManager::HP)
      .Field("HPmax", &DamageManager::HPmax)
      .Field("DeadReplacement", &DamageManager::DeadReplacement)
      .Field("DeadReplaceLifeTime", &DamageManager::DeadReplaceLifeTime)
      .Field("DestroyOnDead", &DamageManager::DestroyOnDead)
      .Field("SoundPain", &DamageManager::SoundPain)
      .Field("Audiosource", &DamageManager::Audiosource)
      .Field("dieByLifeTime", &DamageManager::dieByLifeTime)
      .Field("spectreThis", &DamageManager::spectreThis)
      .Field("Team", &DamageManager::Team)
      .Field("NetID", &DamageManager::NetID)
      .Field("UserID", &DamageManager::UserID)
      .Field("UserName", &DamageManager::UserName)
      .Field("LastHitByID", &DamageManager::LastHitByID)
      .Field("IsAlive", &DamageManager::IsAlive)
      .Method(DamageMessages::DirectDamage, &DamageManager::DirectDamage)
      .Method("DamageUpdate", &DamageManager::DamageUpdate)
      .Method("ReSpawn", static_cast<void (DamageManager::*)(int)>(&DamageManager::ReSpawn));
}

void DamageManager::ReflectNet(NetBuilder<DamageManager>& n) {
  n.Var("HP", &DamageManager::HP, &DamageManager::OnHPChanged)
      .Var("Team", &DamageManager::Team)
      .Var("NetID", &DamageManager::NetID)
      .Var("UserID", &DamageManager::UserID)
      .Var("UserName", &DamageManager::UserName)
      .Var("LastHitByID", &DamageManager::LastHitByID)
      .Command("CmdOnDead", 520619233, &DamageManager::CmdOnDead)
      .ClientRpc("RpcODead", 1287728543, &DamageManager::RpcODead)
      .Command("CmdRespawn", 1407909610, &DamageManager::CmdRespawn)
      .ClientRpc("RpcRespawn", -117768620, &DamageManager::RpcRespawn);
}

void DamageManager::OnStart() {
  if (!Audiosource.Get()) Audiosource = Owner().GetComponent<AudioSource>();
}

void DamageManager::OnStartClient() {
  // The state this copy arrived with counts as the previous hit points, so that a first hit that
  // kills still leaves a dead body here.
  lastHP = HP;
  // A client joining late sees dead objects hidden.
  if (HP == 0) SetEnable(false);
}

void DamageManager::OnNetworkDestroy() {
  if (!isQuitting) OnDestroyed();
  // Removing the player from the players table belongs to the scores subsystem; it hooks in here.
}

bool DamageManager::IsLocalPlayersOwn() const {
  GameManager* gm = Vornik::Of(*this).gameManager.Get();
  return gm && NetID != -1 && NetID == gm->PlayerNetID;
}

void DamageManager::ApplyDamage(uint8_t damage, Vector3 direction, int attackerID, uint8_t team) {
  directionHit = direction;
  DoApplyDamage(damage, direction, attackerID, team);
  AudioSource* source = Audiosource.Get();
  if (source && !SoundPain.empty()) {
    int pick = Random::Global().Range(0, static_cast<int>(SoundPain.size()));
    source->PlayOneShot(SoundPain[static_cast<size_t>(pick)], 1.0f);
  }
}

void DamageManager::DirectDamage(const DamagePackage& pack) {
  ApplyDamage(pack.Damage, pack.Direction, pack.ID, pack.Team);
}

void DamageManager::DoApplyDamage(uint8_t damage, Vector3 direction, int attackerID, uint8_t team) {
  // 1. Only the host applies damage.
  if (!IsServer()) return;
  // 2. No damage before the battle has started.
  if (GameManager* gm = Vornik::Of(*this).gameManager.Get(); gm && !gm->IsBattleStart) return;
  // 3. The hit is recorded.
  directionHit = direction;
  lastHP = HP;
  SetLastHitByID(attackerID);
  // 4. No friendly fire; team 0 never protects.
  if (team != 0 && team == Team) return;
  // 5. Nothing more happens to the dead: HP already 0, or dead with HP raised since (healing).
  if (HP == 0 || !IsAlive) return;
  // 6. Computed in int so a large hit never wraps.
  int left = static_cast<int>(HP) - static_cast<int>(damage);
  SetHP(static_cast<uint8_t>(std::max(0, left)));
  // 7. Death: the host issues the death message at once.
  if (HP == 0) {
    // The host's own issue of CmdOnDead: its body runs here (the network entry point refuses the
    // command from clients, see CmdOnDead).
    SendRpc(&DamageManager::RpcODead, LastHitByID, NetID, std::string("Kill"));
  }
}

void DamageManager::CmdOnDead(int killer, int me, std::string killtype) {
  // Reached only when a client sends it. Only the host's damage rule may declare a death; a client
  // that owns this object could otherwise name killers, re-score kills and delete saves at will.
  Log::Warning("CmdOnDead from a client was refused ({} -> {})", killer, me);
}

void DamageManager::RpcODead(int killer, int me, std::string killtype) {
  OnThisThingDead();
  OnKilled(killer, me, killtype);
  if (DestroyOnDead) GetWorld().Destroy(Owner(), kDestroyOnDeadDelay);
}

void DamageManager::OnHPChanged(uint8_t hp) {
  if (hp == 0) {
    SetEnable(false);
  } else if (hp >= HPmax && !IsAlive) {
    SetEnable(true);  // the revive after a respawn
  }
  if (!IsAlive && lastHP != 0 && !alreadyDead) {
    SpawnDeadBody();
    alreadyDead = true;
  }
  lastHP = HP;
  HP = hp;
}

void DamageManager::SetEnable(bool enable) {
  IsAlive = enable;
  for (Transform* child : std::vector<Transform*>(GetTransform().Children())) child->Owner().SetActive(enable);
  Renderer::SetEnabledInChildren(Owner(), enable);
}

void DamageManager::ReSpawn(int spawner) { SendCommand(&DamageManager::CmdRespawn, Team, spawner); }

void DamageManager::ReSpawn(uint8_t team, int spawner) { SendCommand(&DamageManager::CmdRespawn, team, spawner); }

void DamageManager::CmdRespawn(uint8_t team, int spawner) {
  // Only the dead come back: a respawn of a living character would heal it to full, which a client
  // that owns it could ask for at will.
  if (HP != 0 && IsAlive) {
    Log::Warning("Respawn of a living character was refused (NetID {})", NetID);
    return;
  }
  SetHP(HPmax);
  SetTeam(team);
  SendRpc(&DamageManager::RpcRespawn, team, spawner);
}

void DamageManager::RpcRespawn(uint8_t team, int spawner) {
  SetHP(HPmax);
  SetTeam(team);
  if (IsLocalPlayersOwn()) {
    if (PlayerManager* pm = Vornik::Of(*this).playerManager.Get()) GetTransform().SetPosition(pm->FindASpawnPoint(spawner));
    Log::Info("RPC respawn");
  }
  OnRespawn();
  SendMessage(Owner(), DamageMessages::Respawn);
}

void DamageManager::DamageUpdate() {
  if (HP > HPmax) SetHP(HPmax);
}

void DamageManager::SpawnDeadBody() {
  if (isQuitting || !DeadReplacement.IsSet()) return;
  SceneObject* body = GetWorld().Instantiate(DeadReplacement, GetTransform().Position(), Quaternion::Identity());
  if (!body) return;
  LookAfterDead(*body);
  CopyTransformsRecurse(GetTransform(), *body);
  if (dieByLifeTime) DeadReplaceLifeTime = kShortDeadBodyLife;
  GetWorld().Destroy(*body, DeadReplaceLifeTime);
}

void DamageManager::LookAfterDead(SceneObject& body) {
  if (!spectreThis) return;
  if (SpectreCamera* cam = GetWorld().FindFirst<SpectreCamera>()) cam->LookingAtObject(&body);
}

void DamageManager::CopyTransformsRecurse(Transform& src, SceneObject& dst) {
  Transform& d = dst.GetTransform();
  d.SetPosition(src.Position());
  d.SetRotation(src.Rotation());
  if (Rigidbody* rb = dst.GetComponent<Rigidbody>()) rb->AddForce(directionHit * kDeadBodyPush, ForceMode::VelocityChange);
  for (Transform* child : std::vector<Transform*>(d.Children())) {
    // The source's child of the same name; body children without a namesake keep their pose.
    for (Transform* candidate : src.Children())
      if (candidate->Owner().Name() == child->Owner().Name()) {
        CopyTransformsRecurse(*candidate, child->Owner());
        break;
      }
  }
}

}  // namespace vk
