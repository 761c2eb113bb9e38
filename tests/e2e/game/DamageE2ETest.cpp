// Damage, death and respawn between real processes: a host (server and local client) and a remote
// client, each a `vornik` process driven through its automation console.
#include <gtest/gtest.h>

#include "tests/e2e/ConsoleProcess.h"

using vk::test::ConsoleProcess;
using vk::test::PrefsFile;
using vk::test::StepBoth;
using vk::test::StepBothUntil;
using Json = nlohmann::json;

namespace {

// Sends damage and respawn messages to one spawned target on a host and reads the outcome in a
// remote client, then in a client that joins late. Get returns the whole answer, so callers pick
// out its value; CountObjects tells the target from the dead bodies made beside it. The steps
// depend on each other: the target is spared before the battle starts, then killed, respawned and
// killed again. Both processes are stepped in turn so that a change can pass between them.
Json Get(ConsoleProcess& p, const std::string& path, const std::string& component, const std::string& field) {
  return p.Ask({{"cmd", "get"}, {"path", path}, {"component", component}, {"field", field}});
}

// Matches the full path of a top-level object, so counting Target leaves out /TargetDead and
// whatever lies under /Target.
int CountObjects(ConsoleProcess& p, const std::string& name) {
  Json a = p.Ask({{"cmd", "objects"}});
  int n = 0;
  for (auto& o : a["objects"]) n += o["path"] == "/" + name;
  return n;
}

TEST(DamageE2E, DeathAndRespawnReachTheRemoteClient) {
  ConsoleProcess host({"--scene", "damage_test", "--prefs", PrefsFile("damage", "host")});
  ConsoleProcess client({"--scene", "damage_test", "--prefs", PrefsFile("damage", "client")});
  for (ConsoleProcess* p : {&host, &client})
    ASSERT_EQ(p->Ask({{"cmd", "register"}, {"template", "test/damage_target"}})["ok"], true);

  Json hosted = host.Ask({{"cmd", "host"}, {"port", 0}});
  ASSERT_EQ(hosted["ok"], true) << hosted.dump();
  ASSERT_EQ(client.Ask({{"cmd", "join"}, {"address", "127.0.0.1"}, {"port", hosted["port"]}})["ok"], true);
  host.Ask({{"cmd", "step"}});
  ASSERT_TRUE(StepBothUntil(host, client, [&] { return client.Ask({{"cmd", "net"}})["ready"] == true; }));

  Json spawned = host.Ask({{"cmd", "spawn"}, {"template", "test/damage_target"}, {"position", {2, 0, 3}}});
  ASSERT_EQ(spawned["ok"], true) << spawned.dump();
  ASSERT_TRUE(StepBothUntil(host, client, [&] { return CountObjects(client, "Target") == 1; }));
  // With DestroyOnDead off the target stays in the scene after death, so its state can be read and
  // it can be respawned.
  for (ConsoleProcess* p : {&host, &client})
    p->Ask({{"cmd", "set"}, {"path", "/Target"}, {"component", "DamageManager"}, {"field", "DestroyOnDead"}, {"value", false}});

  // Before the battle starts nothing is damaged.
  Json hit = {{"cmd", "message"}, {"path", "/Target"}, {"name", "DirectDamage"},
              {"arg", {{"Damage", 60}, {"Direction", {0, 0, 1}}, {"ID", 4}, {"Team", 0}}}};
  // The message does reach one receiver, so the unchanged 100 hit points below mean the damage was
  // refused, not lost.
  ASSERT_EQ(host.Ask(hit)["receivers"], 1);
  StepBoth(host, client, 10);
  EXPECT_EQ(Get(client, "/Target", "DamageManager", "HP")["value"], 100);

  host.Ask({{"cmd", "set"}, {"path", "/GameManager"}, {"component", "GameManager"}, {"field", "IsBattleStart"}, {"value", true}});
  // A client's own damage call changes nothing anywhere.
  client.Ask(hit);
  StepBoth(host, client, 10);
  EXPECT_EQ(Get(host, "/Target", "DamageManager", "HP")["value"], 100);

  // 100 - 60 leaves 40; the second hit of 60 exceeds that and kills.
  host.Ask(hit);
  ASSERT_TRUE(StepBothUntil(host, client, [&] { return Get(client, "/Target", "DamageManager", "HP")["value"] == 40; }));
  host.Ask(hit);
  ASSERT_TRUE(StepBothUntil(host, client, [&] {
    return Get(client, "/Target", "DamageManager", "IsAlive")["value"] == false;
  }));
  EXPECT_EQ(Get(client, "/Target", "DamageManager", "LastHitByID")["value"], 4);
  EXPECT_EQ(CountObjects(client, "TargetDead"), 1) << "the remote client made its own dead body";
  EXPECT_EQ(CountObjects(host, "TargetDead"), 1);
  Json body = client.Ask({{"cmd", "objects"}, {"under", "/Target"}});
  // The target object itself is passed over; only what lies under it has to be inactive.
  for (auto& o : body["objects"])
    if (o["path"] != "/Target") {
      EXPECT_EQ(o["active"], false) << o.dump() << ": the dead object is hidden";
    }

  // The object belongs to the client's player (its NetID is the client's player id).
  host.Ask({{"cmd", "set"}, {"path", "/Target"}, {"component", "DamageManager"}, {"field", "NetID"}, {"value", 55}});
  // PlayerNetID is set on the client only, so after the respawn the client has the target at 10,
  // 0, 0 while the host's copy is still where it was spawned, at 2, 0, 3.
  client.Ask({{"cmd", "set"}, {"path", "/GameManager"}, {"component", "GameManager"}, {"field", "PlayerNetID"}, {"value", 55}});
  ASSERT_TRUE(StepBothUntil(host, client, [&] { return Get(client, "/Target", "DamageManager", "NetID")["value"] == 55; }));
  // Respawn at spawn point 0, asked on the host: everyone sees it alive with full hit points, and
  // only the owner's machine moves its own character.
  ASSERT_EQ(host.Ask({{"cmd", "message"}, {"path", "/Target"}, {"name", "ReSpawn"}, {"arg", 0}})["receivers"], 1);
  ASSERT_TRUE(StepBothUntil(host, client, [&] {
    return Get(client, "/Target", "DamageManager", "IsAlive")["value"] == true;
  }));
  EXPECT_EQ(Get(client, "/Target", "DamageManager", "HP")["value"], 100);
  Json after = client.Ask({{"cmd", "objects"}, {"under", "/Target"}});
  for (auto& o : after["objects"]) EXPECT_EQ(o["active"], true) << o.dump();
  EXPECT_EQ(client.Ask({{"cmd", "transform"}, {"path", "/Target"}})["position"], Json::parse("[10.0,0.0,0.0]"));
  EXPECT_EQ(host.Ask({{"cmd", "transform"}, {"path", "/Target"}})["position"], Json::parse("[2.0,0.0,3.0]"));

  // A late joiner sees the object hidden once it is dead again.
  host.Ask({{"cmd", "message"}, {"path", "/Target"}, {"name", "DirectDamage"},
            {"arg", {{"Damage", 200}, {"Direction", {1, 0, 0}}, {"ID", 6}}}});
  // 200 damage is more than the 100 hit points restored by the respawn, so one hit kills.
  StepBoth(host, client, 5);
  ConsoleProcess late({"--scene", "damage_test", "--prefs", PrefsFile("damage", "late")});
  late.Ask({{"cmd", "register"}, {"template", "test/damage_target"}});
  ASSERT_EQ(late.Ask({{"cmd", "join"}, {"address", "127.0.0.1"}, {"port", hosted["port"]}})["ok"], true);
  // From here on just the host and the late process are stepped; the first client stands still.
  ASSERT_TRUE(StepBothUntil(host, late, [&] {
    return CountObjects(late, "Target") == 1;
  }));
  EXPECT_EQ(Get(late, "/Target", "DamageManager", "IsAlive")["value"], false);
  // The late process learns of the death as state, after the fact, and makes no body of its own.
  EXPECT_EQ(CountObjects(late, "TargetDead"), 0);
}

}  // namespace
