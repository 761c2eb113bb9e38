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
  Vornik::gameNetwork = w.FindFirst<GameNetwork>();
  Vornik::gameManager = w.FindFirst<GameManager>();
  Vornik::characterManager = w.FindFirst<CharacterManager>();
  Vornik::itemManager = w.FindFirst<ItemManager>();
  Vornik::itemCraftManager = w.FindFirst<ItemCrafterManager>();
  Vornik::playerManager = w.FindFirst<PlayerManager>();
  Vornik::playerSave = w.FindFirst<PlayerSave>();
  Vornik::levelManager = w.FindFirst<LevelManager>();
  Vornik::aiManager = w.FindFirst<AIManager>();
  Vornik::Hud = w.FindFirst<PlayerHUDCanvas>();
}

}  // namespace vk
