#pragma once
// The match manager of the battle-royale play scene. The host runs everything: the countdown after
// the scene loads, the plane phase, the stages of the shrinking play area (DeadArea), zone damage
// outside the moving boundary, the count of players alive, and the end of the match for each player
// (his rank when he dies, the win for the last one alive). Clients mirror the synchronised state and
// draw the safe circle and the boundary.
//
// Wire contract (do not reorder): synchronised PlayersAlive (0x1), PlayersAliveMax (0x2),
// CentreArea (0x4), Radius (0x8), LerpValue (0x10), IsBattleStart (0x20), no hooks; calls
// CmdStartNewArea -1035623132, RpcStartNewArea -952190982, TargetPlayerKilled 1261560566,
// TargetPlayerWin 1304071171.
//
// Time is the game time since the scene loaded, so a world stepped with a fixed frame time runs a
// whole match in moments.
#include <cstdint>
#include <vector>

#include "core/Vornik.h"
#include "match/ChatLog.h"
#include "match/DeadArea.h"
#include "platform/core/Ref.h"
#include "platform/core/TemplateRef.h"
#include "platform/net/NetworkBehaviour.h"

namespace vk {

class SceneObject;
class NetworkConnection;
class CharacterSystem;

class NetworkGameplayManager : public NetworkBehaviour {
  VK_COMPONENT(NetworkGameplayManager, NetworkBehaviour)
 public:
  // Attacker id of zone damage.
  static constexpr int kZoneAttackerId = -10;
  static constexpr float kDamageInterval = 1.0f;

  Ref<ChatLog> chatLog;
  float timeTmp = 0;
  float CountdownToPlane = 10.0f;
  TemplateRef AirplaneObject;
  std::vector<::vk::DeadArea> DeadAreas;
  int currentArea = 0;
  int PlayersAlive = 0;
  int PlayersAliveMax = 0;
  Vector3 CentreArea;
  float Radius = 0;
  float LerpValue = 0;
  bool IsBattleStart = false;
  bool IsBattleEnded = false;
  TemplateRef SafeArea;
  TemplateRef DeadArea;
  // Off: after the last stage's movement the host stops zone damage and its own area visuals.
  // On: both keep running with the last stage's damage, so that nobody outside the final circle is
  // safe and a match always ends.
  bool KeepDamageAfterFinalStage = false;
  float timeAreaTmp = 0;
  Ref<SceneObject> safeArea;
  Ref<SceneObject> lastDeadArea;
  Vector3 scaleTmp;
  Vector3 positionTmp;
  float timeEscapeTmp = 0;
  bool isEscape = false;
  Ref<SceneObject> Pular;
  Ref<SceneObject> Agaxar;
  Ref<SceneObject> Inventory;
  bool PularBool = false;
  int EndgameRanked = 0;
  std::vector<Ref<SceneObject>> allPlayer;
  uint8_t currentAreaDamage = 0;
  float dmTimeTmp = 0;
  std::vector<Ref<SceneObject>> AIs;
  bool alreadyEquip = false;

  static void Reflect(TypeBuilder<NetworkGameplayManager>& t);
  static void ReflectNet(NetBuilder<NetworkGameplayManager>& n);

  void OnCreate() override;
  void OnStart() override;
  void FrameUpdate() override;

  void ClearChat() {
    if (ChatLog* c = chatLog.Get()) c->Clear();
  }

  // --- host operations ---
  // A player's character died: his client learns his rank, counted now (the living characters
  // tagged "Player" plus one), so a death reported before the next count is not ranked too low.
  // The host's frame count reports every human player (NetID != -1) who died during the battle
  // through this, once per death, before it looks for the winner.
  void PlayerKilled(NetworkConnection* target);
  void PlayerWin(NetworkConnection* target);
  void SpawnPlane(bool drop, Vector3 passingTo);
  void SpawnAI();
  void EquipItemAI();
  void getInThePlane();
  void damageUpdate();
  // The living characters tagged "Player" at this moment.
  int CountPlayersAlive() const;

  // pos plus a uniformly random offset inside the circle of `radius` on the ground plane.
  Vector3 GetArea(Vector3 pos, float radius);
  // Opens the HUD's "Win" or "Lose" page.
  void GameOver(bool isWin);

  // --- network messages ---
  void CmdStartNewArea(Vector3 position, Vector3 scale, int index);
  void RpcStartNewArea(Vector3 position, Vector3 scale, int index);
  void TargetPlayerKilled(NetworkConnection* target, int currentRank);
  void TargetPlayerWin(NetworkConnection* target);

 private:
  float Now() const;
  void CountPlayers();
  // `alive`: the living players this frame counted, so the rank needs no second scan of the scene.
  void ReportDeath(CharacterSystem& c, int alive);
  bool MarkReported(CharacterSystem& c);  // false when this death was reported already
  void EndBattle();
  void Countdown();
  void UpdateArea();
  // Host part of the area update; false when the frame ends early (after the last stage).
  bool AdvanceStages();
  void UpdateVisuals();
  float SafeTemplateHeight();
  Vector3 SafeScale();

  void SetPlayersAlive(int v) { SetSyncVar(&NetworkGameplayManager::PlayersAlive, v); }
  void SetPlayersAliveMax(int v) { SetSyncVar(&NetworkGameplayManager::PlayersAliveMax, v); }
  void SetCentreArea(Vector3 v) { SetSyncVar(&NetworkGameplayManager::CentreArea, v); }
  void SetRadius(float v) { SetSyncVar(&NetworkGameplayManager::Radius, v); }
  void SetLerpValue(float v) { SetSyncVar(&NetworkGameplayManager::LerpValue, v); }
  void SetIsBattleStart(bool v) { SetSyncVar(&NetworkGameplayManager::IsBattleStart, v); }

  float safeTemplateHeight = -1;  // y scale of the SafeArea template, read once
  // Characters whose death this match has reported (cleared when one is alive again).
  std::vector<Ref<CharacterSystem>> reportedDead;
};

}  // namespace vk
