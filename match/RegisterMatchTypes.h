#pragma once

namespace vk {

// Registers the match/ folder's classes (the match manager and its chat log): each by one call that covers reflection and,
// for networked classes, the network class table. Called by RegisterAllTypes.
void RegisterMatchTypes();

}  // namespace vk
