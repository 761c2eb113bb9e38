#pragma once
// A connection's row in the lobby: its player's name and team, replicated after the lobby row's own
// slot and ready state (playerName 0x1 with hook OnMyName, playerTeam 0x2 with hook OnMyTeam), and
// the lobby's calls. The row's screen (labels, remove button, list placement) arrives with the lobby
// screen; this holds the network side the session drives.
#include <cstdint>
#include <string>

#include "platform/net/NetworkLobbyPlayer.h"

namespace vk {

class PlayerLobby : public NetworkLobbyPlayer {
  VK_COMPONENT(PlayerLobby, NetworkLobbyPlayer)
 public:
  std::string playerName;
  uint8_t playerTeam = 0;
  bool IsReady = false;

  // What this copy last heard (the countdown is not displayed).
  int lastCountdown = -1;
  int countdownCalls = 0;
  int lobbyRefreshes = 0;

  static void Reflect(TypeBuilder<PlayerLobby>& t);
  static void ReflectNet(NetBuilder<PlayerLobby>& n);

  // Host: a name from the client, cleaned of the characters names may not carry.
  void CmdNameChanged(const std::string& name);
  void CmdTeamChange();
  void RpcUpdateCountdown(int countdown);
  void RpcUpdatePlayerLobby();

  void OnMyName(std::string newName);
  void OnMyTeam(uint8_t team);
  void OnClientReady(bool readyState) override { IsReady = readyState; }
  void OnPlayerSetup() {}
};

// Replaces the characters a shared name may not contain (",", "|", "^", "<", ">", control
// characters) by spaces.
std::string CleanPlayerName(const std::string& name);

}  // namespace vk
