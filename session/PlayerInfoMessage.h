#pragma once
// What a player's connector tells the match when the player connects: the record for the match's
// players table. The host delivers it as the named message "UpdatePlayerInfo" to the match
// manager's object (no receiver required); the players table takes it from there. Names and teams
// are already cleaned and the id is the connector's own network id.
#include <string>

namespace vk {

struct PlayerInfoUpdate {
  int id = -1;
  int score = 0;
  int dead = 0;
  std::string username;
  std::string team;
  std::string gamekey;
  bool connected = true;
};

namespace PlayerInfoMessages {
inline constexpr const char* UpdatePlayerInfo = "UpdatePlayerInfo";
}  // namespace PlayerInfoMessages

}  // namespace vk
