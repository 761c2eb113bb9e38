#pragma once
// The service registry: one reference per scene manager, filled by VornikManager when a scene's
// manager object is created. Entries may be null (a scene without that manager); every reader that
// can run without a manager tests its entry. Entries are overwritten, never cleared, by the next
// scene that fills the registry — they are handles, so a manager that went with its scene reads null.
#include "platform/core/Ref.h"

namespace vk {

class AIManager;
class GameNetwork;
class GameManager;
class CharacterManager;
class ItemManager;
class ItemCrafterManager;
class PlayerManager;
class PlayerSave;
class LevelManager;
class PlayerHUDCanvas;
class NetworkGameplayManager;

class Vornik {
 public:
  Vornik() = delete;
  static inline Ref<AIManager> aiManager;
  static inline Ref<GameNetwork> gameNetwork;
  static inline Ref<GameManager> gameManager;
  static inline Ref<CharacterManager> characterManager;
  static inline Ref<ItemManager> itemManager;
  static inline Ref<ItemCrafterManager> itemCraftManager;
  static inline Ref<PlayerManager> playerManager;
  static inline Ref<PlayerSave> playerSave;
  static inline Ref<LevelManager> levelManager;
  static inline Ref<PlayerHUDCanvas> Hud;
  static inline Ref<NetworkGameplayManager> NetworkGameplay;
};

}  // namespace vk
