#pragma once

namespace vk {

// Registers the session/ folder's classes (the network session): each by one call that covers reflection and,
// for networked classes, the network class table. Called by RegisterAllTypes.
void RegisterSessionTypes();

}  // namespace vk
