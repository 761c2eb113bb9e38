#pragma once

namespace vk {

// Makes the motor's components (CharacterMotor, Ladder, CharacterMotorTestPlatform) known by name
// to content files.
void RegisterMotorTypes();

}  // namespace vk
