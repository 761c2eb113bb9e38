// The play scene "grimvale": it loads, holds what the match flow and the players need, and a whole
// match on it ends (fast simulation).
#include <gtest/gtest.h>

#include <cmath>

#include "characters/CharacterSystem.h"
#include "core/PlayerSpawner.h"
#include "core/Vornik.h"
#include "match/NetworkGameplayManager.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Physics.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/ui/Text.h"
#include "tests/game/GamePeer.h"

using namespace vk;
using namespace vk::test;

namespace {

constexpr const char* kGrimvalePlayer = "test/match_player";

// Height of the walkable ground (layer 8) under (x, z), or NaN.
float GroundAt(World& w, float x, float z) {
  RaycastHit hit;
  if (!Physics::Raycast(w, Vector3{x, 500, z}, Vector3::Down(), hit, 1000, 1u << 8, QueryTriggers::Ignore)) return NAN;
  return hit.point.y;
}

TEST(GrimvaleScene, HoldsWhatTheMatchAndThePlayersNeed) {
  GamePeer peer("grimvale");
  ASSERT_TRUE(peer.loaded) << peer.loadError;
  World& w = *peer.world;
  peer.world->Frame();

  for (const char* name : {"GameManager"}) EXPECT_NE(w.FindByName(name), nullptr) << name;
  // "c" and "Pular" exist and were hidden by the match manager when it was created.
  for (const char* path : {"/PlayerHUDCanvas/c", "/PlayerHUDCanvas/Pular"}) {
    SceneObject* o = w.FindByPath(path);
    ASSERT_NE(o, nullptr) << path;
    EXPECT_FALSE(o->ActiveSelf()) << path;
  }
  NetworkGameplayManager* match = Vornik::Of(w).NetworkGameplay.Get();
  ASSERT_NE(match, nullptr);
  EXPECT_TRUE(w.Content().HasTemplate(match->SafeArea.id));
  EXPECT_TRUE(w.Content().HasTemplate(match->DeadArea.id));
  EXPECT_TRUE(match->KeepDamageAfterFinalStage) << "a match on the play scene always ends";

  // The stages shrink and make a match of about 15 minutes.
  ASSERT_GE(match->DeadAreas.size(), 3u);
  double length = match->CountdownToPlane;
  for (size_t i = 0; i < match->DeadAreas.size(); ++i) {
    const DeadArea& s = match->DeadAreas[i];
    length += s.Time + s.EscapeTime;
    if (i > 0) {
      EXPECT_LT(s.Radius, match->DeadAreas[i - 1].Radius) << "stage " << i;
      EXPECT_GT(s.Damage, 0) << "stage " << i;
    }
  }
  EXPECT_NEAR(length, 15 * 60, 30);

  // The terrain: on layer 8, at least 1 km on each side, and the first circle covers it.
  TerrainCollider* terrain = w.FindFirst<TerrainCollider>();
  ASSERT_NE(terrain, nullptr);
  EXPECT_EQ(terrain->Owner().Layer(), 8);
  Vector2 size = terrain->Data().Size();
  EXPECT_GE(size.x, 1000);
  EXPECT_GE(size.y, 1000);
  EXPECT_GE(match->DeadAreas[0].Radius, std::hypot(size.x, size.y) / 2 - 1);

  // Spawn points stand on the ground; so does the origin, where a new player appears.
  auto spawns = w.FindAll<PlayerSpawner>();
  EXPECT_GE(spawns.size(), 8u);
  for (PlayerSpawner* s : spawns) {
    Vector3 p = s->GetTransform().Position();
    EXPECT_NEAR(GroundAt(w, p.x, p.z), p.y, 0.3f) << s->Owner().Name();
  }
  EXPECT_NEAR(GroundAt(w, 0, 0), 0, 0.3f);
}

TEST(GrimvaleScene, AWholeMatchEndsEvenForPlayersWhoStayPut) {
  GamePeer host("grimvale");
  ASSERT_TRUE(host.loaded) << host.loadError;
  ASSERT_TRUE(host.net->RegisterSpawnable(kGrimvalePlayer));
  std::string error;
  ASSERT_TRUE(host.net->StartHost(LoopbackHost(), &error)) << error;
  host.world->SetFixedFrameTime(0.25f);
  NetworkGameplayManager* match = Vornik::Of(*host.world).NetworkGameplay.Get();
  ASSERT_NE(match, nullptr);
  // Two players far apart in opposite corners: the final circle cannot hold both.
  std::vector<CharacterSystem*> players;
  for (Vector3 at : {Vector3{-480, 0, -480}, Vector3{480, 0, 480}}) {
    at.y = GroundAt(*host.world, at.x, at.z) + 1;
    SceneObject* o = host.Spawn(kGrimvalePlayer, at);
    ASSERT_NE(o, nullptr);
    players.push_back(o->GetComponent<CharacterSystem>());
    players.back()->NetID = -1;
  }
  while (!match->IsBattleEnded && host.world->Time().timeSinceSceneLoad < 20 * 60) host.world->Frame();
  EXPECT_TRUE(match->IsBattleEnded);
  EXPECT_LE(match->PlayersAlive, 1);
  EXPECT_GT(host.world->Time().timeSinceSceneLoad, 5 * 60) << "nobody dies early in stage 0 or 1";
}

TEST(GrimvaleScene, TheHudShowsTheCountdownTheAreaAndTheResult) {
  GamePeer host("grimvale");
  ASSERT_TRUE(host.loaded) << host.loadError;
  ASSERT_TRUE(host.net->RegisterSpawnable(kGrimvalePlayer));
  std::string error;
  ASSERT_TRUE(StartReadyHost(host, &error)) << error;
  World& w = *host.world;
  auto text = [&](const char* path) {
    SceneObject* o = w.FindByPath(path);
    Text* t = o ? o->GetComponent<Text>() : nullptr;
    return t ? t->text : std::string("<no label at ") + path + ">";
  };
  NetworkGameplayManager* match = Vornik::Of(w).NetworkGameplay.Get();
  ASSERT_NE(match, nullptr);
  // The host's own player (made at a spawn point) and another, so that the battle does not start
  // decided.
  NetworkConnection* local = host.net->LocalConnection();
  ASSERT_TRUE(PumpUntil({&host}, [&] {
    SceneObject* p = local->PlayerObject(0);
    return p && p->GetComponent<CharacterSystem>();
  }));
  SceneObject* other = host.Spawn(kGrimvalePlayer, Vector3{3, 1, 0});
  ASSERT_NE(other, nullptr);
  other->GetComponent<CharacterSystem>()->NetID = 5;
  PumpFrames({&host}, 2);
  EXPECT_EQ(text("/PlayerHUDCanvas/Status").rfind("The battle starts in ", 0), 0u) << text("/PlayerHUDCanvas/Status");
  while (!match->IsBattleStart) w.Frame();
  w.Frame();
  EXPECT_EQ(text("/PlayerHUDCanvas/Status").rfind("Alive 2", 0), 0u) << text("/PlayerHUDCanvas/Status");

  // The other player dies: this one wins and his page says so.
  other->GetComponent<CharacterSystem>()->ApplyDamage(255, Vector3::Up(), 0, 0);
  ASSERT_TRUE(PumpUntil({&host}, [&] { return match->EndgameRanked == 1; }));
  w.Frame();
  EXPECT_TRUE(w.FindByPath("/PlayerHUDCanvas/Win")->ActiveSelf());
  EXPECT_EQ(text("/PlayerHUDCanvas/Win/Result"), "Winner!");
}

TEST(GrimvaleScene, AFarPlayerStillFollowsTheMatchWhileFarObjectsFallSilent) {
  GamePeer host("grimvale");
  GamePeer client("grimvale");
  ASSERT_TRUE(host.loaded && client.loaded) << host.loadError << client.loadError;
  std::string error;
  ASSERT_TRUE(StartReadyHost(host, &error)) << error;
  ASSERT_TRUE(Join(host, client));
  // Each has a character at a spawn point round the centre; the client's walks to a far corner.
  auto characterOf = [](NetworkConnection* c) {
    SceneObject* p = c ? c->PlayerObject(0) : nullptr;
    return p ? p->GetComponent<CharacterSystem>() : nullptr;
  };
  NetworkConnection* remote = nullptr;
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] {
    for (NetworkConnection* c : host.net->Connections())
      if (c->Id() != 0) remote = c;
    return characterOf(remote) && characterOf(client.net->ClientConnection()) &&
           characterOf(host.net->LocalConnection());
  }));
  EXPECT_TRUE(host.net->Interest().enabled) << "grimvale turns interest on";
  Vector3 corner{480, GroundAt(*client.world, 480, 480) + 1, 480};
  characterOf(client.net->ClientConnection())->GetTransform().SetPosition(corner);
  ASSERT_TRUE(PumpUntil({&host, &client}, [&] {
    return (characterOf(remote)->GetTransform().Position() - corner).Magnitude() < 2;
  })) << "the host follows the client's walk";
  ASSERT_GT(corner.Magnitude(), host.net->Interest().range) << "the centre is out of the client's range";

  NetworkGameplayManager* match = Vornik::Of(*host.world).NetworkGameplay.Get();
  NetworkGameplayManager* seen = Vornik::Of(*client.world).NetworkGameplay.Get();
  ASSERT_TRUE(match && seen);
  CharacterSystem* near = characterOf(host.net->LocalConnection());
  uint32_t nearId = near->Owner().GetComponent<NetworkIdentity>()->NetId();
  SceneObject* nearOnClient = client.net->FindObject(nearId);
  ASSERT_NE(nearOnClient, nullptr);
  EXPECT_TRUE(match->Identity()->AlwaysRelevant) << "the scene marks the match manager";
  struct Case {
    bool alwaysRelevant;
    int value;
  };
  for (Case c : {Case{false, 41}, Case{true, 42}}) {
    match->Identity()->AlwaysRelevant = c.alwaysRelevant;
    match->PlayersAliveMax = c.value;
    match->SetDirtyBits(0x2);
    PumpFrames({&host, &client}, 40);
    EXPECT_EQ(seen->PlayersAliveMax, c.alwaysRelevant ? c.value : 0) << "always relevant: " << c.alwaysRelevant;
  }
  // A character by the centre is out of range: its hit points are not heard there.
  near->HP = 60;
  near->SetDirtyBits(0xFFFFFFFFu);
  PumpFrames({&host, &client}, 40);
  EXPECT_EQ(nearOnClient->GetComponent<CharacterSystem>()->HP, 100);
}

}  // namespace
