/*
 * Registers the core folder's components, from the managers to the spectator camera, in one flat
 * list.
 */
#include "core/RegisterCoreTypes.h"

#include "core/GameManager.h"
#include "core/GameMenuCanvas.h"
#include "core/Level.h"
#include "core/LevelManager.h"
#include "core/NextScene.h"
#include "core/PlayerManager.h"
#include "core/PlayerSpawner.h"
#include "core/SpectreCamera.h"
#include "core/StyleManager.h"
#include "core/SurviveSceneLoads.h"
#include "core/VornikManager.h"
#include "platform/net/RegisterType.h"

namespace vk {

// The list is kept by hand: a new core component needs its include above and a RegisterType line
// here to be registered.
void RegisterCoreTypes() {
  RegisterType<VornikManager>();
  RegisterType<GameManager>();
  RegisterType<LevelManager>();
  RegisterType<Level>();
  RegisterType<NextScene>();
  RegisterType<SurviveSceneLoads>();
  RegisterType<GameMenuCanvas>();
  RegisterType<StyleManager>();
  RegisterType<PlayerManager>();
  RegisterType<PlayerSpawner>();
  RegisterType<SpectreCamera>();
}

}  // namespace vk
