/*
 * Runs the registration function of each engine library and then of each game folder, in one fixed
 * order. It holds no class list itself: a new class goes into its folder's function, and only a
 * new folder needs an include and a call here.
 */
#include "core/RegisterAllTypes.h"

#include "ai/RegisterAITypes.h"
#include "characters/RegisterCharacterTypes.h"
#include "combat/RegisterCombatTypes.h"
#include "control/RegisterControlTypes.h"
#include "core/RegisterCoreTypes.h"
#include "crafting/RegisterCraftingTypes.h"
#include "items/RegisterItemTypes.h"
#include "match/RegisterMatchTypes.h"
#include "platform/anim/RegisterAnimTypes.h"
#include "platform/audio/RegisterAudioTypes.h"
#include "platform/input/RegisterInputTypes.h"
#include "platform/nav/RegisterNavTypes.h"
#include "platform/net/NetTypes.h"
#include "platform/physics/RegisterPhysicsTypes.h"
#include "platform/render/RegisterRenderTypes.h"
#include "platform/ui/RegisterUiTypes.h"
#include "save/RegisterSaveTypes.h"
#include "session/RegisterSessionTypes.h"
#include "ui/RegisterUITypes.h"

namespace vk {

void RegisterAllTypes() {
  // Engine libraries.
  RegisterRenderTypes();
  RegisterInputTypes();
  RegisterAudioTypes();
  RegisterAnimTypes();
  RegisterPhysicsTypes();
  RegisterNavTypes();
  RegisterNetTypes();
  // This is the engine's UI library; the game's own ui folder is registered by RegisterUITypes
  // below, whose name differs only in letter case.
  RegisterUiTypes();
  // Game folders.
  RegisterCoreTypes();
  RegisterSessionTypes();
  RegisterCharacterTypes();
  RegisterItemTypes();
  RegisterCraftingTypes();
  RegisterSaveTypes();
  RegisterAITypes();
  RegisterUITypes();
  RegisterMatchTypes();
  RegisterCombatTypes();
  RegisterControlTypes();
}

}  // namespace vk
