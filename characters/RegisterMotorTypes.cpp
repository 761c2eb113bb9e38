/*
 * Adds the three motor components straight to the type registry, without going through
 * RegisterType as RegisterCharacterTypes does.
 */
#include "characters/RegisterMotorTypes.h"

#include "characters/CharacterMotor.h"
#include "characters/CharacterMotorTestPlatform.h"
#include "characters/Ladder.h"

namespace vk {

void RegisterMotorTypes() {
  TypeRegistry::Add<CharacterMotor>();
  TypeRegistry::Add<Ladder>();
  TypeRegistry::Add<CharacterMotorTestPlatform>();
}

}  // namespace vk
