#pragma once

namespace vk {

// Registers the ui/ folder's classes (the HUD root): each by one call that covers reflection and,
// for networked classes, the network class table. Called by RegisterAllTypes.
void RegisterUITypes();

}  // namespace vk
