#pragma once

namespace vk {

// Registers the save/ folder's classes (the saved-player store): each by one call that covers reflection and,
// for networked classes, the network class table. Called by RegisterAllTypes.
void RegisterSaveTypes();

}  // namespace vk
