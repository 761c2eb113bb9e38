/*
 * Keeps a world's lobby screen in step with its PlayerLobby rows, the session and the game
 * manager. Rows enter through AddPlayer, which OnEnable also calls for rows that already exist,
 * and both adding and removing end in PlayerListModified, which renumbers the list. The start,
 * ready and disconnect actions and the frame update do nothing until currentPlayerLobby is set.
 * The team choice is stored as text in GameManager and parsed again whenever it is needed, while
 * the bot count goes from the field to the manager and back once limited.
 */
#include "session/GameLobby.h"

#include <algorithm>
#include <charconv>

#include "core/GameManager.h"
#include "core/Vornik.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/core/WorldSystem.h"
#include "platform/ui/Text.h"
#include "session/GameNetwork.h"
#include "session/PlayerLobby.h"

namespace vk {

namespace {

// The world's current lobby screen.
class CurrentGameLobby final : public WorldSystem {
 public:
  Ref<GameLobby> screen;
};

}  // namespace

void GameLobby::Reflect(TypeBuilder<GameLobby>& t) {
  t.Field("playerListContentTransform", &GameLobby::playerListContentTransform)
      .Field("warningDirectPlayServer", &GameLobby::warningDirectPlayServer)
      .Field("addButtonRow", &GameLobby::addButtonRow)
      .Field("BotNumber", &GameLobby::BotNumber)
      .Field("StartButton", &GameLobby::StartButton)
      .Field("ReadyButton", &GameLobby::ReadyButton)
      .Field("ReadyIcon", &GameLobby::ReadyIcon)
      .Field("rowTemplate", &GameLobby::rowTemplate)
      .Field("Teams", &GameLobby::Teams)
      .Field("TeamButton", &GameLobby::TeamButton)
      .Method("ChangeTeam", &GameLobby::ChangeTeam)
      .Method("StartMatch", &GameLobby::StartMatch)
      .Method("GetReady", &GameLobby::GetReady)
      .Method("DisconnectMatch", &GameLobby::DisconnectMatch)
      .Method("DisplayDirectServerWarning", &GameLobby::DisplayDirectServerWarning)
      .Method("PlayerListModified", &GameLobby::PlayerListModified);
}

// Null until some screen has called MakeCurrent, and again once that screen is gone.
GameLobby* GameLobby::Instance(World& world) {
  auto* current = world.GetSystem<CurrentGameLobby>();
  return current ? current->screen.Get() : nullptr;
}

void GameLobby::MakeCurrent() {
  World& world = GetWorld();
  auto* current = world.GetSystem<CurrentGameLobby>();
  // The holder system is created by the first screen that needs it; later screens only replace the
  // reference.
  if (!current) current = &world.AddSystem<CurrentGameLobby>();
  current->screen = this;
}

void GameLobby::OnStart() { MakeCurrent(); }

void GameLobby::OnEnable() {
  MakeCurrent();
  // Rows that entered the lobby while no screen was showing are listed now.
  for (PlayerLobby* row : GetWorld().FindAll<PlayerLobby>(true)) {
    if (!row->IsClient()) continue;
    AddPlayer(*row);
    // A local row that is already set is kept; the scan only fills an empty reference.
    if (row->IsLocalPlayer() && !currentPlayerLobby.Get()) currentPlayerLobby = row;
  }
}

// ------------------------------------------------------------------------------------------------
// Screen actions

void GameLobby::StartMatch() {
  GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get();
  if (currentPlayerLobby.Get() && gn && gn->IsServerActive()) gn->StartServerGame();
}

void GameLobby::GetReady() {
  if (PlayerLobby* row = currentPlayerLobby.Get()) row->OnReadyClicked();
}

void GameLobby::DisconnectMatch() {
  GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get();
  if (!currentPlayerLobby.Get() || !gn) return;
  // The host ends the whole match, while a client only takes itself out of it.
  if (gn->IsServerActive())
    gn->DestroyMatch();
  else
    gn->LeaveMatch();
}

void GameLobby::DisplayDirectServerWarning(bool enabled) {
  if (SceneObject* w = warningDirectPlayServer.Get()) w->SetActive(enabled);
}

int GameLobby::ChosenTeam() const {
  GameManager* gm = Vornik::Of(*this).gameManager.Get();
  if (!gm) return -1;
  int team = 0;
  const std::string& t = gm->Team;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), team);
  // The whole text must be a number from 1 to the team count. With three teams, "2" gives index 1,
  // while "", "2x", "0" and "4" all give -1.
  if (t.empty() || ec != std::errc() || p != t.data() + t.size() || team < 1 || team > static_cast<int>(Teams.size()))
    return -1;
  return team - 1;
}

void GameLobby::ChangeTeam() {
  GameManager* gm = Vornik::Of(*this).gameManager.Get();
  if (!gm || Teams.empty()) return;
  // The -1 for no choice makes the first step land on index 0, stored as "1". With three teams,
  // "3" is index 2, and (2 + 1) % 3 wraps back to "1".
  int next = (ChosenTeam() + 1) % static_cast<int>(Teams.size());
  gm->Team = std::to_string(next + 1);
  ShowTeam();
}

void GameLobby::ShowTeam() {
  Button* b = TeamButton.Get();
  if (!b) return;
  bool teams = !Teams.empty();
  if (b->Owner().ActiveSelf() != teams) b->Owner().SetActive(teams);
  if (!teams) return;
  Transform* label = b->Owner().GetTransform().Find("Label");
  Text* text = label ? label->Owner().GetComponent<Text>() : nullptr;
  if (!text) return;
  int chosen = ChosenTeam();
  text->text = chosen < 0 ? std::string("Choose a team") : "Team: " + Teams[static_cast<size_t>(chosen)];
}

// ------------------------------------------------------------------------------------------------
// The list

RectTransform* GameLobby::MakeView(PlayerLobby& player) {
  // A row keeps the view it already has, so adding it again neither builds a second one nor binds
  // its remove button twice.
  if (RectTransform* v = player.view.Get()) return v;
  RectTransform* list = playerListContentTransform.Get();
  if (!list || !rowTemplate.IsSet()) return nullptr;
  SceneObject* o = GetWorld().Instantiate(rowTemplate, Vector3::Zero(), Quaternion::Identity());
  if (!o) return nullptr;
  o->GetTransform().SetParent(&list->Owner().GetTransform(), false);
  auto* rt = o->GetComponent<RectTransform>();
  if (!rt) {
    // A template without a RectTransform cannot be laid out, so the instance is destroyed rather
    // than left under the list.
    GetWorld().Destroy(*o);
    return nullptr;
  }
  Transform& t = o->GetTransform();
  auto find = [&](const char* name) -> SceneObject* {
    Transform* c = t.Find(name);
    return c ? &c->Owner() : nullptr;
  };
  if (SceneObject* n = find("Name")) player.Name = n->GetComponent<Text>();
  if (SceneObject* s = find("Status")) player.Status = s->GetComponent<Text>();
  if (SceneObject* r = find("Remove"))
    if (auto* b = r->GetComponent<Button>()) {
      player.RemoveButton = b;
      // The listener holds a Ref instead of a pointer, so a click after the row is gone does
      // nothing.
      Ref<PlayerLobby> row(&player);
      b->AddClickListener([row] {
        if (PlayerLobby* p = row.Get()) p->OnRemovePlayerClick();
      });
    }
  player.view = rt;
  return rt;
}

void GameLobby::AddPlayer(PlayerLobby& player) {
  // The same row can arrive both from its own entry and from the scan in OnEnable; it must be
  // listed once.
  for (const Ref<PlayerLobby>& p : players)
    if (p.Get() == &player) return;
  players.emplace_back(&player);
  if (RectTransform* list = playerListContentTransform.Get()) {
    if (RectTransform* v = MakeView(player)) {
      // Stretched to the container's width, its height kept.
      float h = v->Height();
      // The size is relative to the anchors, which is why the height was read before they change.
      // Between x anchors 0 and 1 a width of 0 fills the container, and with equal y anchors h is
      // the full height.
      v->anchorMin = Vector2{0, 1};
      v->anchorMax = Vector2{1, 1};
      v->pivot = Vector2{0, 1};
      v->sizeDelta = Vector2{0, h};
      // The new row is already in the list and counts here: a third row of height 40 makes the
      // container 120 high.
      list->SetSizeWithCurrentAnchors(1, h * static_cast<float>(players.size()));
    }
    // A new view is parented after the existing children, so the add-button row has to be moved
    // behind it again.
    if (RectTransform* add = addButtonRow.Get()) add->Owner().GetTransform().SetAsLastSibling();
  }
  player.RefreshView();
  PlayerListModified();
}

void GameLobby::RemovePlayer(PlayerLobby& player) {
  // Rows already gone are dropped by PlayerListModified.
  players.erase(
      std::remove_if(players.begin(), players.end(), [&](const Ref<PlayerLobby>& p) { return p.Get() == &player; }),
      players.end());
  // Losing the local row stops the per-frame updates and the actions that depend on it.
  if (currentPlayerLobby.Get() == &player) currentPlayerLobby.Reset();
  PlayerListModified();
}

void GameLobby::PlayerListModified() {
  // Dead references go first, so the loop below can use each row without a check and the indices
  // have no gaps: if the middle of three rows is gone, the others become 0 and 1.
  // OnPlayerListChanged must not add or remove rows, because the loop walks the list itself.
  players.erase(std::remove_if(players.begin(), players.end(), [](const Ref<PlayerLobby>& p) { return !p.Get(); }),
                players.end());
  int i = 0;
  for (const Ref<PlayerLobby>& p : players) p.Get()->OnPlayerListChanged(i++);
}

// ------------------------------------------------------------------------------------------------
// Every frame

int GameLobby::BotCountFromText(const std::string& text, int botMax) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  // Text such as "12x" leaves 12 in value, so it is reset here. A number too large for int also
  // becomes 0, not botMax.
  if (text.empty() || ec != std::errc() || p != end) value = 0;
  return std::min(value, botMax);
}

void GameLobby::ApplyBotNumber() {
  InputField* field = BotNumber.Get();
  if (!field) return;
  GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get();
  bool host = gn && gn->IsServerActive();
  if (field->Owner().ActiveSelf() != host) field->Owner().SetActive(host);
  GameManager* gm = Vornik::Of(*this).gameManager.Get();
  if (!gm) return;
  gm->BotNumber = BotCountFromText(field->text, gm->BotMax);
  std::string shown = std::to_string(gm->BotNumber);
  // Written only when the text differs, so a settled field is left alone. With a BotMax of 8, "12"
  // becomes "8", and an empty field becomes "0".
  if (field->text != shown) field->SetText(shown);
}

void GameLobby::FrameUpdate() {
  PlayerLobby* own = currentPlayerLobby.Get();
  if (!own) return;
  ApplyBotNumber();
  GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get();
  bool host = gn && gn->IsServerActive();
  // The ready button must be in the opposite state to host, so equal values mean it is wrong and
  // gets flipped. These checks call SetActive only on a change, not on every frame.
  if (Button* b = ReadyButton.Get(); b && b->Owner().ActiveSelf() == host) b->Owner().SetActive(!host);
  if (Button* b = StartButton.Get(); b && b->Owner().ActiveSelf() != host) b->Owner().SetActive(host);
  if (SceneObject* icon = ReadyIcon.Get(); icon && icon->ActiveSelf() != own->IsReady) icon->SetActive(own->IsReady);
  ShowTeam();
}

}  // namespace vk
