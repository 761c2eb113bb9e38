#pragma once
// The service registry: one reference per scene manager, filled by VornikManager when a scene's
// manager object is created. Entries may be null (a scene without that manager); every reader that
// can run without a manager tests its entry. Entries are overwritten, never cleared, by the next
// scene that fills the registry — they are handles, so a manager that went with its scene reads null.
//
// The registry belongs to a world: `Vornik::Of(GetWorld()).gameManager`. Several worlds in one
// process (a host and its clients in a test) each see their own managers, and a world that never
// filled its registry reads null everywhere rather than another world's managers.
#include <string>

#include "platform/core/Ref.h"
#include "platform/core/WorldSystem.h"

namespace vk {

class AIManager;
class Object;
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
class World;

// Kept as one of the world's systems (it takes part in no step of the frame), so it lives and dies
// with the world.
class Vornik final : public WorldSystem {
 public:
  // The registry of `world`, made empty on first use.
  static Vornik& Of(World& world);
  // The registry of the world an object or component lives in.
  static Vornik& Of(const Object& o);

  Ref<AIManager> aiManager;
  Ref<GameNetwork> gameNetwork;
  Ref<GameManager> gameManager;
  Ref<CharacterManager> characterManager;
  Ref<ItemManager> itemManager;
  Ref<ItemCrafterManager> itemCraftManager;
  Ref<PlayerManager> playerManager;
  Ref<PlayerSave> playerSave;
  Ref<LevelManager> levelManager;
  Ref<PlayerHUDCanvas> Hud;
  Ref<NetworkGameplayManager> NetworkGameplay;
  // The game's version key that a player's connector reports to the host when it connects. A
  // setting of the scene's VornikManager ("" when no scene sets one); kept across scene loads.
  std::string GameKeyVersion;
};

}  // namespace vk
