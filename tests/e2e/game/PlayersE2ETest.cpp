// Players between real processes: a host and a client of the control test scene, each a `vornik`
// process driven through its automation console. The host makes each player's character at a spawn
// point; each process controls its own; a dead player is watched by the spectator camera and comes
// back at a spawn point, automatically or when he asks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/ConsoleProcess.h"

using vk::test::ConsoleProcess;
using vk::test::PrefsFile;
using vk::test::StepBoth;
using vk::test::StepBothUntil;
using Json = nlohmann::json;

namespace {

// Network ids of the characters a process holds.
std::vector<uint32_t> Characters(ConsoleProcess& p) {
  std::vector<uint32_t> ids;
  const Json answer = p.Ask({{"cmd", "objects"}, {"component", "PlayerCharacter"}});
  for (auto& o : answer["objects"])
    if (o.contains("net")) ids.push_back(o["net"].get<uint32_t>());
  return ids;
}

Json Field(ConsoleProcess& p, uint32_t net, const char* field) {
  return p.Ask({{"cmd", "get"}, {"net", net}, {"component", "PlayerCharacter"}, {"field", field}})["value"];
}

Json Field(ConsoleProcess& p, const char* path, const char* component, const char* field) {
  return p.Ask({{"cmd", "get"}, {"path", path}, {"component", component}, {"field", field}})["value"];
}

// The one character this process plays (IsMine), 0 when there is none or more than one.
uint32_t Mine(ConsoleProcess& p) {
  uint32_t mine = 0;
  int count = 0;
  for (uint32_t id : Characters(p))
    if (Field(p, id, "IsMine") == true) mine = id, ++count;
  return count == 1 ? mine : 0;
}

Json Position(ConsoleProcess& p, uint32_t net) { return p.Ask({{"cmd", "transform"}, {"net", net}})["position"]; }

// control_test has one spawn point, at the origin; a character made beside another is pushed aside
// by up to two capsule radii.
bool AtTheSpawnPoint(const Json& position) {
  return position.is_array() && std::hypot(position[0].get<double>(), position[2].get<double>()) < 0.75 &&
         std::abs(position[1].get<double>()) < 0.1;
}

bool LoseOpen(ConsoleProcess& p) {
  Json o = p.Ask({{"cmd", "objects"}, {"under", "/Hud/Lose"}});
  return !o["objects"].empty() && o["objects"][0]["active"] == true;
}

void Kill(ConsoleProcess& host, uint32_t net) {
  Json hit = {{"cmd", "message"}, {"net", net}, {"name", "DirectDamage"},
              {"arg", {{"Damage", 255}, {"Direction", {0, 0, 1}}, {"ID", 9}}}};
  ASSERT_EQ(host.Ask(hit)["receivers"], 1);
}

TEST(PlayersE2E, HostAndClientEachControlTheirOwnPlayerThatDiesAndRespawnsAtASpawnPoint) {
  ConsoleProcess host({"--scene", "control_test", "--host", "--port", "0", "--prefs", PrefsFile("players", "host")});
  int port = host.Ask({{"cmd", "net"}})["port"].get<int>();
  ASSERT_GT(port, 0);
  ConsoleProcess client({"--scene", "control_test", "--join", "127.0.0.1:" + std::to_string(port), "--prefs",
                         PrefsFile("players", "client")});
  ASSERT_TRUE(StepBothUntil(host, client, [&] {
    return Characters(host).size() == 2 && Characters(client).size() == 2 && Mine(host) && Mine(client);
  })) << "each process holds both players' characters and plays one of them";
  StepBoth(host, client, 5);
  const uint32_t hostPlayer = Mine(host), clientPlayer = Mine(client);
  EXPECT_NE(hostPlayer, clientPlayer) << "each plays its own";
  EXPECT_EQ(Field(host, clientPlayer, "IsMine"), false);
  EXPECT_EQ(Field(client, hostPlayer, "IsMine"), false);
  // The host decided both ids; each process knows its own.
  EXPECT_EQ(Field(host, hostPlayer, "NetID"), Field(host, "/GameManager", "GameManager", "PlayerNetID"));
  EXPECT_EQ(Field(client, clientPlayer, "NetID"), Field(client, "/GameManager", "GameManager", "PlayerNetID"));
  EXPECT_NE(Field(client, clientPlayer, "NetID"), Field(client, hostPlayer, "NetID"));
  EXPECT_TRUE(AtTheSpawnPoint(Position(host, hostPlayer))) << Position(host, hostPlayer);
  EXPECT_TRUE(AtTheSpawnPoint(Position(client, clientPlayer))) << Position(client, clientPlayer);

  // The client walks its character forward; the host sees it arrive.
  ASSERT_EQ(client.Ask({{"cmd", "input"}, {"key", "w"}, {"action", "press"}})["ok"], true);
  StepBoth(host, client, 60);
  client.Ask({{"cmd", "input"}, {"key", "w"}, {"action", "release"}});
  const double walked = Position(client, clientPlayer)[2].get<double>();
  EXPECT_GT(walked, 1.5);
  EXPECT_TRUE(StepBothUntil(host, client, [&] { return std::abs(Position(host, clientPlayer)[2].get<double>() - walked) < 0.05; }, 120));
  EXPECT_LT(std::abs(Position(client, hostPlayer)[2].get<double>()), 0.75) << "the host's player did not walk";

  // The client's player dies; his process respawns him automatically after its delay.
  ASSERT_EQ(client.Ask({{"cmd", "set"}, {"path", "/Players"}, {"component", "PlayerManager"}, {"field", "AutoRespawn"},
                        {"value", true}})["ok"], true);
  Kill(host, clientPlayer);
  ASSERT_TRUE(StepBothUntil(host, client, [&] { return Field(client, clientPlayer, "IsAlive") == false; }));
  StepBoth(host, client, 3);
  EXPECT_EQ(Field(client, "/SpectatorCamera", "SpectreCamera", "lookAtSomething"), true)
      << "the spectator camera follows the dead body";
  EXPECT_FALSE(LoseOpen(client)) << "no Lose page while the automatic respawn runs";
  ASSERT_TRUE(StepBothUntil(host, client, [&] { return Field(client, clientPlayer, "IsAlive") == true; }));
  EXPECT_EQ(Field(host, clientPlayer, "HP"), 100);
  EXPECT_TRUE(StepBothUntil(host, client, [&] { return AtTheSpawnPoint(Position(host, clientPlayer)); }, 120))
      << "back at the spawn point, on the host as well: " << Position(host, clientPlayer);
  EXPECT_TRUE(AtTheSpawnPoint(Position(client, clientPlayer))) << Position(client, clientPlayer);

  // The host's player dies too: without automatic respawn he sees "Lose" until he asks (Enter).
  Kill(host, hostPlayer);
  ASSERT_TRUE(StepBothUntil(host, client, [&] { return LoseOpen(host); }));
  StepBoth(host, client, 30);
  EXPECT_TRUE(LoseOpen(host));
  EXPECT_EQ(Field(host, hostPlayer, "IsAlive"), false);
  EXPECT_EQ(Field(client, hostPlayer, "IsAlive"), false) << "the client sees him dead";
  host.Ask({{"cmd", "input"}, {"key", "return"}});
  ASSERT_TRUE(StepBothUntil(host, client, [&] { return Field(client, hostPlayer, "IsAlive") == true; }));
  StepBoth(host, client, 2);
  EXPECT_FALSE(LoseOpen(host));
  EXPECT_TRUE(AtTheSpawnPoint(Position(host, hostPlayer))) << Position(host, hostPlayer);
  EXPECT_FALSE(LoseOpen(client)) << "the client's page never opened";
}

}  // namespace
