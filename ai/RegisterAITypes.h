#pragma once

namespace vk {

// Registers the ai/ folder's classes (the AI target registry, the agent-to-motor bridge): each by one call that covers reflection and,
// for networked classes, the network class table. Called by RegisterAllTypes.
void RegisterAITypes();

}  // namespace vk
