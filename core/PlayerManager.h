#pragma once
// The player manager: the local player's character, its respawn and save flags, spawn points and
// the spectator camera. (The per-frame care of the local character arrives with the player
// manager's own subsystem step; this holds what the game session and respawn use.)
#include "platform/core/TypeBuilder.h"
#include "platform/math/Vector3.h"

namespace vk {

class CharacterSystem;
class SpectreCamera;

class PlayerManager : public Behaviour {
  VK_COMPONENT(PlayerManager, Behaviour)
 public:
  Ref<CharacterSystem> PlayingCharacter;
  float AutoRespawnDelay = 3.0f;
  bool AutoRespawn = false;
  bool AskForRespawn = true;
  float SaveInterval = 5.0f;
  bool SavePlayer = true;
  bool SaveToServer = false;
  Ref<SpectreCamera> Spectre;
  float timeTemp = 0;
  bool savePlayerTemp = false;
  float timeAlivetmp = 0;
  bool autoRespawntmp = false;
  bool askForRespawntmp = true;
  bool spectreMode = false;

  static void Reflect(TypeBuilder<PlayerManager>& t);

  void OnStart() override;
  // Spectate mode off; save and respawn flags as they were at start.
  void Reset();
  // The position of spawn point `spawner`, or of a random one when it is out of range; the origin
  // when the scene has none.
  Vector3 FindASpawnPoint(int spawner);
};

}  // namespace vk
