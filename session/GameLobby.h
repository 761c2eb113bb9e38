#pragma once
// The lobby screen: the list of lobby rows (one view per PlayerLobby under the row container, in
// list order, the add-button row kept last), the ready button (clients) and the start button (the
// host), the ready icon, the number of AI opponents (host only) and the warning shown to a host
// that plays without the matchmaking service.
//
// Every frame while the local row exists:
//   - BotNumber (host only): the game manager's BotNumber := the field's text as an integer (0 when
//     it is not one), at most BotMax; the field then shows that number. A negative number stays
//     (the match clamps it where it spawns bots).
//   - host: start button shown, ready button hidden; client: the other way round;
//   - the ready icon is shown exactly while the local row is ready.
//
// One screen per world is current (Instance): the last one that started or was enabled.
#include <string>
#include <vector>

#include "platform/core/TemplateRef.h"
#include "platform/core/TypeBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"

namespace vk {

class PlayerLobby;
class World;

class GameLobby : public Behaviour {
  VK_COMPONENT(GameLobby, Behaviour)
 public:
  Ref<RectTransform> playerListContentTransform;
  Ref<SceneObject> warningDirectPlayServer;
  Ref<RectTransform> addButtonRow;
  std::vector<Ref<PlayerLobby>> players;
  Ref<PlayerLobby> currentPlayerLobby;
  Ref<InputField> BotNumber;
  Ref<Button> StartButton;
  Ref<Button> ReadyButton;
  Ref<SceneObject> ReadyIcon;
  // The picture of one row: a node with children "Name" and "Status" (labels) and "Remove" (button).
  TemplateRef rowTemplate{"session/lobby_row"};
  // The teams of the game type, by name (team 1 first); empty for a game without teams. With teams,
  // TeamButton (its child "Label" shows the choice) steps the local player's team through them.
  std::vector<std::string> Teams;
  Ref<Button> TeamButton;

  static void Reflect(TypeBuilder<GameLobby>& t);
  // The current lobby screen of `world`, or null.
  static GameLobby* Instance(World& world);

  void OnStart() override;
  void OnEnable() override;
  void FrameUpdate() override;

  // --- screen actions (bound to its buttons) ---
  void StartMatch();
  void GetReady();
  void DisconnectMatch();
  void DisplayDirectServerWarning(bool enabled);
  // The local player's next team (GameManager.Team, "1" for the first); nothing without teams.
  void ChangeTeam();
  // The chosen team's index in Teams, or -1 when none is chosen.
  int ChosenTeam() const;

  // --- the list ---
  void AddPlayer(PlayerLobby& player);
  void RemovePlayer(PlayerLobby& player);
  void PlayerListModified();

  // Text of the bot-count field after the rule above (exposed for the screen's tests).
  static int BotCountFromText(const std::string& text, int botMax);

 private:
  void MakeCurrent();
  void ApplyBotNumber();
  void ShowTeam();
  RectTransform* MakeView(PlayerLobby& player);
  void Relayout();
};

}  // namespace vk
