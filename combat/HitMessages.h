#pragma once
// Names of the messages a hit sends. Senders and receivers use these constants, never the text.

namespace vk::HitMessages {

// To the collider's object that a ray, pellet or overlap struck; the argument is a DamagePackage.
inline constexpr const char* OnHit = "OnHit";

}  // namespace vk::HitMessages
