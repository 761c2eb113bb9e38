// A shot between real processes: one client's character shoots another client's character; the
// host recomputes the pellets, its hit boxes turn the hit into damage, and the host, the shooter
// and the victim all end with the same hit points.
#include <gtest/gtest.h>

#include <set>

#include "tests/e2e/ConsoleProcess.h"

using vk::test::ConsoleProcess;
using vk::test::PrefsFile;
using Json = nlohmann::json;

namespace {

void StepPeers(const std::vector<ConsoleProcess*>& all, int frames) {
  for (int i = 0; i < frames; ++i)
    for (ConsoleProcess* p : all) p->Ask({{"cmd", "step"}, {"frames", 1}});
}

template <typename F>
bool StepPeersUntil(const std::vector<ConsoleProcess*>& all, F&& done, int maxFrames = 600) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    StepPeers(all, 1);
  }
  return done();
}

Json CharacterField(ConsoleProcess& p, uint32_t net, const std::string& component, const std::string& field) {
  return p.Ask({{"cmd", "get"}, {"net", net}, {"component", component}, {"field", field}})["value"];
}

TEST(HitE2E, AClientsShotReachesAnotherClientsCharacterAndEveryoneAgreesOnItsHitPoints) {
  ConsoleProcess host({"--scene", "character_test", "--prefs", PrefsFile("hit", "host")});
  ConsoleProcess shooter({"--scene", "character_test", "--prefs", PrefsFile("hit", "shooter")});
  ConsoleProcess victim({"--scene", "character_test", "--prefs", PrefsFile("hit", "victim")});
  std::vector<ConsoleProcess*> all{&host, &shooter, &victim};
  for (ConsoleProcess* p : all) ASSERT_EQ(p->Ask({{"cmd", "register"}, {"template", "characters/player"}})["ok"], true);
  Json hosted = host.Ask({{"cmd", "host"}, {"port", 0}});
  ASSERT_EQ(hosted["ok"], true) << hosted.dump();
  host.Ask({{"cmd", "step"}});
  for (ConsoleProcess* client : {&shooter, &victim}) {
    ASSERT_EQ(client->Ask({{"cmd", "join"}, {"address", "127.0.0.1"}, {"port", hosted["port"]}})["ok"], true);
    ASSERT_TRUE(StepPeersUntil(all, [&] { return client->Ask({{"cmd", "net"}})["ready"] == true; }));
  }
  Json connections = host.Ask({{"cmd", "net"}})["connections"];
  ASSERT_EQ(connections.size(), 3u);

  // Each client's character, owned by its connection; the victim stands 6 m in front of the shooter.
  struct Player {
    ConsoleProcess* process;
    int connection;
    Json at;
    int netIdValue;
    uint32_t net = 0;
  };
  Player players[2] = {{&shooter, connections[1].get<int>(), {0, 0, 0}, 55},
                       {&victim, connections[2].get<int>(), {0, 0, 6}, 66}};
  for (Player& p : players) {
    Json spawned =
        host.Ask({{"cmd", "spawn"}, {"template", "characters/player"}, {"position", p.at}, {"owner", p.connection}});
    ASSERT_EQ(spawned["ok"], true) << spawned.dump();
    p.net = spawned["netId"].get<uint32_t>();
    host.Ask({{"cmd", "set"},
              {"net", p.net},
              {"component", "PlayerCharacter"},
              {"field", "NetID"},
              {"value", p.netIdValue}});
    p.process->Ask({{"cmd", "set"},
                    {"path", "/GameManager"},
                    {"component", "GameManager"},
                    {"field", "PlayerNetID"},
                    {"value", p.netIdValue}});
  }
  host.Ask({{"cmd", "set"},
            {"path", "/GameManager"},
            {"component", "GameManager"},
            {"field", "IsBattleStart"},
            {"value", true}});
  for (ConsoleProcess* p : all)  // the player manager looks after the local player's character
    p->Ask({{"cmd", "set"},
            {"path", "/GameManager"},
            {"component", "GameManager"},
            {"field", "IsPlaying"},
            {"value", true}});
  ASSERT_TRUE(StepPeersUntil(all, [&] {
    for (ConsoleProcess* p : all)
      for (Player& pl : players)
        if (CharacterField(*p, pl.net, "PlayerCharacter", "NetID") != pl.netIdValue) return false;
    return CharacterField(shooter, players[0].net, "PlayerCharacter", "IsMine") == true;
  }));
  StepPeers(all, 20);
  // The host knows the shooter holds the rifle (index 0): it passes shots only of the item in the hands.
  ASSERT_EQ(host.Ask({{"cmd", "set"},
                      {"net", players[0].net},
                      {"component", "CharacterHeldItem"},
                      {"field", "HeldItem"},
                      {"value", 0}})["ok"],
            true);

  // The victim's own process cannot fire the shooter's character (it does not own it).
  auto shot = [&](ConsoleProcess& from, uint8_t seed) {
    return from.Ask({{"cmd", "shoot"},
                     {"net", players[0].net},
                     {"origin", {0, 1.3, 0.4}},
                     {"direction", {0, 0, 1}},
                     {"item", 0},
                     {"seed", seed}});
  };
  ASSERT_EQ(shot(victim, 0)["ok"], true);
  StepPeers(all, 20);
  for (ConsoleProcess* p : all) EXPECT_EQ(CharacterField(*p, players[1].net, "PlayerCharacter", "HP"), 100);

  // The shooter fires once, straight (seed 0), at the victim's body: 25 damage scaled by the box hit.
  ASSERT_EQ(shot(shooter, 0)["ok"], true) << "the shooter's own character";
  ASSERT_TRUE(StepPeersUntil(all, [&] {
    const Json hp = CharacterField(host, players[1].net, "PlayerCharacter", "HP");
    return hp != 100 && CharacterField(shooter, players[1].net, "PlayerCharacter", "HP") == hp &&
           CharacterField(victim, players[1].net, "PlayerCharacter", "HP") == hp;
  }));
  const int hp = CharacterField(host, players[1].net, "PlayerCharacter", "HP").get<int>();
  const std::set<int> boxDamages{50, 25, 22, 18, 15};  // head, body, hips, upper and lower limbs
  EXPECT_TRUE(boxDamages.count(100 - hp)) << "lost " << 100 - hp;
  for (ConsoleProcess* p : all) {
    EXPECT_EQ(CharacterField(*p, players[1].net, "PlayerCharacter", "LastHitByID"), 55) << "the shooter struck";
    EXPECT_EQ(CharacterField(*p, players[0].net, "PlayerCharacter", "HP"), 100) << "nobody hits himself";
  }
  // A second shot with a different seed: the hit points stay in agreement.
  ASSERT_EQ(shot(shooter, 9)["ok"], true);
  ASSERT_TRUE(StepPeersUntil(all, [&] {
    const Json h = CharacterField(host, players[1].net, "PlayerCharacter", "HP");
    return h.get<int>() < hp && CharacterField(shooter, players[1].net, "PlayerCharacter", "HP") == h &&
           CharacterField(victim, players[1].net, "PlayerCharacter", "HP") == h;
  }));
  // Only the shooter's machine flashed a crosshair: the one in its own character's hands.
  auto flashed = [&](ConsoleProcess& p) {
    int n = 0;
    const Json found = p.Ask({{"cmd", "objects"}, {"component", "Crosshair"}});
    EXPECT_EQ(found["objects"].size(), 2u) << "both characters hold their hands";
    for (const Json& o : found["objects"]) {
      const std::string at = o.contains("ref") ? o["ref"].get<std::string>() : o["path"].get<std::string>();
      n += p.Ask({{"cmd", "get"}, {"path", at}, {"component", "Crosshair"}, {"field", "timeTemp"}})["value"]
               .get<double>() > 0;
    }
    return n;
  };
  EXPECT_EQ(flashed(shooter), 1);
  EXPECT_EQ(flashed(host), 0);
  EXPECT_EQ(flashed(victim), 0);
  EXPECT_EQ(
      shooter.Ask(
          {{"cmd", "shoot"}, {"net", 999999}, {"origin", {0, 0, 0}}, {"direction", {0, 0, 1}}, {"item", 0}})["ok"],
      false);
}

}  // namespace
