#pragma once
// Names of the messages a hit sends. Senders and receivers use these constants, never the text.

namespace vk::HitMessages {

// To the collider's object that a ray, pellet, overlap or explosion struck; the argument is a
// DamagePackage.
inline constexpr const char* OnHit = "OnHit";
// The same, from a test shot: hit boxes show their effects but deal no damage.
inline constexpr const char* OnHitTest = "OnHitTest";

}  // namespace vk::HitMessages
