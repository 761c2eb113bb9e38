// Whole matches between real processes: a dedicated (headless) host of "grimvale" and three
// scripted clients, every process stepped by its console with a fixed frame time. The host gets a
// short stage table through its console (the scene keeps its 15-minute one). Players walk out of
// the play area, the zone kills them one by one, the last one wins; then the host shows the results,
// takes everyone back to the lobby and serves the next match, in which a player leaves mid-match.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ConsoleProcess.h"

using vk::test::ConsoleProcess;
using Json = nlohmann::json;

namespace matchflow_e2e {

constexpr double kFrame = 0.05;  // seconds of game time per step, on every process
constexpr int kZoneDamage = 40;  // per tick outside the area: a full character dies on the third

std::string Prefs(const std::string& who) { return vk::test::PrefsFile("matchflow", who); }

std::string Scene(ConsoleProcess& p) { return p.Ask({{"cmd", "session"}})["scene"].get<std::string>(); }

Json Get(ConsoleProcess& p, const char* path, const char* component, const char* field) {
  return p.Ask({{"cmd", "get"}, {"path", path}, {"component", component}, {"field", field}})["value"];
}

Json Match(ConsoleProcess& p, const char* field) { return Get(p, "/NetworkGamePlay", "NetworkGameplayManager", field); }

bool PageOpen(ConsoleProcess& p, const std::string& page) {
  Json o = p.Ask({{"cmd", "objects"}, {"under", "/PlayerHUDCanvas/" + page}});
  return o["ok"] == true && !o["objects"].empty() && o["objects"][0]["active"] == true;
}

// The network id of the one character this process plays, 0 while there is none.
uint32_t Mine(ConsoleProcess& p) {
  uint32_t mine = 0;
  const Json answer = p.Ask({{"cmd", "objects"}, {"component", "PlayerCharacter"}});
  for (auto& o : answer["objects"]) {
    if (!o.contains("net")) continue;
    uint32_t id = o["net"].get<uint32_t>();
    if (p.Ask({{"cmd", "get"}, {"net", id}, {"component", "PlayerCharacter"}, {"field", "IsMine"}})["value"] == true)
      mine = id;
  }
  return mine;
}

Json CharacterField(ConsoleProcess& p, uint32_t net, const char* field) {
  return p.Ask({{"cmd", "get"}, {"net", net}, {"component", "PlayerCharacter"}, {"field", field}})["value"];
}

struct Session {
  Session() {
    host = std::make_unique<ConsoleProcess>(
        std::vector<std::string>{"--scene", "session_lobby", "--host", "--dedicated", "--level", "grimvale", "--port",
                                 "0", "--fixed-dt", std::to_string(kFrame), "--prefs", Prefs("host")});
    port = host->Ask({{"cmd", "net"}})["port"].get<int>();
    for (const char* who : {"a", "b", "c"})
      clients.push_back(std::make_unique<ConsoleProcess>(
          std::vector<std::string>{"--scene", "session_lobby", "--join", "127.0.0.1:" + std::to_string(port),
                                   "--fixed-dt", std::to_string(kFrame), "--prefs", Prefs(who)}));
  }
  std::vector<ConsoleProcess*> All() {
    std::vector<ConsoleProcess*> all{host.get()};
    for (auto& c : clients)
      if (c) all.push_back(c.get());
    return all;
  }
  // One frame on every process, in turn.
  void Step() {
    for (ConsoleProcess* p : All()) p->Ask({{"cmd", "step"}});
  }
  template <typename F>
  bool StepUntil(F&& done, int steps = 900) {
    for (int i = 0; i < steps; ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  bool Everyone(const std::string& scene) {
    for (ConsoleProcess* p : All())
      if (Scene(*p) != scene) return false;
    return true;
  }
  // Every client reports ready in the lobby; the dedicated host starts the match by itself.
  bool ToTheMatch() {
    if (!StepUntil([&] {
          for (ConsoleProcess* p : All())
            if (p->Ask({{"cmd", "session"}})["rows"].size() != clients.size()) return false;
          return true;
        }))
      return false;
    for (auto& c : clients) c->Ask({{"cmd", "ready"}});
    return StepUntil([&] { return Everyone("grimvale"); });
  }
  // A quick stage table on the host: a 1 s countdown, a first circle of 100 m round the centre
  // that hurts nobody, then the same circle (so its centre stays put) hurting kZoneDamage per tick.
  void QuickMatch() {
    Json stages = Json::array({{{"Time", 1}, {"EscapeTime", 1}, {"Radius", 100}, {"Damage", 0}},
                               {{"Time", 1}, {"EscapeTime", 1}, {"Radius", 100}, {"Damage", kZoneDamage}}});
    for (auto [field, value] : {std::pair<const char*, Json>{"CountdownToPlane", 1}, {"DeadAreas", stages}})
      ASSERT_EQ(host->Ask({{"cmd", "set"},
                           {"path", "/NetworkGamePlay"},
                           {"component", "NetworkGameplayManager"},
                           {"field", field},
                           {"value", value}})["ok"],
                true)
          << field;
  }
  // The client's own character walks (is put) far outside the play area.
  void LeaveTheArea(ConsoleProcess& client) {
    uint32_t me = Mine(client);
    ASSERT_NE(me, 0u);
    ASSERT_EQ(client.Ask({{"cmd", "transform"}, {"net", me}, {"position", {300, 60, 40}}})["ok"], true);
  }
  std::unique_ptr<ConsoleProcess> host;
  int port = 0;
  std::vector<std::unique_ptr<ConsoleProcess>> clients;
};

TEST(MatchFlowE2E, ThreePlayersPlayAMatchToItsEndAndTheHostServesTheNextOne) {
  Session s;
  ASSERT_GT(s.port, 0);
  ASSERT_TRUE(s.ToTheMatch()) << "everyone reaches the play scene";
  s.QuickMatch();
  ConsoleProcess& a = *s.clients[0];
  ConsoleProcess& b = *s.clients[1];
  ConsoleProcess& c = *s.clients[2];
  ASSERT_TRUE(s.StepUntil([&] { return Mine(a) && Mine(b) && Mine(c); })) << "each client plays a character";
  const uint32_t charA = Mine(a), charB = Mine(b);
  ASSERT_TRUE(s.StepUntil([&] { return Match(c, "IsBattleStart") == true; })) << "the countdown ends on the clients";
  ASSERT_TRUE(s.StepUntil([&] { return Match(*s.host, "currentArea") == 1; }, 200)) << "the hurting circle";
  EXPECT_EQ(Match(c, "PlayersAlive"), 3);

  // A leaves the area; the host applies the zone's damage at most once a second.
  s.LeaveTheArea(a);
  std::vector<double> ticks;
  int hp = 100;
  ASSERT_TRUE(s.StepUntil(
      [&] {
        int now = CharacterField(*s.host, charA, "HP").get<int>();
        if (now != hp) ticks.push_back(s.host->Ask({{"cmd", "step"}, {"frames", 0}})["time"].get<double>());
        hp = now;
        return now == 0;
      },
      400))
      << "A dies outside the area";
  ASSERT_EQ(ticks.size(), 3u) << "100 hit points, " << kZoneDamage << " a tick";
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 1.0 - 1e-6) << "tick " << i;
  EXPECT_EQ(CharacterField(b, charB, "HP"), 100) << "B stays inside and is not hurt";
  ASSERT_TRUE(s.StepUntil([&] { return Match(a, "EndgameRanked") == 3; }, 100)) << "A learns rank 3";
  s.Step();
  EXPECT_TRUE(PageOpen(a, "Lose"));
  EXPECT_EQ(Get(a, "/PlayerHUDCanvas/Lose/Result", "Text", "text"), "You died - rank 3") << "and sees it";

  s.LeaveTheArea(b);
  ASSERT_TRUE(s.StepUntil([&] { return Match(b, "EndgameRanked") == 2; }, 400)) << "B learns rank 2";
  ASSERT_TRUE(s.StepUntil([&] { return Match(c, "EndgameRanked") == 1; }, 100)) << "C, the last one alive, wins";
  s.Step();
  EXPECT_TRUE(PageOpen(c, "Win"));
  EXPECT_EQ(Get(c, "/PlayerHUDCanvas/Win/Result", "Text", "text"), "Winner!");
  EXPECT_FALSE(PageOpen(c, "Lose"));
  EXPECT_TRUE(PageOpen(b, "Lose"));
  EXPECT_EQ(Match(a, "EndgameRanked"), 3) << "a rank, once learnt, stays";

  // The results stay up for a while; then the host takes everyone back to the lobby.
  for (int i = 0; i < 40; ++i) s.Step();
  EXPECT_EQ(Scene(*s.host), "grimvale") << "the results are shown first";
  EXPECT_TRUE(PageOpen(c, "Win"));
  ASSERT_TRUE(s.StepUntil([&] { return s.Everyone("session_lobby"); }, 400)) << "back to the lobby";

  // The next match: A leaves in the middle of it; the other two play it to the end.
  ASSERT_TRUE(s.ToTheMatch()) << "the host serves the next match";
  s.QuickMatch();
  ASSERT_TRUE(s.StepUntil([&] { return Mine(a) && Mine(b) && Mine(c); }));
  EXPECT_EQ(Match(b, "EndgameRanked"), 0) << "a new match, nothing decided";
  ASSERT_TRUE(s.StepUntil([&] { return Match(*s.host, "currentArea") == 1; }, 300));
  s.clients[0].reset();  // A quits
  ASSERT_TRUE(s.StepUntil([&] { return Match(*s.host, "PlayersAlive") == 2; }, 200)) << "A's character is gone";
  s.LeaveTheArea(b);
  ASSERT_TRUE(s.StepUntil([&] { return Match(b, "EndgameRanked") == 2; }, 400)) << "B learns rank 2";
  ASSERT_TRUE(s.StepUntil([&] { return Match(c, "EndgameRanked") == 1; }, 100)) << "C wins";
  ASSERT_TRUE(s.StepUntil([&] { return Scene(*s.host) == "session_lobby"; }, 400)) << "and the host moves on";
  EXPECT_EQ(s.host->Ask({{"cmd", "net"}})["server"], true);
}

// A host who plays, started on the play scene (as `./play.sh --host --scene grimvale`): once a
// match with a remote player is decided and the results have been shown, the next match begins in
// the same scene, with everyone in it.
TEST(MatchFlowE2E, APlayingHostStartsTheNextMatchInThePlayScene) {
  ConsoleProcess host({"--scene", "grimvale", "--host", "--port", "0", "--max-players", "12", "--fixed-dt",
                       std::to_string(kFrame), "--prefs", Prefs("playing_host")});
  int port = host.Ask({{"cmd", "net"}})["port"].get<int>();
  ASSERT_GT(port, 0);
  EXPECT_EQ(Get(host, "/GameManager", "GameNetwork", "maxConnections"), 12) << "--max-players reaches the session";
  ConsoleProcess client({"--join", "127.0.0.1:" + std::to_string(port), "--fixed-dt", std::to_string(kFrame), "--prefs",
                         Prefs("playing_client")});
  auto step = [&] {
    host.Ask({{"cmd", "step"}});
    client.Ask({{"cmd", "step"}});
  };
  auto until = [&](auto&& done, int steps) {
    for (int i = 0; i < steps && !done(); ++i) step();
    return done();
  };
  ASSERT_TRUE(until([&] { return Mine(host) && Mine(client); }, 300)) << "both play a character in grimvale";
  ASSERT_EQ(Scene(client), "grimvale");
  for (auto [field, value] :
       {std::pair<const char*, Json>{"CountdownToPlane", 1},
        {"DeadAreas", Json::array({{{"Time", 0.5}, {"EscapeTime", 0.5}, {"Radius", 100}},
                                   {{"Time", 0.5}, {"EscapeTime", 0.5}, {"Radius", 100}, {"Damage", 100}}})}})
    host.Ask({{"cmd", "set"},
              {"path", "/NetworkGamePlay"},
              {"component", "NetworkGameplayManager"},
              {"field", field},
              {"value", value}});
  ASSERT_TRUE(until([&] { return Match(host, "IsBattleStart") == true; }, 100));
  uint32_t me = Mine(client);
  client.Ask({{"cmd", "transform"}, {"net", me}, {"position", {300, 60, 40}}});
  ASSERT_TRUE(until([&] { return Match(host, "EndgameRanked") == 1; }, 300)) << "the host wins";
  EXPECT_EQ(Match(client, "EndgameRanked"), 2);
  // The results stay up, then a fresh match: undecided, counting down, both players alive.
  for (int i = 0; i < 40; ++i) step();
  EXPECT_EQ(Match(host, "EndgameRanked"), 1) << "the results are shown first";
  ASSERT_TRUE(until([&] { return Match(client, "EndgameRanked") == 0 && Match(host, "EndgameRanked") == 0; }, 400))
      << "the next match";
  EXPECT_EQ(Match(host, "IsBattleStart"), false);
  ASSERT_TRUE(until([&] { return Mine(host) && Mine(client); }, 300));
  EXPECT_EQ(CharacterField(client, Mine(client), "HP"), 100);
  EXPECT_FALSE(PageOpen(client, "Lose"));
}

// Single player from the command line alone: the play scene is grimvale, and with nobody else
// (no computer opponents yet) the battle ends in a win as soon as it starts, shown on the HUD.
TEST(MatchFlowE2E, SinglePlayerAloneWinsAtTheBattleStartAndSeesIt) {
  ConsoleProcess p({"--single", "--port", "0", "--fixed-dt", std::to_string(kFrame), "--prefs", Prefs("single")});
  ASSERT_TRUE(p.StepUntil(
      {{"cmd", "session"}}, [](const Json& a) { return a["scene"] == "grimvale"; }, 200));
  ASSERT_TRUE(p.StepUntil(
      {{"cmd", "get"},
       {"path", "/NetworkGamePlay"},
       {"component", "NetworkGameplayManager"},
       {"field", "EndgameRanked"}},
      [](const Json& a) { return a["value"] == 1; }, 400))
      << "the win after the 10 s countdown";
  p.Ask({{"cmd", "step"}});
  EXPECT_TRUE(PageOpen(p, "Win"));
  EXPECT_EQ(Get(p, "/PlayerHUDCanvas/Win/Result", "Text", "text"), "Winner!");
  EXPECT_TRUE(Mine(p)) << "the player still has his character";
  for (int i = 0; i < 200; ++i) p.Ask({{"cmd", "step"}});
  EXPECT_EQ(Scene(p), "grimvale") << "alone, nothing restarts: the result stays";
  EXPECT_TRUE(PageOpen(p, "Win"));
}

}  // namespace matchflow_e2e
