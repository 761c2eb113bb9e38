/*
 * Keeps a lobby player's name, team and ready state in step between peers and shows them through
 * widgets linked from the lobby screen. Entering the lobby or gaining authority takes the player's
 * own row into LocalSetup, which sends the name and team commands. The host stores the results in
 * synchronised variables, whose hooks bring other copies up to date. The screen, the view and its
 * widgets may be absent at any moment, so they are looked up and tested where they are used.
 */
#include "session/PlayerLobby.h"

#include "core/GameManager.h"
#include "core/Vornik.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkSystem.h"
#include "session/GameLobby.h"
#include "session/GameNetwork.h"
#include "session/PlayerName.h"

namespace vk {

void PlayerLobby::Reflect(TypeBuilder<PlayerLobby>& t) {
  t.Field("playerName", &PlayerLobby::playerName)
      .Field("playerTeam", &PlayerLobby::playerTeam)
      .Field("RemoveButton", &PlayerLobby::RemoveButton)
      .Field("Name", &PlayerLobby::Name)
      .Field("Status", &PlayerLobby::Status)
      .Method("OnReadyClicked", &PlayerLobby::OnReadyClicked)
      .Method("OnRemovePlayerClick", &PlayerLobby::OnRemovePlayerClick)
      .Method("OnPlayerListChanged", &PlayerLobby::OnPlayerListChanged);
}

void PlayerLobby::ReflectNet(NetBuilder<PlayerLobby>& n) {
  n.Var("playerName", &PlayerLobby::playerName, &PlayerLobby::OnMyName)
      .Var("playerTeam", &PlayerLobby::playerTeam, &PlayerLobby::OnMyTeam)
      .Command("CmdNameChanged", 2104193236, &PlayerLobby::CmdNameChanged)
      .Command("CmdTeamChange", 1536877538, &PlayerLobby::CmdTeamChange)
      .ClientRpc("RpcUpdateCountdown", -1975760259, &PlayerLobby::RpcUpdateCountdown)
      .ClientRpc("RpcUpdatePlayerLobby", 2094925505, &PlayerLobby::RpcUpdatePlayerLobby);
}

// ------------------------------------------------------------------------------------------------
// Calls

void PlayerLobby::CmdNameChanged(const std::string& name) {
  SetSyncVar(&PlayerLobby::playerName, CleanPlayerName(name));
  // The host sets its own label here, from the cleaned playerName and not from the raw argument.
  if (Text* label = Name.Get()) label->text = playerName;
}

void PlayerLobby::CmdTeamChange() { SetSyncVar(&PlayerLobby::playerTeam, uint8_t{0}); }

void PlayerLobby::RpcUpdateCountdown(int countdown) {
  lastCountdown = countdown;
  ++countdownCalls;
}

// Recounts the local players, so that the own row's remove button follows a change in their
// number.
void PlayerLobby::RpcUpdatePlayerLobby() {
  ++lobbyRefreshes;
  OnPlayerSetup();
}

// Takes the name by value because OnClientEnterLobby passes playerName itself; moving from the
// copy cannot empty the member.
void PlayerLobby::OnMyName(std::string newName) {
  SetSyncVar(&PlayerLobby::playerName, std::move(newName));
  if (Text* label = Name.Get()) label->text = playerName;
}

void PlayerLobby::OnMyTeam(uint8_t team) { SetSyncVar(&PlayerLobby::playerTeam, team); }

// ------------------------------------------------------------------------------------------------
// Lobby row

void PlayerLobby::OnClientEnterLobby() {
  NetworkLobbyPlayer::OnClientEnterLobby();
  GameLobby* screen = GameLobby::Instance(GetWorld());
  if (screen) screen->AddPlayer(*this);
  GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get();
  if (screen && gn) screen->DisplayDirectServerWarning(gn->IsServerActive() && !gn->IsMatchMakerRunning());
  if (IsLocalPlayer()) {
    LocalSetup();
  } else {
    if (Button* b = RemoveButton.Get()) b->Owner().SetActive(IsServer());
    OnClientReady(ReadyToBegin());
  }
  OnMyName(playerName);
  OnMyTeam(playerTeam);
}

// Entering the lobby can run LocalSetup for the same row as well, so it must tolerate running
// twice; the name and team are then simply sent again.
void PlayerLobby::OnStartAuthority() {
  NetworkLobbyPlayer::OnStartAuthority();
  LocalSetup();
}

void PlayerLobby::LocalSetup() {
  OnPlayerSetup();
  // The host never presses Ready.
  if (IsServer()) SendReadyToBeginMessage();
  if (GameLobby* screen = GameLobby::Instance(GetWorld())) {
    if (RectTransform* list = screen->playerListContentTransform.Get()) {
      GameManager* gm = Vornik::Of(*this).gameManager.Get();
      std::string name = gm ? gm->UserName : std::string();
      // With UserName "Ann" and four children in the list, the requested name is "Ann3". Without a
      // game manager only the number is sent.
      SendCommand(&PlayerLobby::CmdNameChanged, name + std::to_string(list->Owner().GetTransform().ChildCount() - 1));
    }
    screen->currentPlayerLobby = this;
  }
  SendCommand(&PlayerLobby::CmdTeamChange);
}

void PlayerLobby::OnClientReady(bool readyState) {
  // Remembers the state last shown, which FrameUpdate compares with ReadyToBegin() to see whether
  // the label has fallen behind.
  IsReady = readyState;
  if (Text* s = Status.Get()) s->text = readyState ? "Ready" : "Waiting";
}

void PlayerLobby::FrameUpdate() {
  if (IsClient() && IsReady != ReadyToBegin()) OnClientReady(ReadyToBegin());
}

void PlayerLobby::OnDestroy() {
  // The row leaves the screen's list before its view goes. The view is a separate object, so it
  // has to be destroyed explicitly.
  if (GameLobby* screen = GameLobby::Instance(GetWorld())) screen->RemovePlayer(*this);
  if (RectTransform* v = view.Get()) GetWorld().Destroy(v->Owner());
  NetworkLobbyPlayer::OnDestroy();
}

void PlayerLobby::OnPlayerListChanged(int idx) {
  RectTransform* v = view.Get();
  if (!v) return;
  // For a view 40 units high, index 2 gives y = -(40 + 3) * 2 = -86, and index 0 stays at 0.
  v->anchoredPosition = Vector2{0, -(v->Height() + kRowGap) * static_cast<float>(idx)};
}

void PlayerLobby::OnReadyClicked() { SendReadyToBeginMessage(); }

void PlayerLobby::OnRemovePlayerClick() {
  GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get();
  if (!gn) return;
  // Tested before the host case, so that the host's button on its own row leaves the match and
  // does not kick its own connection.
  if (IsLocalPlayer()) {
    gn->LeaveMatch();
  } else if (IsServer()) {
    if (NetworkConnection* c = ConnectionToClient()) gn->KickPlayer(*c);
  }
}

void PlayerLobby::OnPlayerSetup() {
  if (!IsLocalPlayer()) return;
  // Empty entries in the player list are not counted. Without a client connection the count stays
  // 0, which disables the button just as a single player does.
  int valid = 0;
  if (NetworkSystem* sys = System())
    if (NetworkConnection* conn = sys->ClientConnection())
      for (SceneObject* p : conn->PlayerObjects())
        if (p) ++valid;
  if (Button* b = RemoveButton.Get()) b->interactable = valid > 1;
}

void PlayerLobby::RefreshView() {
  if (Text* label = Name.Get()) {
    label->richText = false;  // a player's name is shown as typed, never as markup
    label->text = playerName;
  }
  // Goes through OnClientReady so that the label and IsReady are set together.
  OnClientReady(ReadyToBegin());
  if (Button* b = RemoveButton.Get()) {
    // The own row shows the button on any peer, other rows only on the host, matching what
    // OnRemovePlayerClick can act on.
    b->Owner().SetActive(IsLocalPlayer() || IsServer());
    if (IsLocalPlayer()) OnPlayerSetup();
    // The same button leaves (own row) or kicks (the host, another player's row).
    if (Transform* label = b->Owner().GetTransform().Find("Label"))
      if (auto* t = label->Owner().GetComponent<Text>()) t->text = IsLocalPlayer() ? "Leave" : "Kick";
  }
}

}  // namespace vk
