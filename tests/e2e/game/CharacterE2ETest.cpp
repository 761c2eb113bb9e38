// A character moved on its owner's machine arrives on the host (and from there on every other
// client) within a send interval and converges: three real processes on loopback.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/e2e/ConsoleProcess.h"

using vk::test::ConsoleProcess;
using vk::test::PrefsFile;
using Json = nlohmann::json;

namespace {

// Runs a host and two clients in lockstep, one frame each in turn, and follows a single move of
// the owner's character to the other two copies. The order of the set-up matters: template
// registered everywhere, host started, clients joined one after the other, character spawned for
// the owner's connection, then matching ids set. The test then times the arrival of the synced
// value on the host, and afterwards watches the position approach it on the host and the watcher.
void Step(const std::vector<ConsoleProcess*>& all, int frames) {
  for (int i = 0; i < frames; ++i)
    for (ConsoleProcess* p : all) p->Ask({{"cmd", "step"}, {"frames", 1}});
}

// Asks before each step and once more after the last, so a condition that already holds costs no
// frame.
template <typename F>
bool StepUntil(const std::vector<ConsoleProcess*>& all, F&& done, int maxFrames = 600) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    Step(all, 1);
  }
  return done();
}

double DistanceXZ(const Json& position, double x, double z) {
  return std::hypot(position[0].get<double>() - x, position[2].get<double>() - z);
}

TEST(CharacterE2E, OwnerMovesAndEveryoneElseFollows) {
  ConsoleProcess host({"--scene", "character_test", "--prefs", PrefsFile("character", "host")});
  ConsoleProcess owner({"--scene", "character_test", "--prefs", PrefsFile("character", "owner")});
  ConsoleProcess watcher({"--scene", "character_test", "--prefs", PrefsFile("character", "watcher")});
  std::vector<ConsoleProcess*> all{&host, &owner, &watcher};
  for (ConsoleProcess* p : all) ASSERT_EQ(p->Ask({{"cmd", "register"}, {"template", "characters/player"}})["ok"], true);
  Json hosted = host.Ask({{"cmd", "host"}, {"port", 0}});
  ASSERT_EQ(hosted["ok"], true) << hosted.dump();
  host.Ask({{"cmd", "step"}});
  ASSERT_EQ(owner.Ask({{"cmd", "join"}, {"address", "127.0.0.1"}, {"port", hosted["port"]}})["ok"], true);
  // The owner must be ready before the watcher joins, since connections[1] is later taken to be
  // the owner's.
  ASSERT_TRUE(StepUntil(all, [&] { return owner.Ask({{"cmd", "net"}})["ready"] == true; }));
  ASSERT_EQ(watcher.Ask({{"cmd", "join"}, {"address", "127.0.0.1"}, {"port", hosted["port"]}})["ok"], true);
  ASSERT_TRUE(StepUntil(all, [&] { return watcher.Ask({{"cmd", "net"}})["ready"] == true; }));

  Json connections = host.Ask({{"cmd", "net"}})["connections"];
  ASSERT_EQ(connections.size(), 3u);
  int ownerConnection = connections[1].get<int>();  // the first remote connection is the owner's
  Json spawned = host.Ask({{"cmd", "spawn"}, {"template", "characters/player"}, {"position", {0, 0, 0}},
                           {"owner", ownerConnection}});
  ASSERT_EQ(spawned["ok"], true) << spawned.dump();
  // The same number, 55, goes on the character at the host and into the owner's GameManager; the
  // wait for IsMine below depends on this match.
  host.Ask({{"cmd", "set"}, {"path", "/Player"}, {"component", "PlayerCharacter"}, {"field", "NetID"}, {"value", 55}});
  owner.Ask({{"cmd", "set"}, {"path", "/GameManager"}, {"component", "GameManager"}, {"field", "PlayerNetID"}, {"value", 55}});
  auto netId = [](ConsoleProcess& p) {
    return p.Ask({{"cmd", "get"}, {"path", "/Player"}, {"component", "PlayerCharacter"}, {"field", "NetID"}})["value"];
  };
  ASSERT_TRUE(StepUntil(all, [&] { return netId(owner) == 55 && netId(watcher) == 55; }));
  ASSERT_TRUE(StepUntil(all, [&] {
    return owner.Ask({{"cmd", "get"}, {"path", "/Player"}, {"component", "PlayerCharacter"}, {"field", "IsMine"}})["value"] == true;
  }));
  Step(all, 30);

  // The owner moves its character; the host copy receives it within one send interval (0.2 s).
  owner.Ask({{"cmd", "transform"}, {"path", "/Player"}, {"position", {6, 0, 2}}});
  // Counts the checks, one more than the frames stepped: arrival after a full interval of 0.2 s *
  // 60 = 12 frames gives 13, which leaves one frame to spare under the limit of 14.
  int frames = 0;
  bool received = StepUntil(all, [&] {
    ++frames;
    Json sync = host.Ask({{"cmd", "get"}, {"path", "/Player"}, {"component", "PlayerCharacter"}, {"field", "positionSync"}});
    return DistanceXZ(sync["value"], 6, 2) < 0.01;
  }, 60);
  ASSERT_TRUE(received);
  EXPECT_LE(frames, 14) << "one send interval is 12 frames at 60 per second";
  // Every other copy converges smoothly: the distance shrinks frame by frame and ends near zero.
  for (ConsoleProcess* copy : {&host, &watcher}) {
    double last = 1e9;
    // The watcher is examined after the host's run, during which it was stepped as well, so it may
    // be near the target at its first check.
    bool converged = StepUntil(all, [&] {
      double d = DistanceXZ(copy->Ask({{"cmd", "transform"}, {"path", "/Player"}})["position"], 6, 2);
      EXPECT_LE(d, last + 1e-3) << "never moves away from the target";
      last = d;
      return d < 0.05;
    }, 120);
    EXPECT_TRUE(converged);
  }
}

}  // namespace
