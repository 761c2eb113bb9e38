#pragma once
// Names of the messages of hit points and respawn. Senders and receivers use these constants.

namespace vk::DamageMessages {

// Damage by name with a DamagePackage (vehicles that run objects over); DamageManager receives it.
inline constexpr const char* DirectDamage = "DirectDamage";
// To a respawned object's components, no argument, no receiver required.
inline constexpr const char* Respawn = "Respawn";

}  // namespace vk::DamageMessages
