#pragma once
// The four ways of entering a game, as the main menu and the command line choose them.
#include <cstdint>

namespace vk {

enum class VornikGameType : int32_t {
  Connect = 0,     // join a match (the selected entry of the list, or a direct address)
  HostOnline = 1,  // host a match registered with the matchmaking service
  HostLan = 2,     // host without the matchmaking service (direct address / LAN)
  Single = 3,      // host locally and start at once (single player with AI)
};

}  // namespace vk
