// The lobby between real processes: a host and two clients name themselves (one with markup and
// delimiters in his name), get ready and start; in the play scene every process plays exactly its
// own character, also the client that cheats by claiming another player's id and asking twice.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ConsoleProcess.h"

using vk::test::ConsoleProcess;
using vk::test::PrefsFile;
using Json = nlohmann::json;

namespace {

Json LobbySession(ConsoleProcess& p) { return p.Ask({{"cmd", "session"}}); }

template <typename F>
bool LobbyStepUntil(const std::vector<ConsoleProcess*>& ps, F&& done, int steps = 600) {
  for (int i = 0; i < steps; ++i) {
    for (ConsoleProcess* p : ps) p->Ask({{"cmd", "step"}});
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Lobby row names by slot, as a process shows them.
std::vector<std::string> LobbyRowNames(ConsoleProcess& p) {
  const Json rows = LobbySession(p)["rows"];
  std::vector<std::string> names(rows.size());
  for (const Json& r : rows)
    if (r["slot"].get<size_t>() < names.size()) names[r["slot"].get<size_t>()] = r["name"].get<std::string>();
  return names;
}

struct LobbyCharacter {
  uint32_t net;
  int netId;
  bool mine;
  std::string name;
};

std::vector<LobbyCharacter> LobbyCharacters(ConsoleProcess& p) {
  std::vector<LobbyCharacter> out;
  const Json objects = p.Ask({{"cmd", "objects"}, {"component", "PlayerCharacter"}})["objects"];
  for (const Json& o : objects) {
    if (!o.contains("net")) continue;
    uint32_t net = o["net"].get<uint32_t>();
    auto field = [&](const char* f) {
      return p.Ask({{"cmd", "get"}, {"net", net}, {"component", "PlayerCharacter"}, {"field", f}})["value"];
    };
    out.push_back({net, field("NetID").get<int>(), field("IsMine").get<bool>(), field("UserName").get<std::string>()});
  }
  return out;
}

int LobbyPlayerNetID(ConsoleProcess& p) {
  return p
      .Ask({{"cmd", "get"}, {"path", "/GameManager"}, {"component", "GameManager"}, {"field", "PlayerNetID"}})["value"]
      .get<int>();
}

TEST(LobbyE2E, ThreePlayersNameThemselvesStartAndEachPlaysOnlyHisOwnCharacter) {
  const std::string eveRaw = "<b>Eve</b>,a|b^c";
  // The host's cleaning: markup brackets and delimiters become spaces.
  const std::string eveClean = " b Eve /b  a b c";
  ConsoleProcess host(
      {"--scene", "session_lobby", "--host", "--port", "0", "--prefs", PrefsFile("lobby", "host"), "--name", "Host"});
  int port = host.Ask({{"cmd", "net"}})["port"].get<int>();
  ASSERT_GT(port, 0);
  std::string join = "127.0.0.1:" + std::to_string(port);
  ConsoleProcess eve(
      {"--scene", "session_lobby", "--join", join, "--prefs", PrefsFile("lobby", "eve"), "--name", eveRaw});
  ASSERT_TRUE(LobbyStepUntil({&host, &eve}, [&] { return LobbySession(eve)["rows"].size() == 2; }));
  ConsoleProcess bob(
      {"--scene", "session_lobby", "--join", join, "--prefs", PrefsFile("lobby", "bob"), "--name", "Bob"});
  std::vector<ConsoleProcess*> all{&host, &eve, &bob};

  // Each asks for its name with the number of rows it saw before it; every process shows the
  // names the host cleaned.
  const std::vector<std::string> names{"Host0", eveClean + "1", "Bob2"};
  ASSERT_TRUE(LobbyStepUntil(
      all, [&] { return LobbyRowNames(host) == names && LobbyRowNames(eve) == names && LobbyRowNames(bob) == names; }))
      << LobbyRowNames(host).size() << " rows on the host; Eve sees " << LobbySession(eve)["rows"].dump();

  ASSERT_EQ(eve.Ask({{"cmd", "ready"}})["ok"], true);
  ASSERT_EQ(bob.Ask({{"cmd", "ready"}})["ok"], true);
  ASSERT_TRUE(LobbyStepUntil(all, [&] {
    Json rows = LobbySession(host)["rows"];
    for (const Json& r : rows)
      if (r["ready"] != true) return false;
    return true;
  })) << "the host's own row was ready without asking";
  ASSERT_EQ(host.Ask({{"cmd", "start"}})["counting"], true);
  ASSERT_TRUE(LobbyStepUntil(all, [&] {
    for (ConsoleProcess* p : all)
      if (LobbySession(*p)["scene"] != "session_play") return false;
    return true;
  }));

  // Bob cheats as soon as his connector is there: he says he is another player and asks twice.
  Json forged;
  ASSERT_TRUE(LobbyStepUntil(
      all,
      [&] {
        return (forged = bob.Ask({{"cmd", "forge-claim"}}))["ok"] == true;
      },
      120))
      << forged.dump();
  const int bobId = forged["own"].get<int>(), claimed = forged["claimed"].get<int>();
  ASSERT_NE(bobId, claimed);

  ASSERT_TRUE(LobbyStepUntil(all, [&] {
    for (ConsoleProcess* p : all)
      if (LobbyCharacters(*p).size() != 3) return false;
    return true;
  }));
  LobbyStepUntil(
      all, [] { return false; }, 30);  // a second character would have arrived by now
  for (ConsoleProcess* p : all) {
    SCOPED_TRACE(p == &host ? "host" : p == &eve ? "eve" : "bob");
    std::vector<LobbyCharacter> cs = LobbyCharacters(*p);
    ASSERT_EQ(cs.size(), 3u) << "one character per player";
    std::set<int> ids;
    int mine = 0;
    for (const LobbyCharacter& c : cs) {
      ids.insert(c.netId);
      if (c.mine) {
        ++mine;
        EXPECT_EQ(c.netId, LobbyPlayerNetID(*p));
        if (p == &bob) {
          EXPECT_EQ(c.netId, bobId) << "the cheat got his own id, not the one he claimed";
        }
      }
      if (c.netId == claimed) {
        EXPECT_FALSE(p == &bob && c.mine) << "the claimed player is not played by the cheat";
      }
      EXPECT_EQ(c.name.find_first_of(",|^<>"), std::string::npos) << c.name;
    }
    EXPECT_EQ(mine, 1) << "each process plays exactly one character";
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.count(bobId), 1u);
    bool eveSeen = false;
    for (const LobbyCharacter& c : cs) eveSeen |= c.name == eveClean;
    EXPECT_TRUE(eveSeen) << "Eve's character carries her cleaned name on every process";
  }
}

}  // namespace
