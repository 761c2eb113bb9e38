// The team death-match mode: what it switches off, when it offers the team choice, and where its
// buttons go.
#include <gtest/gtest.h>

#include "characters/CharacterSystem.h"
#include "core/PlayerManager.h"
#include "core/RegisterAllTypes.h"
#include "core/Vornik.h"
#include "match/DeathMatchMod.h"
#include "platform/core/World.h"
#include "session/PlayerConnector.h"
#include "session/PlayerLobby.h"
#include "tests/game/session/SessionTestSupport.h"

using namespace vk;

namespace {

// Holds a scene with the registry, a player manager, the mode and one character. The manager's
// three switches start as true in the scene, so finding them false later shows that the mode
// changed them.
class DeathMatchModTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllTypes();
    world.Content().AddSceneJson("scene", Json::parse(R"({"objects":[
      {"name":"Registry","components":[{"type":"VornikManager"}]},
      {"name":"Players","components":[{"type":"PlayerManager","fields":{"SavePlayer":true,"AskForRespawn":true,"AutoRespawn":true}}]},
      {"name":"Mode","components":[{"type":"DeathMatchMod"}]},
      {"name":"Me","tag":"Player","components":[{"type":"CharacterSystem"}]}
    ]})"));
    std::string error;
    ASSERT_TRUE(world.LoadScene("scene", &error)) << error;
    pm = Vornik::Of(world).playerManager.Get();
    mode = world.FindFirst<DeathMatchMod>();
    me = world.FindFirst<CharacterSystem>();
    ASSERT_TRUE(pm && mode && me);
  }
  World world;
  PlayerManager* pm = nullptr;
  DeathMatchMod* mode = nullptr;
  CharacterSystem* me = nullptr;
};

// Nothing is called on the mode here: loading the scene that contains it must be enough.
TEST_F(DeathMatchModTest, CreationSwitchesOffSavingAndRespawning) {
  EXPECT_FALSE(pm->SavePlayer);
  EXPECT_FALSE(pm->AskForRespawn);
  EXPECT_FALSE(pm->AutoRespawn);
}

TEST_F(DeathMatchModTest, TheChoiceIsOfferedWhileTheLocalPlayerHasNoLivingCharacter) {
  EXPECT_TRUE(mode->NeedsChoice()) << "no character yet";
  // The character is in the scene from the start, but it counts only once the player manager names
  // it as the one being played.
  pm->PlayingCharacter = me;
  EXPECT_FALSE(mode->NeedsChoice()) << "alive";
  me->IsAlive = false;
  EXPECT_TRUE(mode->NeedsChoice()) << "dead";
}

// The argument true means team A: team 1 at spawn 0. False means team B: team 2 at spawn 1.
TEST_F(DeathMatchModTest, TeamsAndSpawnPoints) {
  mode->ChooseTeam(true);
  EXPECT_EQ(mode->chosenTeam, 1);
  EXPECT_EQ(mode->chosenSpawn, 0);
  mode->ChooseTeam(false);
  EXPECT_EQ(mode->chosenTeam, 2);
  EXPECT_EQ(mode->chosenSpawn, 1);
}

// The group is 800 by 400, and its corner is half the screen, rounded down, less half the group.
// For 1281 by 721 that is 640 - 400 = 240 and 360 - 200 = 160. On a screen smaller than the group
// the corner goes negative, 320 - 400 = -80, and is not clamped. The team areas are relative to
// the group, so they are the same for each size.
TEST(DeathMatchModLayout, GroupCentredOnIntegerHalves) {
  struct Case {
    int w, h;
    float left, top;
  };
  const Case cases[] = {{1280, 720, 240, 160}, {1281, 721, 240, 160}, {800, 400, 0, 0}, {640, 360, -80, -20}};
  for (const Case& c : cases) {
    DeathMatchMod::Layout l = DeathMatchMod::LayoutFor(c.w, c.h);
    EXPECT_EQ(l.group, (Rect{c.left, c.top, 800, 400})) << c.w << "x" << c.h;
    EXPECT_EQ(l.teamA, (Rect{50, 0, 300, 400}));
    EXPECT_EQ(l.teamB, (Rect{450, 0, 300, 400}));
  }
}

// Over a real session: a client in the play scene with the mode holds its connector back, and its
// team choice is the connector's team spawn request, answered by the host.
TEST(DeathMatchModSession, TheTeamChoiceIsTheConnectorsSpawnRequest) {
  using vk::test::SessionPeer;
  SessionPeer host, client;
  ASSERT_TRUE(host.session && client.session);
  host.session->HostGame("session_play", false);
  client.session->networkAddress = "127.0.0.1";
  // Read after HostGame, once the host has a port to join.
  client.session->networkPort = host.net->ServerPort();
  client.session->JoinGame();
  // Gives null until the peer's own lobby row exists, so it can be polled while the peers are
  // pumped.
  auto ownRow = [](SessionPeer& p) -> PlayerLobby* {
    for (PlayerLobby* r : p.world->FindAll<PlayerLobby>(true))
      if (r->IsLocalPlayer()) return r;
    return nullptr;
  };
  std::vector<vk::test::GamePeer*> all{&host, &client};
  ASSERT_TRUE(vk::test::PumpUntil(all, [&] { return ownRow(host) && ownRow(client); }));
  // With this set and both rows ready, the session moves on to the play scene by itself.
  host.session->AutoStart = true;
  for (SessionPeer* p : {&host, &client}) ownRow(*p)->SendReadyToBeginMessage();
  DeathMatchMod* mode = nullptr;
  ASSERT_TRUE(vk::test::PumpUntil(
      all,
      [&] {
        // The condition runs again and again while pumping; the null check makes sure that only
        // one mode is added, and only after the client has reached the play scene.
        if (!mode && client.Scene() == "session_play")
          mode = &client.world->CreateObject("Mode").AddComponent<DeathMatchMod>();
        // A ConnectID of -1 means that no id has been assigned yet. The host's character is looked
        // up by this id below, so the test waits for it.
        return mode && PlayerConnector::Local(*client.world) && PlayerConnector::Local(*client.world)->ConnectID != -1;
      },
      8.0))
      << "the client plays with a connector of its own";
  PlayerConnector* connector = PlayerConnector::Local(*client.world);
  const int id = connector->ConnectID;
  vk::test::PumpFrames(all, 150);  // longer than the connector's spawn delay
  // The mode has switched off the connector's own spawning; otherwise a character would have
  // appeared during the frames above.
  EXPECT_FALSE(connector->AutoSpawn);
  EXPECT_EQ(mode->playerConnector.Get(), connector);
  // Searches the host's world, not the client's, so a match proves that the request crossed the
  // connection.
  auto hostCharacter = [&]() -> CharacterSystem* {
    for (CharacterSystem* c : host.world->FindAll<CharacterSystem>())
      if (c->NetID == id) return c;
    return nullptr;
  };
  EXPECT_EQ(hostCharacter(), nullptr) << "no character before the choice";
  EXPECT_TRUE(mode->NeedsChoice());
  // Chosen on the client. Team 2 on the host's character then shows that the choice itself
  // arrived, not merely some request to spawn.
  mode->ChooseTeam(false);
  ASSERT_TRUE(vk::test::PumpUntil(all, [&] { return hostCharacter() != nullptr; })) << "team B's character";
  EXPECT_EQ(hostCharacter()->Team, 2);
}

}  // namespace
