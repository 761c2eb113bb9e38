#pragma once

namespace vk {

// Registers the combat/ folder's classes (the hit rays and the equipment): each by one call that covers reflection and,
// for networked classes, the network class table. Called by RegisterAllTypes.
void RegisterCombatTypes();

}  // namespace vk
