#pragma once

namespace vk {

// Registers the match/ folder's classes (the match manager, its chat log, the play-area and terrain visuals): each by
// one call that covers reflection and, for networked classes, the network class table. Called by RegisterAllTypes.
void RegisterMatchTypes();

}  // namespace vk
