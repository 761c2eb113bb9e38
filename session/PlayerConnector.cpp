/*
 * Carries a player from connection to character in two halves: the client half sends commands, and
 * the host half checks them and acts. Becoming the local player announces id, name and team. After
 * that, FrameUpdate adopts a character known to the player manager or, once the delay has run out,
 * asks for one. Both spawn commands end in SpawnOnHost, which takes one request per connector and
 * passes it to GameNetwork. ConnectID gates the client half, which idles while it is -1; the host
 * half relies on OwnId() instead of the number it was sent.
 */
#include "session/PlayerConnector.h"

#include "characters/CharacterManager.h"
#include "characters/CharacterSystem.h"
#include "characters/DamageManager.h"
#include "core/GameManager.h"
#include "core/PlayerManager.h"
#include "core/Vornik.h"
#include "platform/core/Messages.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkSystem.h"
#include "session/GameNetwork.h"
#include "session/PlayerInfoMessage.h"
#include "session/PlayerName.h"

namespace vk {

void PlayerConnector::Reflect(TypeBuilder<PlayerConnector>& t) {
  t.Field("PlayingCharacter", &PlayerConnector::PlayingCharacter)
      .Field("NetID", &PlayerConnector::NetID)
      .Field("SpawnwDelay", &PlayerConnector::SpawnwDelay)
      .Field("AutoSpawn", &PlayerConnector::AutoSpawn)
      .Field("ConnectID", &PlayerConnector::ConnectID)
      .Method("GetNetID", &PlayerConnector::GetNetID)
      .Method("RequestSpawn", &PlayerConnector::RequestSpawn);
}

// Client and host must agree on the command ids and on the dirty bits given in the header
// (PlayingCharacter 0x1, ConnectID 0x2), so neither can change on one side alone.
void PlayerConnector::ReflectNet(NetBuilder<PlayerConnector>& n) {
  n.Var("PlayingCharacter", &PlayerConnector::PlayingCharacter)
      .Var("ConnectID", &PlayerConnector::ConnectID)
      .Command("CmdRequestSpawnPlayer", -1436661543, &PlayerConnector::CmdRequestSpawnPlayer)
      .Command("CmdRequestSpawnWithTeam", -472275909, &PlayerConnector::CmdRequestSpawnWithTeam)
      .Command("CmdTellServerMyInfo", 1834819482, &PlayerConnector::CmdTellServerMyInfo)
      .Command("CmdTellServerMyCharacter", 1795945405, &PlayerConnector::CmdTellServerMyCharacter);
}

PlayerConnector* PlayerConnector::Local(World& world) {
  // A connector already marked for destruction is skipped, so after a spawn request the caller
  // gets null instead of a copy that is about to go.
  for (PlayerConnector* c : world.FindAll<PlayerConnector>())
    if (c->IsLocalPlayer() && !c->IsPendingDestroy()) return c;
  return nullptr;
}

double PlayerConnector::Now() const { return GetWorld().Time().time; }

// Starts the auto-spawn delay. With SpawnwDelay 1.0 and a start at 5.0, FrameUpdate asks for a
// character only once the time is past 6.0.
void PlayerConnector::OnStart() { timetmp = Now(); }

void PlayerConnector::OnStartLocalPlayer() { GetNetID(); }

// ------------------------------------------------------------------------------------------------
// Client

void PlayerConnector::GetNetID() {
  if (!IsClient()) {
    Log::Warning("GetNetID is a client-only operation and was called on the server");
    return;
  }
  NetID = NetId();
  // Must come before the command below, which sends ConnectID, and it also lets FrameUpdate start
  // working.
  SetSyncVar(&PlayerConnector::ConnectID, static_cast<int>(NetID));
  Vornik& v = Vornik::Of(*this);
  GameManager* gm = v.gameManager.Get();
  SendCommand(&PlayerConnector::CmdTellServerMyInfo, ConnectID, gm ? gm->UserName : std::string(),
              gm ? gm->Team : std::string(), v.GameKeyVersion);
}

void PlayerConnector::RequestSpawn(int spawnpoint) {
  GameManager* gm = Vornik::Of(*this).gameManager.Get();
  CharacterManager* cm = Vornik::Of(*this).characterManager.Get();
  // The position is only a placeholder: the host's handler ignores it and passes zero on itself. A
  // missing manager does not stop the request; its values go out as empty strings or character
  // index 0.
  SendCommand(&PlayerConnector::CmdRequestSpawnPlayer, Vector3::Zero(), ConnectID, gm ? gm->UserID : std::string(),
              gm ? gm->UserName : std::string(), cm ? cm->CharacterIndex : 0, gm ? gm->CharacterKey : std::string(),
              spawnpoint);
  // Comes after the command, which is sent through this object. FrameUpdate still writes timetmp
  // after this call returns, so it relies on the destruction being deferred.
  GetWorld().Destroy(Owner());
}

// Differs from RequestSpawn only in the command used, which carries the chosen team; the plain
// request is handled as team 0.
void PlayerConnector::RequestSpawnWithTeam(uint8_t team, int spawnpoint) {
  GameManager* gm = Vornik::Of(*this).gameManager.Get();
  CharacterManager* cm = Vornik::Of(*this).characterManager.Get();
  SendCommand(&PlayerConnector::CmdRequestSpawnWithTeam, Vector3::Zero(), ConnectID, gm ? gm->UserID : std::string(),
              gm ? gm->UserName : std::string(), cm ? cm->CharacterIndex : 0, gm ? gm->CharacterKey : std::string(),
              team, spawnpoint);
  GetWorld().Destroy(Owner());
}

void PlayerConnector::FrameUpdate() {
  // The pending-destroy test keeps a copy that has already sent its request from sending another
  // one.
  if (!IsClient() || !HasAuthority() || ConnectID == -1 || IsPendingDestroy()) return;
  Vornik& v = Vornik::Of(*this);
  // Once the character is known this block is skipped, so the host is told on the frame it is
  // found and not on every frame. The host sets the synchronised value itself after its own check
  // in CmdTellServerMyCharacter.
  if (!PlayingCharacter.Get())
    if (PlayerManager* pm = v.playerManager.Get())
      if (CharacterSystem* c = pm->PlayingCharacter.Get()) {
        PlayingCharacter = &c->Owner();
        if (SceneObject* o = PlayingCharacter.Get()) SendCommand(&PlayerConnector::CmdTellServerMyCharacter, o);
      }
  if (GameManager* gm = v.gameManager.Get()) gm->PlayerNetID = ConnectID;
  // Tested after the lookup above, so a character found in this same frame already prevents the
  // request.
  if (!PlayingCharacter.Get() && AutoSpawn && Now() > timetmp + SpawnwDelay) {
    RequestSpawn(-1);
    timetmp = Now();
  }
}

// ------------------------------------------------------------------------------------------------
// Host

void PlayerConnector::CmdRequestSpawnPlayer(Vector3, int connectid, const std::string& userid,
                                            const std::string& usename, int characterindex,
                                            const std::string& characterkey, int spawn) {
  SpawnOnHost(connectid, userid, usename, characterindex, characterkey, 0, spawn);
}

void PlayerConnector::CmdRequestSpawnWithTeam(Vector3, int connectid, const std::string& userid,
                                              const std::string& usename, int characterindex,
                                              const std::string& characterkey, uint8_t team, int spawn) {
  SpawnOnHost(connectid, userid, usename, characterindex, characterkey, team, spawn);
}

// Shared end of both spawn commands. The connector is destroyed after an accepted request even
// when the session or the connection is missing and nothing could be spawned.
void PlayerConnector::SpawnOnHost(int connectid, const std::string& userid, const std::string& usename,
                                  int characterindex, const std::string& characterkey, uint8_t team, int spawn) {
  if (spawnHandled) {
    Log::Warning("Connector {} asked for a second character: refused", NetId());
    return;
  }
  // Set before the outcome is known, so a failed attempt uses up the request too.
  spawnHandled = true;
  // A wrong id is logged but does not stop the spawn: if connector 12 claims id 7, the character
  // is still requested for 12.
  if (connectid != OwnId()) Log::Warning("Connector {} claimed network id {}: its own id is used", NetId(), connectid);
  GameNetwork* gn = Vornik::Of(*this).gameNetwork.Get();
  NetworkConnection* conn = ConnectionToClient();
  if (gn && conn)
    gn->RequestSpawnPlayer(Vector3::Zero(), OwnId(), userid, usename, characterindex, characterkey, team, spawn, *conn);
  // Whether or not a character was made, the connector has done its part.
  GetWorld().Destroy(Owner());
}

void PlayerConnector::CmdTellServerMyInfo(int id, const std::string& username, const std::string& team,
                                          const std::string& gamekey) {
  if (id != OwnId()) Log::Warning("Connector {} claimed network id {}: its own id is used", NetId(), id);
  // Comes before the record is built, because info.id is read from ConnectID.
  SetSyncVar(&PlayerConnector::ConnectID, OwnId());
  // The match manager (its players table) hears it when it exists.
  if (auto* match = dynamic_cast<Component*>(ResolveObject(Vornik::Of(*this).NetworkGameplay.Id()))) {
    // Score, dead and connected keep their defaults of 0, 0 and true, which describe a player who
    // has just joined.
    PlayerInfoUpdate info;
    info.id = ConnectID;
    // The players table uses "," and "|" as separators, so they must be gone before the record is
    // sent: "a|b" becomes "a b".
    info.username = CleanPlayerName(username);
    info.team = CleanPlayerName(team);
    info.gamekey = CleanPlayerName(gamekey);
    SendMessage(match->Owner(), PlayerInfoMessages::UpdatePlayerInfo, info);
  }
  Log::Info("NetID {} has connect to the server", ConnectID);
}

void PlayerConnector::CmdTellServerMyCharacter(SceneObject* player) {
  // A null object and one without a DamageManager both give null here and are refused together
  // with a character whose NetID is not this connector's.
  auto* dm = player ? player->GetComponent<DamageManager>() : nullptr;
  if (!dm || dm->NetID != OwnId()) {
    Log::Warning("Connector {} named a character that is not its own: ignored", NetId());
    return;
  }
  SetSyncVar(&PlayerConnector::PlayingCharacter, Ref<SceneObject>(player));
}

}  // namespace vk
