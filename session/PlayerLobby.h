#pragma once
// A connection's row in the lobby. The engine's lobby row contributes the slot and the ready flag
// (its own state section, written first); this adds the player's name and team:
//   playerName  string  dirty bit 0x1  hook OnMyName
//   playerTeam  byte    dirty bit 0x2  hook OnMyTeam (sent as a packed unsigned integer)
// and the lobby's calls (ids fixed, see docs/protocol.md).
//
// The row object is networked and kept across scene loads, so its picture on the lobby screen (the
// name and status labels and the remove button) is a separate view object that the lobby screen
// makes under its row container and links to `Name`, `Status` and `RemoveButton`.
//
// Entering the lobby on a client (every copy): the screen lists the row, the direct-play warning
// follows (host without the matchmaking client), the own row runs its local set-up (below), other
// rows show their remove button only on the host, and the current name and team are shown.
// Local set-up (on gaining authority and on entering the lobby): the remove button's state, the
// host's own row reports ready at once, the name is asked for (the game manager's UserName followed
// by the number of children of the row container minus one) and the team is reset to 0.
//
// Names are cleaned by the host (CleanPlayerName) before they are stored or shared.
#include <cstdint>
#include <string>

#include "platform/net/NetworkLobbyPlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace vk {

class PlayerLobby : public NetworkLobbyPlayer {
  VK_COMPONENT(PlayerLobby, NetworkLobbyPlayer)
 public:
  // Gap between two rows of the list, in canvas units.
  static constexpr float kRowGap = 3.0f;

  std::string playerName;
  uint8_t playerTeam = 0;
  Ref<Button> RemoveButton;
  Ref<Text> Name;
  Ref<Text> Status;
  bool IsReady = false;
  // The row's picture on the lobby screen (made by the screen), or none.
  Ref<RectTransform> view;

  // What this copy last heard (the countdown is not displayed).
  int lastCountdown = -1;
  int countdownCalls = 0;
  int lobbyRefreshes = 0;

  static void Reflect(TypeBuilder<PlayerLobby>& t);
  static void ReflectNet(NetBuilder<PlayerLobby>& n);

  // --- calls ---
  // Host: the row's name, cleaned of what names may not carry.
  void CmdNameChanged(const std::string& name);
  // Host: the lobby keeps every player on team 0.
  void CmdTeamChange();
  void RpcUpdateCountdown(int countdown);
  void RpcUpdatePlayerLobby();

  // --- variable hooks ---
  void OnMyName(std::string newName);
  void OnMyTeam(uint8_t team);

  // --- lobby row ---
  void OnClientEnterLobby() override;
  void OnClientReady(bool readyState) override;
  void OnStartAuthority() override;
  void OnDestroy() override;
  // A full state that arrives again (after a scene change) sets the ready flag without the change
  // notification: the row catches up here.
  void FrameUpdate() override;

  // Places the row's view at (0, -(row height + kRowGap) * idx) in the list.
  void OnPlayerListChanged(int idx);
  // This client reports the row ready.
  void OnReadyClicked();
  // Own row: leave the match. Host, another connection's row: kick that connection.
  void OnRemovePlayerClick();
  // Own row: the remove button is interactable only with more than one local player.
  void OnPlayerSetup();

  // Shows the row's name, status and remove button on its view (after the view was linked).
  void RefreshView();

 private:
  void LocalSetup();
};

}  // namespace vk
