#pragma once
// The player manager: knows which character is the local player's and keeps that player going. It
// finds the local character once it exists, opens the HUD page "Lose" while it is dead, respawns it
// (automatically after AutoRespawnDelay or on request), drives the spectator camera that watches the
// living character or its dead body, and switches to the free-fly camera in spectate mode. On the
// host it creates a new player's character at a spawn point (InstantiatePlayer).
//
// Every frame while the session plays:
//   alive: "Lose" closed, the alive time recorded, a periodic save every SaveInterval seconds (only
//          with a save component registered); the spectator camera off and aimed at the character;
//   dead:  with AutoRespawn, a respawn at a random spawn point on the first frame later than
//          AutoRespawnDelay seconds after the character was last seen alive (and, should the respawn
//          not have arrived, again each AutoRespawnDelay); otherwise "Lose" open unless spectating;
//          the spectator camera on.
// Times are game time in seconds since start.
#include <cstdint>
#include <string>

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
  bool AskForRespawn = true;  // read by other components (team death-match switches it off)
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

  // The HUD page shown while the local character is dead.
  static constexpr const char* kLosePage = "Lose";

  static void Reflect(TypeBuilder<PlayerManager>& t);

  void OnStart() override;
  void FrameUpdate() override;

  // Spectate mode off; save and respawn flags as they were at start.
  void Reset();
  // Respawns the playing character if it is dead: at spawn point `spawner` (-1: a random one),
  // keeping its team, or with `team`.
  void Respawn(int spawner);
  void Respawn(uint8_t team, int spawner);
  // Spectate with the free-fly camera (true) or back to the spectator camera (false); closes "Lose".
  void SpectreMode(bool enable);
  // The position of spawn point `spawner`, or of a random one when it is out of range; the origin
  // when the scene has none.
  Vector3 FindASpawnPoint(int spawner);
  // Host: a copy of the character preset's template at a spawn point with the player's identity
  // (NetID, Team, CharacterKey, UserName, UserID, in that order), not yet spawned; the caller makes
  // it the connection's player object. None without a character manager, with an index out of
  // range, or a preset without a template.
  SceneObject* InstantiatePlayer(int playerID, const std::string& userID, const std::string& userName,
                                 const std::string& characterKey, int characterIndex, uint8_t team, int spawner);

 private:
  void CareForPlayingCharacter(CharacterSystem& character, float now);
  void FindPlayingCharacter();
  void UpdateSpectre();
  bool IsLoseOpen() const;
  void OpenLose();
  void CloseLose();
};

}  // namespace vk
