#pragma once
// The game session: who the local player is, bot settings, whether a match is being played and
// whether its battle has started and ended. Its object survives scene loads.
#include <memory>
#include <string>

#include "platform/core/Scene.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class GameManager : public Behaviour {
  VK_COMPONENT(GameManager, Behaviour)
 public:
  std::string UserName;
  std::string Team;
  std::string UserID;
  std::string CharacterKey;
  int PlayerNetID = -1;
  int BotNumber = 1;  // as the lobby's field shows it; may be negative
  int BotMax = 20;
  // How many AI opponents a match spawns: BotNumber, none when it is negative.
  int BotsToSpawn() const { return BotNumber > 0 ? BotNumber : 0; }
  bool IsRefreshing = false;
  std::shared_ptr<SceneLoadOperation> loadingScene;
  bool IsPlaying = false;
  bool IsBattleStart = false;
  // The match flow has decided the match (a winner, or nobody left to win); the session ends the
  // match for everyone after showing the results.
  bool IsBattleEnded = false;

  static void Reflect(TypeBuilder<GameManager>& t);

  void OnCreate() override;
  void OnStart() override;

  // Stores UserName under "user_name".
  void UpdateProfile();
  // Starts an asynchronous load of the named scene and keeps its handle in loadingScene.
  void StartLoadLevel(const std::string& level);
  // Restores the player manager's respawn and save flags to those it started with.
  void RestartGame();
  // Leaves the current match: chat log, player manager, network session, AI targets — each step
  // skipped when its manager is not registered.
  void QuitGame();
};

}  // namespace vk
