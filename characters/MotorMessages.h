#pragma once
// Names of the messages the character motor sends to its own object (no argument, no receiver
// required). Receivers (animation, sounds, control) register methods under these names.

namespace vk::MotorMessages {

inline constexpr const char* OnJump = "OnJump";
inline constexpr const char* OnFall = "OnFall";
inline constexpr const char* OnLand = "OnLand";
inline constexpr const char* OnExternalVelocity = "OnExternalVelocity";

}  // namespace vk::MotorMessages
