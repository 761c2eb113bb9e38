#pragma once
// A connection's player object in the play scene until its character exists. It tells the host who
// the player is and then asks for the player's character; the character replaces it as the
// connection's player object and the connector is destroyed on every peer.
//
// Synchronised: PlayingCharacter (dirty bit 0x1, an object reference), ConnectID (0x2, packed
// unsigned, no hook). Calls and their ids: docs/protocol.md.
//
// Life cycle:
//   1. Made by the host for the connection in the play scene; timetmp := the time at start.
//   2. Becoming the local player on its client: GetNetID (ConnectID := its own network id, then
//      CmdTellServerMyInfo).
//   3. Every frame on the owning client while ConnectID is not -1: learn the playing character
//      from the player manager (and tell the host), GameManager.PlayerNetID := ConnectID, and with
//      AutoSpawn, once SpawnwDelay has passed, ask for the character (spawn point -1 = random) and
//      destroy the local copy.
//
// The host trusts none of the identity the client sends: the player's network id is always this
// connector's own network id (whatever `connectid` or `id` claim), a connector gets one spawn
// request at most and a connection one character, and a claimed playing character is taken only
// when it is the character with this connector's id. Names and teams are cleaned.
#include <cstdint>
#include <string>

#include "platform/core/Ref.h"
#include "platform/math/Vector3.h"
#include "platform/net/NetworkBehaviour.h"

namespace vk {

class World;

class PlayerConnector : public NetworkBehaviour {
  VK_COMPONENT(PlayerConnector, NetworkBehaviour)
 public:
  Ref<SceneObject> PlayingCharacter;
  uint32_t NetID = 0;
  float SpawnwDelay = 1.0f;
  bool AutoSpawn = true;
  int ConnectID = -1;
  double timetmp = 0;

  static void Reflect(TypeBuilder<PlayerConnector>& t);
  static void ReflectNet(NetBuilder<PlayerConnector>& n);
  // The connector of this process's own player, or null (none yet, or its character took over).
  static PlayerConnector* Local(World& world);

  void OnStart() override;
  void OnStartLocalPlayer() override;
  void FrameUpdate() override;

  // --- client ---
  // Learns the own network id and tells the host who the player is. Client only.
  void GetNetID();
  // Asks for the character at spawn point `spawnpoint` (-1: a random one), then destroys the local
  // copy. RequestSpawnWithTeam is the team death-match choice.
  void RequestSpawn(int spawnpoint);
  void RequestSpawnWithTeam(uint8_t team, int spawnpoint);

  // --- commands (host) ---
  void CmdRequestSpawnPlayer(Vector3 position, int connectid, const std::string& userid, const std::string& usename,
                             int characterindex, const std::string& characterkey, int spawn);
  void CmdRequestSpawnWithTeam(Vector3 position, int connectid, const std::string& userid, const std::string& usename,
                               int characterindex, const std::string& characterkey, uint8_t team, int spawn);
  void CmdTellServerMyInfo(int id, const std::string& username, const std::string& team, const std::string& gamekey);
  void CmdTellServerMyCharacter(SceneObject* player);

  // The host has taken this connector's spawn request (later ones are ignored).
  bool SpawnHandled() const { return spawnHandled; }

 private:
  void SpawnOnHost(int connectid, const std::string& userid, const std::string& usename, int characterindex,
                   const std::string& characterkey, uint8_t team, int spawn);
  int OwnId() const { return static_cast<int>(NetId()); }
  double Now() const;
  bool spawnHandled = false;
};

}  // namespace vk
