#include "core/PlayerManager.h"

#include "characters/CharacterManager.h"
#include "characters/CharacterSystem.h"
#include "control/FPSFlyCamera.h"
#include "control/MouseLock.h"
#include "core/GameManager.h"
#include "core/PlayerSpawner.h"
#include "core/SpectreCamera.h"
#include "core/Vornik.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/random/Random.h"
#include "save/PlayerSave.h"
#include "ui/PlayerHUDCanvas.h"

namespace vk {

void PlayerManager::Reflect(TypeBuilder<PlayerManager>& t) {
  t.Field("PlayingCharacter", &PlayerManager::PlayingCharacter)
      .Field("AutoRespawnDelay", &PlayerManager::AutoRespawnDelay)
      .Field("AutoRespawn", &PlayerManager::AutoRespawn)
      .Field("AskForRespawn", &PlayerManager::AskForRespawn)
      .Field("SaveInterval", &PlayerManager::SaveInterval)
      .Field("SavePlayer", &PlayerManager::SavePlayer)
      .Field("SaveToServer", &PlayerManager::SaveToServer)
      .Field("Spectre", &PlayerManager::Spectre)
      .Field("timeTemp", &PlayerManager::timeTemp)
      .Field("timeAlivetmp", &PlayerManager::timeAlivetmp)
      .Field("spectreMode", &PlayerManager::spectreMode)
      .Method("Reset", &PlayerManager::Reset)
      .Method("Respawn", static_cast<void (PlayerManager::*)(int)>(&PlayerManager::Respawn))
      .Method("SpectreMode", &PlayerManager::SpectreMode);
}

void PlayerManager::OnStart() {
  savePlayerTemp = SavePlayer;
  autoRespawntmp = AutoRespawn;
  askForRespawntmp = AskForRespawn;
}

void PlayerManager::Reset() {
  spectreMode = false;
  SavePlayer = savePlayerTemp;
  AutoRespawn = autoRespawntmp;
  AskForRespawn = askForRespawntmp;
}

// ------------------------------------------------------------------------------------------------
// Every frame

void PlayerManager::FrameUpdate() {
  GameManager* gm = Vornik::Of(*this).gameManager.Get();
  if (!gm || !gm->IsPlaying) return;
  const float now = static_cast<float>(GetWorld().Time().time);
  if (CharacterSystem* character = PlayingCharacter.Get())
    CareForPlayingCharacter(*character, now);
  else
    FindPlayingCharacter();
  UpdateSpectre();
}

void PlayerManager::CareForPlayingCharacter(CharacterSystem& character, float now) {
  if (character.IsAlive) {
    if (Vornik::Of(*this).playerSave.Get() && now >= timeTemp + SaveInterval) {
      timeTemp = now;
      // The periodic save (SaveCharacterData through the character, with SaveToServer) hooks in
      // here with the character's persistence requests.
    }
    // Closing "Lose" and recording the alive time do not depend on a save component: without one
    // the respawn delay would count from the start of the game and "Lose" would stay open.
    if (IsLoseOpen()) CloseLose();
    timeAlivetmp = now;
    return;
  }
  if (AutoRespawn) {
    if (now > timeAlivetmp + AutoRespawnDelay) {
      Respawn(-1);
      CloseLose();
      Log::Info("Chaacter respawned ({})", static_cast<float>(GetWorld().Time().timeSinceSceneLoad));
      // On a remote client the respawn arrives a round trip later; until then the character is
      // still dead, and asking again every frame would respawn it several times over.
      timeAlivetmp = now;
    }
  } else if (!IsLoseOpen() && !spectreMode) {
    OpenLose();
  }
}

void PlayerManager::FindPlayingCharacter() {
  // Every local character is taken in turn; a scene has one, so the last match is that one.
  for (CharacterSystem* c : GetWorld().FindAll<CharacterSystem>()) {
    if (!c->IsMine) continue;
    PlayingCharacter = c;
    spectreMode = false;
    // With SavePlayer, the character's saved data (LoadCharacterData with SaveToServer) is asked
    // for here, with the character's persistence requests.
  }
}

void PlayerManager::UpdateSpectre() {
  SpectreCamera* spectre = Spectre.Get();
  CharacterSystem* character = PlayingCharacter.Get();
  if (!spectre || !character) {
    // Searched for only while none is held: a held camera is kept while no character plays.
    if (!spectre) Spectre = GetWorld().FindFirst<SpectreCamera>();
    return;
  }
  if (character->IsAlive) {
    spectre->Active(false);
    spectre->LookAtPosition = character->GetTransform().Position();
    character->spectreThis = true;
  } else {
    spectre->Active(true);
  }
}

// ------------------------------------------------------------------------------------------------
// The "Lose" page of the HUD

bool PlayerManager::IsLoseOpen() const {
  PlayerHUDCanvas* hud = Vornik::Of(*this).Hud.Get();
  return hud && hud->IsPanelOpened(kLosePage);
}

void PlayerManager::OpenLose() {
  if (PlayerHUDCanvas* hud = Vornik::Of(*this).Hud.Get()) hud->OpenPanelByName(kLosePage);
}

void PlayerManager::CloseLose() {
  if (PlayerHUDCanvas* hud = Vornik::Of(*this).Hud.Get()) hud->ClosePanelByName(kLosePage);
}

// ------------------------------------------------------------------------------------------------
// Respawn and spectate

void PlayerManager::Respawn(int spawner) {
  CharacterSystem* c = PlayingCharacter.Get();
  if (c && !c->IsAlive) c->ReSpawn(spawner);
}

void PlayerManager::Respawn(uint8_t team, int spawner) {
  CharacterSystem* c = PlayingCharacter.Get();
  if (c && !c->IsAlive) c->ReSpawn(team, spawner);
}

void PlayerManager::SpectreMode(bool enable) {
  spectreMode = enable;
  SpectreCamera* spectre = Spectre.Get();
  if (!spectre) return;
  spectre->SetEnabled(!enable);
  if (FPSFlyCamera* fly = spectre->Owner().GetComponent<FPSFlyCamera>()) fly->SetEnabled(enable);
  if (IsLoseOpen()) CloseLose();
}

// ------------------------------------------------------------------------------------------------
// Spawning

Vector3 PlayerManager::FindASpawnPoint(int spawner) {
  auto points = GetWorld().FindAll<PlayerSpawner>();
  if (points.empty()) return Vector3::Zero();
  int count = static_cast<int>(points.size());
  int index = spawner >= 0 && spawner < count ? spawner : Random::Global().Range(0, count);
  return points[static_cast<size_t>(index)]->GetTransform().Position();
}

SceneObject* PlayerManager::InstantiatePlayer(int playerID, const std::string& userID, const std::string& userName,
                                              const std::string& characterKey, int characterIndex, uint8_t team,
                                              int spawner) {
  CharacterManager* characters = Vornik::Of(*this).characterManager.Get();
  if (!characters) return nullptr;
  if (characterIndex < 0 || characterIndex >= static_cast<int>(characters->CharacterPresets.size())) return nullptr;
  const TemplateRef& prefab = characters->CharacterPresets[static_cast<size_t>(characterIndex)].CharacterPrefab;
  if (!prefab.IsSet()) return nullptr;
  SceneObject* player = GetWorld().Instantiate(prefab, FindASpawnPoint(spawner), Quaternion::Identity());
  if (!player) return nullptr;
  CharacterSystem* c = player->GetComponent<CharacterSystem>();
  if (!c) {
    Log::Warning("Character preset {} makes no character: no player is created", characterIndex);
    GetWorld().Destroy(*player);
    return nullptr;
  }
  c->NetID = playerID;
  c->Team = team;
  c->CharacterKey = characterKey;
  c->UserName = userName;
  c->UserID = userID;
  MouseLock::SetMouseLocked(true);
  return player;
}

}  // namespace vk
