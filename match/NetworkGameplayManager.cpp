/*
 * Runs the match: the host counts living players, starts the battle after a countdown, steps
 * through the play-area stages, hurts those outside and tells clients how their players finished.
 * FrameUpdate drives it, counting first, then the countdown, then the area. The boundary moves
 * from positionTmp and scaleTmp to the circle given by CentreArea and Radius, with LerpValue as
 * the fraction covered. Clients do not step the stages; they place the same objects from
 * synchronised values and the stage call.
 */
#include "match/NetworkGameplayManager.h"

#include <algorithm>
#include <cmath>

#include "characters/CharacterSystem.h"
#include "core/GameManager.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/math/Scalar.h"
#include "platform/net/NetworkConnection.h"
#include "platform/random/Random.h"
#include "ui/PlayerHUDCanvas.h"

namespace vk {

namespace {
constexpr const char* kPlayerTag = "Player";
}  // namespace

void NetworkGameplayManager::Reflect(TypeBuilder<NetworkGameplayManager>& t) {
  t.Field("chatLog", &NetworkGameplayManager::chatLog)
      .Field("CountdownToPlane", &NetworkGameplayManager::CountdownToPlane)
      .Field("AirplaneObject", &NetworkGameplayManager::AirplaneObject)
      .Field("DeadAreas", &NetworkGameplayManager::DeadAreas)
      .Field("CentreArea", &NetworkGameplayManager::CentreArea)
      .Field("SafeArea", &NetworkGameplayManager::SafeArea)
      .Field("DeadArea", &NetworkGameplayManager::DeadArea)
      .Field("KeepDamageAfterFinalStage", &NetworkGameplayManager::KeepDamageAfterFinalStage)
      .Field("Inventory", &NetworkGameplayManager::Inventory)
      .Field("currentArea", &NetworkGameplayManager::currentArea)
      .Field("PlayersAlive", &NetworkGameplayManager::PlayersAlive)
      .Field("PlayersAliveMax", &NetworkGameplayManager::PlayersAliveMax)
      .Field("Radius", &NetworkGameplayManager::Radius)
      .Field("LerpValue", &NetworkGameplayManager::LerpValue)
      .Field("IsBattleStart", &NetworkGameplayManager::IsBattleStart)
      .Field("IsBattleEnded", &NetworkGameplayManager::IsBattleEnded)
      .Field("EndgameRanked", &NetworkGameplayManager::EndgameRanked)
      .Method("EquipItemAI", &NetworkGameplayManager::EquipItemAI)
      .Method("damageUpdate", &NetworkGameplayManager::damageUpdate);
}

// currentArea is not synchronised here; clients receive it through RpcStartNewArea together with
// the boundary's starting pose.
void NetworkGameplayManager::ReflectNet(NetBuilder<NetworkGameplayManager>& n) {
  n.Var("PlayersAlive", &NetworkGameplayManager::PlayersAlive)
      .Var("PlayersAliveMax", &NetworkGameplayManager::PlayersAliveMax)
      .Var("CentreArea", &NetworkGameplayManager::CentreArea)
      .Var("Radius", &NetworkGameplayManager::Radius)
      .Var("LerpValue", &NetworkGameplayManager::LerpValue)
      .Var("IsBattleStart", &NetworkGameplayManager::IsBattleStart)
      .Command("CmdStartNewArea", -1035623132, &NetworkGameplayManager::CmdStartNewArea)
      .ClientRpc("RpcStartNewArea", -952190982, &NetworkGameplayManager::RpcStartNewArea)
      .TargetRpc("TargetPlayerKilled", 1261560566, &NetworkGameplayManager::TargetPlayerKilled)
      .TargetRpc("TargetPlayerWin", 1304071171, &NetworkGameplayManager::TargetPlayerWin);
}

float NetworkGameplayManager::Now() const { return static_cast<float>(GetWorld().Time().timeSinceSceneLoad); }

void NetworkGameplayManager::OnCreate() {
  World& w = GetWorld();
  if (SceneObject* c = w.FindByName("c")) {
    Agaxar = c;
    c->SetActive(false);
  }
  if (SceneObject* p = w.FindByName("Pular")) {
    Pular = p;
    p->SetActive(false);
  }
  // The status and result texts find the match through this registry entry.
  Vornik::Of(*this).NetworkGameplay = this;
  if (!chatLog.Get()) chatLog = Owner().GetComponent<ChatLog>();
}

void NetworkGameplayManager::OnStart() {
  IsBattleEnded = false;
  IsBattleStart = false;
  if (GameManager* gm = Vornik::Of(*this).gameManager.Get()) {
    gm->IsBattleStart = false;
    gm->IsBattleEnded = false;
    gm->IsPlaying = true;
  }
  // Start of the countdown, on the same clock that Countdown and the status line compare against.
  timeTmp = Now();
}

void NetworkGameplayManager::FrameUpdate() {
  if (IsServer()) {
    // Counting before the countdown means the frame that starts the battle does not judge it;
    // deaths and a winner are first looked for in the next frame.
    CountPlayers();
    if (!IsBattleStart) Countdown();
  }
  if (IsBattleStart) UpdateArea();
}

int NetworkGameplayManager::CountPlayersAlive() const {
  int alive = 0;
  for (SceneObject* o : GetWorld().FindAllWithTag(kPlayerTag)) {
    CharacterSystem* c = o->GetComponent<CharacterSystem>();
    if (c && c->IsAlive) ++alive;
  }
  return alive;
}

// Rebuilds allPlayer, which damageUpdate walks later in the same frame, and gathers the dead that
// have a NetID other than -1. They are reported only after the whole count is known, so characters
// found dead in the same frame share a rank.
void NetworkGameplayManager::CountPlayers() {
  allPlayer.clear();
  int alive = 0;
  CharacterSystem* last = nullptr;
  std::vector<CharacterSystem*> died;
  for (SceneObject* o : GetWorld().FindAllWithTag(kPlayerTag)) {
    allPlayer.emplace_back(o);
    CharacterSystem* c = o->GetComponent<CharacterSystem>();
    if (!c) continue;
    if (c->IsAlive) {
      last = c;
      ++alive;
    } else if (c->NetID != -1) {
      died.push_back(c);
    }
  }
  // Set before the early return below, so the number also stays current during the countdown and
  // after the decision.
  SetPlayersAlive(alive);
  // Alive again (a respawn): a later death is a new one.
  reportedDead.erase(std::remove_if(reportedDead.begin(), reportedDead.end(),
                                    [](const Ref<CharacterSystem>& r) { return !r.Get() || r.Get()->IsAlive; }),
                     reportedDead.end());
  if (!IsBattleStart || IsBattleEnded) return;
  for (CharacterSystem* c : died) ReportDeath(*c, alive);
  if (alive <= 1) {
    // Only a human wins; an AI survivor (or nobody) ends the match without a winner.
    if (last && last->NetID != -1) PlayerWin(last->ConnectionToClient());
    // Sets IsBattleEnded, which makes later counts return early, so the winner is told once.
    EndBattle();
  }
}

// Returns true only for the first report of a death. ReportDeath and PlayerKilled share the list,
// so whichever comes first sends the message; CountPlayers removes the entry when the character
// lives again.
bool NetworkGameplayManager::MarkReported(CharacterSystem& c) {
  for (const Ref<CharacterSystem>& r : reportedDead)
    if (r.Get() == &c) return false;
  reportedDead.emplace_back(&c);
  return true;
}

void NetworkGameplayManager::ReportDeath(CharacterSystem& c, int alive) {
  NetworkConnection* conn = c.ConnectionToClient();
  // The connection is tested first, so a character without one is not marked as reported. The rank
  // is one more than the number still alive: 4 survivors make it 5.
  if (conn && MarkReported(c)) SendTargetRpc(&NetworkGameplayManager::TargetPlayerKilled, conn, alive + 1);
}

void NetworkGameplayManager::EndBattle() {
  IsBattleEnded = true;
  Log::Info("The match is decided: {} player(s) alive", PlayersAlive);
  if (GameManager* gm = Vornik::Of(*this).gameManager.Get()) gm->IsBattleEnded = true;
}

void NetworkGameplayManager::Countdown() {
  // With timeTmp 2 and a countdown of 30 the battle starts in the first frame later than 32.
  if (!(Now() > timeTmp + CountdownToPlane)) return;
  SpawnPlane(false, Vector3{0, 0, 0});
  isEscape = false;
  // The waiting time of stage 0 runs from here.
  timeAreaTmp = Now();
  // Synchronised, so clients also begin their area updates once it arrives.
  SetIsBattleStart(true);
  if (GameManager* gm = Vornik::Of(*this).gameManager.Get()) gm->IsBattleStart = true;
  IsBattleEnded = false;
  getInThePlane();
}

void NetworkGameplayManager::SpawnPlane(bool drop, Vector3 passingTo) {
  // The transport and supply plane, its spawner and its seats come with the sky-diving subsystem;
  // until then no plane exists and the battle starts without one.
  (void)drop;
  (void)passingTo;
}

void NetworkGameplayManager::SpawnAI() {
  // AI opponents come with the AI shooter's spawner; without one no AI is spawned.
}

void NetworkGameplayManager::EquipItemAI() {
  // Starter items and fighting mode for the spawned AIs; none exist yet.
  alreadyEquip = true;
}

void NetworkGameplayManager::getInThePlane() {
  SpawnAI();
  if (SceneObject* inv = Inventory.Get()) {
    // Shown and hidden twice so its pages initialise; it ends hidden.
    inv->SetActive(true);
    inv->SetActive(false);
    inv->SetActive(true);
    inv->SetActive(false);
  }
  // Seating every player (and counting PlayersAliveMax) happens when a plane exists.
}

void NetworkGameplayManager::PlayerKilled(NetworkConnection* target) {
  if (!IsServer()) return;
  // A death of the connection's own character is reported once, whoever reports it first.
  SceneObject* player = target ? target->PlayerObject(0) : nullptr;
  CharacterSystem* c = player ? player->GetComponent<CharacterSystem>() : nullptr;
  // Only a dead character is checked against the list; with a living or absent one the message
  // goes out on every call.
  if (c && !c->IsAlive && !MarkReported(*c)) return;
  // Counted afresh, since PlayersAlive dates from the last CountPlayers and may still include this
  // death.
  SendTargetRpc(&NetworkGameplayManager::TargetPlayerKilled, target, CountPlayersAlive() + 1);
}

void NetworkGameplayManager::PlayerWin(NetworkConnection* target) {
  if (!IsServer()) return;
  SendTargetRpc(&NetworkGameplayManager::TargetPlayerWin, target);
}

void NetworkGameplayManager::TargetPlayerKilled(NetworkConnection*, int currentRank) {
  Log::Info("*** You got kill at rank {}", currentRank);
  // Stored before the page opens, so the result text can show the rank at once.
  EndgameRanked = currentRank;
  GameOver(false);
}

void NetworkGameplayManager::TargetPlayerWin(NetworkConnection*) {
  EndgameRanked = 1;
  GameOver(true);
}

void NetworkGameplayManager::GameOver(bool isWin) {
  if (PlayerHUDCanvas* hud = Vornik::Of(*this).Hud.Get()) hud->OpenPanelByName(isWin ? "Win" : "Lose");
}

// Runs on the server and passes the boundary's starting pose and stage number on to the clients.
void NetworkGameplayManager::CmdStartNewArea(Vector3 position, Vector3 scale, int index) {
  SendRpc(&NetworkGameplayManager::RpcStartNewArea, position, scale, index);
}

void NetworkGameplayManager::RpcStartNewArea(Vector3 position, Vector3 scale, int index) {
  // Kept in fields even when the boundary does not exist yet; UpdateVisuals uses them once it
  // does.
  positionTmp = position;
  scaleTmp = scale;
  currentArea = index;
  if (SceneObject* b = lastDeadArea.Get()) {
    b->GetTransform().SetPosition(position);
    b->GetTransform().SetLocalScale(scale);
  }
}

// Picks a random point within radius of pos on the ground plane, leaving the height unchanged.
Vector3 NetworkGameplayManager::GetArea(Vector3 pos, float radius) {
  Vector2 u = Random::Global().InsideUnitCircle();
  return pos + Vector3{u.x * radius, 0, u.y * radius};
}

float NetworkGameplayManager::SafeTemplateHeight() {
  // A negative value means the template has not been read yet. The result is kept, and stays 1
  // when no template is set or no prototype is found.
  if (safeTemplateHeight < 0) {
    safeTemplateHeight = 1;
    if (SafeArea.IsSet())
      if (SceneObject* proto = GetWorld().Content().Prototype(SafeArea.id))
        safeTemplateHeight = proto->GetTransform().LocalScale().y;
  }
  return safeTemplateHeight;
}

// Doubled because the x and z scales are diameters: radius 200 with template height 1 gives (400,
// 2, 400).
Vector3 NetworkGameplayManager::SafeScale() { return Vector3{Radius, SafeTemplateHeight(), Radius} * 2.0f; }

// Creates the two area objects when missing, shows them from stage 1 on, lets the host advance the
// stages and deal damage, then places the objects on every peer.
void NetworkGameplayManager::UpdateArea() {
  World& w = GetWorld();
  if (!safeArea.Get() && SafeArea.IsSet()) safeArea = w.Instantiate(SafeArea, Vector3{}, Quaternion::Identity());
  if (!lastDeadArea.Get() && DeadArea.IsSet())
    lastDeadArea = w.Instantiate(DeadArea, Vector3{}, Quaternion::Identity());
  bool shown = currentArea > 0;
  for (SceneObject* o : {safeArea.Get(), lastDeadArea.Get()})
    if (o && o->ActiveSelf() != shown) o->SetActive(shown);

  // Also guards the indexing in AdvanceStages; with an empty stage list nothing advances and
  // nobody is hurt.
  if (IsServer() && currentArea < static_cast<int>(DeadAreas.size())) {
    // False means the last stage is over and damage is not kept, so both damage and the placing of
    // the objects stop on the host.
    if (!AdvanceStages()) return;
    damageUpdate();
  }
  UpdateVisuals();
}

// Each stage waits Time seconds, then moves the boundary for EscapeTime. With 60 and 30, a stage
// entered at 100 waits until 160 and ends just after 190; at 175 LerpValue is 1 - (190 - 175) / 30
// = 0.5. Returns false only when the final stage has finished and KeepDamageAfterFinalStage is
// off.
bool NetworkGameplayManager::AdvanceStages() {
  float now = Now();
  // Stays 0 during the wait, which holds the boundary at its starting pose.
  SetLerpValue(0);
  const vk::DeadArea stage = DeadAreas[static_cast<size_t>(currentArea)];
  currentAreaDamage = stage.Damage;
  SetRadius(stage.Radius);
  if (now < timeAreaTmp + stage.Time) return true;
  // Records the start of the movement once per stage; without the flag the time would be renewed
  // every frame and the movement would never end.
  if (!isEscape) {
    timeEscapeTmp = now;
    isEscape = true;
  }
  // The elapsed fraction of the movement (the visuals clamp it).
  if (currentArea >= 1 && stage.EscapeTime > 0)
    SetLerpValue(1 - ((stage.EscapeTime + timeEscapeTmp) - now) / stage.EscapeTime);
  else if (currentArea >= 1)
    SetLerpValue(1);
  if (!(now > timeEscapeTmp + stage.EscapeTime)) return true;
  if (lastDeadArea.Get()) {
    // The circle just reached becomes the start of the next movement, so it must be taken before
    // CentreArea is replaced below.
    positionTmp = CentreArea;
    scaleTmp = SafeScale();
  }
  bool last = currentArea + 1 >= static_cast<int>(DeadAreas.size());
  // The index stays on the final stage, so this point is reached again every frame from now on.
  if (last) return KeepDamageAfterFinalStage;
  isEscape = false;
  currentArea += 1;
  timeAreaTmp = now;
  const vk::DeadArea& next = DeadAreas[static_cast<size_t>(currentArea)];
  // Radius still belongs to the finished stage. Going from 300 to 120 moves the centre at most
  // 180, so the new circle lies within the old one; a larger next radius keeps the centre.
  SetCentreArea(GetArea(CentreArea, std::max(0.0f, Radius - next.Radius)));
  SendCommand(&NetworkGameplayManager::CmdStartNewArea, positionTmp, scaleTmp, currentArea);
  if (next.AirDrop) SpawnPlane(true, CentreArea);
  return true;
}

void NetworkGameplayManager::UpdateVisuals() {
  SceneObject* safe = safeArea.Get();
  SceneObject* boundary = lastDeadArea.Get();
  if (!safe || !boundary) return;
  Vector3 safeScale = SafeScale();
  safe->GetTransform().SetPosition(CentreArea);
  safe->GetTransform().SetLocalScale(safeScale);
  // LerpValue goes past 1 when a frame overshoots the end or the final stage stays on, so it is
  // limited here.
  float t = math::Clamp01(LerpValue);
  boundary->GetTransform().SetPosition(Vector3::Lerp(positionTmp, CentreArea, t));
  boundary->GetTransform().SetLocalScale(Vector3::Lerp(scaleTmp, safeScale, t));
}

void NetworkGameplayManager::damageUpdate() {
  float now = Now();
  if (now < dmTimeTmp + kDamageInterval) return;
  // Taken before the boundary is checked, so a tick without an active boundary is spent rather
  // than saved up.
  dmTimeTmp = now;
  SceneObject* boundary = lastDeadArea.Get();
  // The boundary is inactive during stage 0, so damage cannot begin before stage 1.
  if (!boundary || !boundary->ActiveInHierarchy()) return;
  const Vector3 centre = boundary->GetTransform().Position();
  const float radius = boundary->GetTransform().LocalScale().x * 0.5f;
  for (const Ref<SceneObject>& ref : allPlayer) {
    SceneObject* o = ref.Get();
    CharacterSystem* c = o ? o->GetComponent<CharacterSystem>() : nullptr;
    if (!c) continue;
    // The area is a circle on the ground: height never matters.
    Vector3 d = o->GetTransform().Position() - centre;
    if (std::sqrt(d.x * d.x + d.z * d.z) > radius) c->ApplyDamage(currentAreaDamage, Vector3::Up(), kZoneAttackerId, 0);
  }
}

}  // namespace vk
