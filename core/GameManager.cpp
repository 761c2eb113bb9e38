/*
 * Handles the stored player name, scene loading and the steps for leaving a match. OnCreate marks
 * the object to outlive scene loads, and OnStart fills UserName from the preferences.
 * UpdateProfile writes the same "user_name" key, so the two must change together. Other managers
 * are reached through Vornik and tested for null before use.
 */
#include "core/GameManager.h"

#include "ai/AIManager.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "match/NetworkGameplayManager.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/store/Preferences.h"
#include "session/GameNetwork.h"

namespace vk {

void GameManager::Reflect(TypeBuilder<GameManager>& t) {
  t.Field("UserName", &GameManager::UserName)
      .Field("Team", &GameManager::Team)
      .Field("UserID", &GameManager::UserID)
      .Field("CharacterKey", &GameManager::CharacterKey)
      .Field("PlayerNetID", &GameManager::PlayerNetID)
      .Field("BotNumber", &GameManager::BotNumber)
      .Field("BotMax", &GameManager::BotMax)
      .Field("IsRefreshing", &GameManager::IsRefreshing)
      .Field("IsPlaying", &GameManager::IsPlaying)
      .Field("IsBattleStart", &GameManager::IsBattleStart)
      .Field("IsBattleEnded", &GameManager::IsBattleEnded)
      .Method("UpdateProfile", &GameManager::UpdateProfile)
      .Method("StartLoadLevel", &GameManager::StartLoadLevel)
      .Method("RestartGame", &GameManager::RestartGame)
      .Method("QuitGame", &GameManager::QuitGame);
}

void GameManager::OnCreate() { GetWorld().KeepAcrossSceneLoads(Owner()); }

void GameManager::OnStart() { UserName = Preferences::GetString("user_name", ""); }

void GameManager::UpdateProfile() {
  // A failed write is logged by the store ("Could not store preference value"); the session goes on.
  (void)Preferences::SetString("user_name", UserName);
}

// A second call replaces the handle of the first load, so a caller that still needs that one must
// hold its own copy.
void GameManager::StartLoadLevel(const std::string& level) { loadingScene = GetWorld().LoadSceneAsync(level); }

// Reset also clears the spectate flag; the battle flags and the loaded scene stay as they are.
void GameManager::RestartGame() {
  if (PlayerManager* pm = Vornik::Of(*this).playerManager.Get()) pm->Reset();
}

void GameManager::QuitGame() {
  Vornik& v = Vornik::Of(*this);
  if (NetworkGameplayManager* match = v.NetworkGameplay.Get()) match->ClearChat();
  if (PlayerManager* pm = v.playerManager.Get()) pm->Reset();
  if (GameNetwork* session = v.gameNetwork.Get()) session->Disconnect();
  // Looked up after Disconnect has returned, so a change made while disconnecting is seen here.
  if (AIManager* ai = v.aiManager.Get()) ai->ClearTargets();
}

}  // namespace vk
