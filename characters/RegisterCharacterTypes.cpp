/*
 * Gives each component class of the folder its own RegisterType call, with base classes ahead of
 * those derived from them: DamageManager, CharacterSystem, then the human and player characters.
 * The calls are templates on the class, hence the include of every class header above. A new
 * component class here needs both its include and its line.
 */
#include "characters/RegisterCharacterTypes.h"

#include "characters/CharacterHeldItem.h"
#include "characters/CharacterManager.h"
#include "characters/CharacterMotor.h"
#include "characters/CharacterMotorTestPlatform.h"
#include "characters/CharacterPose.h"
#include "characters/CharacterSystem.h"
#include "characters/DamageBase.h"
#include "characters/DamageManager.h"
#include "characters/HumanCharacter.h"
#include "characters/Ladder.h"
#include "characters/PlayerCharacter.h"
#include "characters/RagdollReplace.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterCharacterTypes() {
  RegisterType<CharacterManager>();
  RegisterType<DamageManager>();
  RegisterType<DamageBase>();
  RegisterType<RagdollReplace>();
  RegisterType<CharacterSystem>();
  RegisterType<HumanCharacter>();
  RegisterType<PlayerCharacter>();
  RegisterType<CharacterPose>();
  RegisterType<CharacterMotor>();
  RegisterType<Ladder>();
  RegisterType<CharacterMotorTestPlatform>();
  RegisterType<CharacterHeldItem>();
}

}  // namespace vk
