/*
 * Searches the world of the given component for each scene manager and stores the results in that
 * world's registry. Each search overwrites its entry even when it finds nothing, so a second fill
 * drops managers that are no longer found. A new manager kind needs both a registry entry and a
 * search here.
 */
#include "core/VornikManager.h"

#include "ai/AIManager.h"
#include "characters/CharacterManager.h"
#include "core/GameManager.h"
#include "core/LevelManager.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "crafting/ItemCrafterManager.h"
#include "items/ItemManager.h"
#include "platform/core/World.h"
#include "save/PlayerSave.h"
#include "session/GameNetwork.h"
#include "ui/PlayerHUDCanvas.h"

namespace vk {

void VornikManager::Fill(Component& from) {
  World& w = from.GetWorld();
  Vornik& v = Vornik::Of(w);
  v.gameNetwork = w.FindFirst<GameNetwork>();
  v.gameManager = w.FindFirst<GameManager>();
  v.characterManager = w.FindFirst<CharacterManager>();
  v.itemManager = w.FindFirst<ItemManager>();
  v.itemCraftManager = w.FindFirst<ItemCrafterManager>();
  v.playerManager = w.FindFirst<PlayerManager>();
  v.playerSave = w.FindFirst<PlayerSave>();
  v.levelManager = w.FindFirst<LevelManager>();
  v.aiManager = w.FindFirst<AIManager>();
  v.Hud = w.FindFirst<PlayerHUDCanvas>();
}

}  // namespace vk
