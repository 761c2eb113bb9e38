/*
 * Registers managers, character classes and combat parts by calling the two registries directly.
 * TypeRegistry::Add is called for each class listed here, and NetRegistry::Register is called as
 * well for the damage and character classes. The motor and AI classes are left to their own
 * functions, called last.
 */
#include "core/RegisterGameTypes.h"

#include "ai/AIManager.h"
#include "ai/RegisterAiTypes.h"
#include "characters/CharacterManager.h"
#include "characters/CharacterSystem.h"
#include "characters/HumanCharacter.h"
#include "characters/PlayerCharacter.h"
#include "characters/RegisterMotorTypes.h"
#include "combat/FPSRayActive.h"
#include "combat/FPSWeaponEquipment.h"
#include "items/CharacterInventory.h"
#include "characters/DamageManager.h"
#include "characters/RagdollReplace.h"
#include "core/SpectreCamera.h"
#include "platform/net/NetClassRegistry.h"
#include "core/GameManager.h"
#include "core/LevelManager.h"
#include "core/PlayerManager.h"
#include "core/SceneComponents.h"
#include "core/VornikManager.h"
#include "crafting/ItemCrafterManager.h"
#include "items/ItemManager.h"
#include "match/NetworkGameplayManager.h"
#include "save/PlayerSave.h"
#include "session/GameNetwork.h"
#include "ui/PlayerHUDCanvas.h"

namespace vk {

void RegisterGameTypes() {
  // The ten classes from here to PlayerSpawner are also listed in RegisterCoreTypes, so renaming
  // or removing one means changing both lists.
  TypeRegistry::Add<VornikManager>();
  TypeRegistry::Add<GameManager>();
  TypeRegistry::Add<LevelManager>();
  TypeRegistry::Add<Level>();
  TypeRegistry::Add<NextScene>();
  TypeRegistry::Add<SurviveSceneLoads>();
  TypeRegistry::Add<GameMenuCanvas>();
  TypeRegistry::Add<StyleManager>();
  TypeRegistry::Add<PlayerManager>();
  TypeRegistry::Add<PlayerSpawner>();
  TypeRegistry::Add<GameNetwork>();
  TypeRegistry::Add<CharacterManager>();
  TypeRegistry::Add<ItemManager>();
  TypeRegistry::Add<ItemCrafterManager>();
  TypeRegistry::Add<PlayerSave>();
  TypeRegistry::Add<AIManager>();
  TypeRegistry::Add<PlayerHUDCanvas>();
  TypeRegistry::Add<NetworkGameplayManager>();
  TypeRegistry::Add<ChatLog>();
  TypeRegistry::Add<SpectreCamera>();
  TypeRegistry::Add<RagdollReplace>();
  TypeRegistry::Add<DamageManager>();
  TypeRegistry::Add<DamageBase>();
  // A networked class takes two lines in this function, and its type entry is made before its
  // network entry.
  NetRegistry::Register<DamageManager>();
  NetRegistry::Register<DamageBase>();
  TypeRegistry::Add<CharacterSystem>();
  TypeRegistry::Add<HumanCharacter>();
  TypeRegistry::Add<PlayerCharacter>();
  // The network entries repeat the order of the three type entries above.
  NetRegistry::Register<CharacterSystem>();
  NetRegistry::Register<HumanCharacter>();
  NetRegistry::Register<PlayerCharacter>();
  // These three get a type entry only; no network entry is made for them in this function.
  TypeRegistry::Add<FPSRayActive>();
  TypeRegistry::Add<FPSWeaponEquipment>();
  TypeRegistry::Add<CharacterInventory>();
  RegisterMotorTypes();
  RegisterAiTypes();
}

}  // namespace vk
