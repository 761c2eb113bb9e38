#pragma once

namespace vk {

// Registers the characters/ folder's classes (the character classes, damage and dead bodies, the motor and ladders): each by one call that covers reflection and,
// for networked classes, the network class table. Called by RegisterAllTypes.
void RegisterCharacterTypes();

}  // namespace vk
