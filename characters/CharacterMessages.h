#pragma once
// Names of the messages a character sends to what it interacts with, and receives from its
// equipment. Senders and receivers use these constants, never the text.

namespace vk::CharacterMessages {

// To each object the interaction ray struck, on the host; the argument is the CharacterSystem*.
inline constexpr const char* Pickup = "Pickup";
// The same on the interacting player's own machine, for local feedback.
inline constexpr const char* PickupLocal = "PickupLocal";
// To each object the information ray struck; no argument.
inline constexpr const char* GetInfo = "GetInfo";
// To the character when its equipment changes; the argument is the attack type (int).
inline constexpr const char* OnEquipChanged = "OnEquipChanged";

}  // namespace vk::CharacterMessages
