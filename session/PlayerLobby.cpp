#include "session/PlayerLobby.h"

namespace vk {

void PlayerLobby::Reflect(TypeBuilder<PlayerLobby>& t) {
  t.Field("playerName", &PlayerLobby::playerName).Field("playerTeam", &PlayerLobby::playerTeam);
}

void PlayerLobby::ReflectNet(NetBuilder<PlayerLobby>& n) {
  n.Var("playerName", &PlayerLobby::playerName, &PlayerLobby::OnMyName)
      .Var("playerTeam", &PlayerLobby::playerTeam, &PlayerLobby::OnMyTeam)
      .Command("CmdNameChanged", 2104193236, &PlayerLobby::CmdNameChanged)
      .Command("CmdTeamChange", 1536877538, &PlayerLobby::CmdTeamChange)
      .ClientRpc("RpcUpdateCountdown", -1975760259, &PlayerLobby::RpcUpdateCountdown)
      .ClientRpc("RpcUpdatePlayerLobby", 2094925505, &PlayerLobby::RpcUpdatePlayerLobby);
}

std::string CleanPlayerName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == ',' || c == '|' || c == '^' || c == '<' || c == '>') c = ' ';
  }
  return out;
}

void PlayerLobby::CmdNameChanged(const std::string& name) {
  SetSyncVar(&PlayerLobby::playerName, CleanPlayerName(name));
}
void PlayerLobby::CmdTeamChange() { SetSyncVar(&PlayerLobby::playerTeam, uint8_t{0}); }

void PlayerLobby::RpcUpdateCountdown(int countdown) {
  lastCountdown = countdown;
  ++countdownCalls;
}

void PlayerLobby::RpcUpdatePlayerLobby() {
  ++lobbyRefreshes;
  OnPlayerSetup();
}

void PlayerLobby::OnMyName(std::string newName) { SetSyncVar(&PlayerLobby::playerName, std::move(newName)); }
void PlayerLobby::OnMyTeam(uint8_t team) { SetSyncVar(&PlayerLobby::playerTeam, team); }

}  // namespace vk
