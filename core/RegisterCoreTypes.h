#pragma once

namespace vk {

// Registers the core/ folder's classes (the game session, the service registry, levels, players and spawn points, the spectator camera): each by one call that covers reflection and,
// for networked classes, the network class table. Called by RegisterAllTypes.
void RegisterCoreTypes();

}  // namespace vk
