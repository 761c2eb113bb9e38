#pragma once
// Networked hit points of a character, vehicle or breakable object: identity of its owner, damage
// applied on the host only, death with a named killer, a dead body copying the living pose, and
// respawn. Characters, vehicles and treasure boxes derive from it.
//
// Wire contract (do not reorder): synchronised HP (0x1, hook OnHPChanged), Team (0x2), NetID (0x4),
// UserID (0x8), UserName (0x10), LastHitByID (0x20); calls CmdOnDead 520619233, RpcODead 1287728543,
// CmdRespawn 1407909610, RpcRespawn -117768620.
#include <cstdint>
#include <string>
#include <vector>

#include "characters/DamagePackage.h"
#include "platform/core/TemplateRef.h"
#include "platform/net/NetworkBehaviour.h"

namespace vk {

class AudioSource;

class DamageManager : public NetworkBehaviour {
  VK_COMPONENT(DamageManager, NetworkBehaviour)
 public:
  bool IsAlive = true;
  uint8_t HP = 100;
  uint8_t HPmax = 100;
  TemplateRef DeadReplacement;
  float DeadReplaceLifeTime = 180;
  bool DestroyOnDead = true;
  std::vector<std::string> SoundPain;  // clip names
  Ref<AudioSource> Audiosource;
  bool dieByLifeTime = false;
  bool spectreThis = false;
  uint8_t Team = 0;
  int NetID = -1;
  std::string UserID;
  std::string UserName;
  int LastHitByID = -1;
  Vector3 directionHit;
  uint8_t lastHP = 0;
  bool alreadyDead = false;
  bool isQuitting = false;

  static void Reflect(TypeBuilder<DamageManager>& t);
  static void ReflectNet(NetBuilder<DamageManager>& n);

  // --- virtual operations, in slot order ---
  virtual void SetEnable(bool enable);
  virtual void OnKilled(int killer, int me, const std::string& killtype) {}
  virtual void OnThisThingDead() {}
  virtual void OnRespawn() { alreadyDead = false; }
  virtual void OnDestroyed() {}

  // Records the direction, runs the damage rule, then plays one pain sound.
  void ApplyDamage(uint8_t damage, Vector3 direction, int attackerID, uint8_t team);
  void DirectDamage(const DamagePackage& pack);
  // The damage rule; only the host changes hit points.
  void DoApplyDamage(uint8_t damage, Vector3 direction, int attackerID, uint8_t team);
  void OnHPChanged(uint8_t hp);
  void ReSpawn(int spawner);
  void ReSpawn(uint8_t team, int spawner);
  void DamageUpdate();
  void SpawnDeadBody();
  void LookAfterDead(SceneObject& body);
  void CopyTransformsRecurse(Transform& src, SceneObject& dst);

  // --- network messages ---
  void CmdOnDead(int killer, int me, std::string killtype);
  void RpcODead(int killer, int me, std::string killtype);
  void CmdRespawn(uint8_t team, int spawner);
  void RpcRespawn(uint8_t team, int spawner);

  // The local player's own copy (its NetID is the local player's connection id).
  virtual bool IsLocalPlayersOwn() const;

  void OnStart() override;
  void FrameUpdate() override { DamageUpdate(); }
  void OnApplicationQuit() override { isQuitting = true; }
  void OnStartClient() override;
  void OnNetworkDestroy() override;

 protected:
  // Replicated setters: the host marks the variable dirty (and runs the HP hook), clients assign.
  void SetHP(uint8_t value) { SetSyncVar(&DamageManager::HP, value); }
  void SetTeam(uint8_t value) { SetSyncVar(&DamageManager::Team, value); }
  void SetLastHitByID(int value) { SetSyncVar(&DamageManager::LastHitByID, value); }
};

}  // namespace vk
