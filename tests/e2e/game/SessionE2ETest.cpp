// The game types from the command line, with real processes on loopback: single player, a LAN
// (headless) host with two clients, a kick the client ignores, and a host that disappears.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/e2e/ConsoleProcess.h"

using vk::test::ConsoleProcess;
using vk::test::PrefsFile;
using Json = nlohmann::json;

namespace {

std::string Scene(ConsoleProcess& p) { return p.Ask({{"cmd", "session"}})["scene"].get<std::string>(); }

// Steps every process until `done` holds (at most `steps` rounds).
template <typename F>
bool StepUntil(const std::vector<ConsoleProcess*>& ps, F&& done, int steps = 600) {
  for (int i = 0; i < steps; ++i) {
    for (ConsoleProcess* p : ps) p->Ask({{"cmd", "step"}});
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(SessionE2E, ConflictingOrMalformedGameTypesAreRefused) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--single", "--host"},
                                        std::vector<std::string>{"--host-online", "a", "--join-match", "b"},
                                        std::vector<std::string>{"--list-matches", "--join", "127.0.0.1:7777"},
                                        std::vector<std::string>{"--list-matches", "--matchmaker", "localhost"},
                                        std::vector<std::string>{"--list-matches", "--matchmaker", "h:70000"},
                                        std::vector<std::string>{"--list-matches", "--matchmaker", ":80"}}) {
    std::string what;
    for (const std::string& a : args) what += a + " ";
    args.insert(args.end(), {"--prefs", PrefsFile("session", "bad")});
    ConsoleProcess p(args);
    ConsoleProcess::Exit e = p.WaitForExit(10.0);
    ASSERT_TRUE(e.ended) << what << ": still running";
    EXPECT_FALSE(e.signalled) << what;
    EXPECT_EQ(e.code, 2) << what;
  }
}

TEST(SessionE2E, SinglePlayerChangesToThePlaySceneAfterTheCountdown) {
  ConsoleProcess p({"--scene", "session_lobby", "--single", "--port", "0", "--prefs", PrefsFile("session", "single")});
  EXPECT_EQ(Scene(p), "session_lobby");
  EXPECT_EQ(p.Ask({{"cmd", "session"}})["counting"], true);
  ASSERT_TRUE(StepUntil(
      {&p}, [&] { return Scene(p) == "session_play"; }, 200));
}

struct LanMatch {
  LanMatch()
      : host({"--scene", "session_lobby", "--host", "--dedicated", "--port", "0", "--prefs",
              PrefsFile("session", "lan_host")}) {
    port = host.Ask({{"cmd", "net"}})["port"].get<int>();
    for (const char* who : {"lan_c1", "lan_c2"})
      clients.push_back(std::make_unique<ConsoleProcess>(
          std::vector<std::string>{"--scene", "session_lobby", "--join", "127.0.0.1:" + std::to_string(port), "--prefs",
                                   PrefsFile("session", who)}));
  }
  std::vector<ConsoleProcess*> All() { return {&host, clients[0].get(), clients[1].get()}; }
  bool InLobby() {
    return host.Ask({{"cmd", "session"}})["rows"].size() == 2 &&
           clients[0]->Ask({{"cmd", "session"}})["rows"].size() == 2 &&
           clients[1]->Ask({{"cmd", "session"}})["rows"].size() == 2;
  }
  ConsoleProcess host;
  int port = 0;
  std::vector<std::unique_ptr<ConsoleProcess>> clients;
};

TEST(SessionE2E, AHeadlessLanHostAndTwoClientsReachThePlaySceneAndTheHostServesTheNextMatch) {
  LanMatch m;
  ASSERT_GT(m.port, 0);
  ASSERT_TRUE(StepUntil(m.All(), [&] { return m.InLobby(); })) << "the headless host takes no lobby row";
  m.clients[0]->Ask({{"cmd", "ready"}});
  StepUntil(
      m.All(), [] { return false; }, 30);
  EXPECT_EQ(Scene(m.host), "session_lobby") << "one client ready is not everyone";
  m.clients[1]->Ask({{"cmd", "ready"}});
  ASSERT_TRUE(StepUntil(m.All(), [&] {
    return Scene(m.host) == "session_play" && Scene(*m.clients[0]) == "session_play" &&
           Scene(*m.clients[1]) == "session_play";
  }));
  // Both players play a moment (their connectors ask for their characters, answered by the host),
  // then leave: the host goes back to the lobby and is ready for the next match. (A process that
  // quits while the host has not yet acknowledged its last messages cannot say goodbye in time, and
  // the host would only notice by its peer time-out; these processes are stepped in lock step.)
  StepUntil(
      m.All(), [] { return false; }, 90);
  m.clients.clear();
  ASSERT_TRUE(StepUntil(
      {&m.host}, [&] { return Scene(m.host) == "session_lobby"; }, 900));
  EXPECT_EQ(m.host.Ask({{"cmd", "net"}})["server"], true);
}

TEST(SessionE2E, AKickedClientIsDisconnectedEvenWhenItIgnoresTheKick) {
  LanMatch m;
  ASSERT_TRUE(StepUntil(m.All(), [&] { return m.InLobby(); }));
  ASSERT_EQ(m.clients[0]->Ask({{"cmd", "ignore-kick"}})["ok"], true);
  Json conns = m.host.Ask({{"cmd", "net"}})["connections"];
  ASSERT_EQ(conns.size(), 3u);
  int first = conns[1].get<int>();
  ASSERT_EQ(m.host.Ask({{"cmd", "kick"}, {"connection", first}})["ok"], true);
  ASSERT_TRUE(StepUntil(
      m.All(),
      [&] {
        return m.clients[0]->Ask({{"cmd", "net"}})["client"] == false;
      },
      600));
  EXPECT_EQ(m.clients[1]->Ask({{"cmd", "net"}})["connected"], true) << "the other client stays";
}

TEST(SessionE2E, AHostThatDisappearsSendsItsClientsBackToTheOfflineScene) {
  auto host = std::make_unique<ConsoleProcess>(std::vector<std::string>{"--scene", "session_lobby", "--host",
                                                                        "--dedicated", "--port", "0", "--prefs",
                                                                        PrefsFile("session", "gone_host")});
  int port = host->Ask({{"cmd", "net"}})["port"].get<int>();
  std::string logFile = ::testing::TempDir() + "/vk_e2e_session_gone_client.log";
  std::remove(logFile.c_str());
  ConsoleProcess client({"--scene", "session_lobby", "--join", "127.0.0.1:" + std::to_string(port), "--prefs",
                         PrefsFile("session", "gone_client"), "--log", logFile});
  client.Ask({{"cmd", "ready"}});
  ASSERT_TRUE(StepUntil({host.get(), &client}, [&] {
    if (client.Ask({{"cmd", "session"}})["rows"].size() == 1) client.Ask({{"cmd", "ready"}});
    return Scene(client) == "session_play";
  }));
  host->Kill();  // no goodbye: the client finds out when the host stops answering
  // The scene change and the disconnect notice may land in different frames: wait for both.
  auto told = [&] {
    std::ifstream in(logFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("Disconnected from the host") != std::string::npos;
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while ((Scene(client) != "session_lobby" || !told()) && std::chrono::steady_clock::now() < until) {
    client.Ask({{"cmd", "step"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(Scene(client), "session_lobby") << "back in the offline scene";
  EXPECT_EQ(client.Ask({{"cmd", "net"}})["client"], false);
  EXPECT_TRUE(told()) << "the player is told why";
}

}  // namespace

#include "tests/e2e/net/PeerProcess.h"

namespace {

std::vector<std::string> Lines(vk::e2e::PeerProcess& p, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(p.ReadLine(10.0));
  return out;
}

TEST(SessionE2E, AnOnlineMatchIsListedWithItsPlayersAndAPrivateOneWantsItsPassword) {
  vk::e2e::PeerProcess service("matchmaker", {vk::e2e::BinaryPath("vornik-matchmaker"), "--port", "0",
                                              "--password-cost", "min", "--max-seconds", "120"});
  Json listening = Json::parse(service.ReadLine(5.0), nullptr, false);
  ASSERT_TRUE(listening.is_object() && listening["listening"] == true) << service.Stderr();
  std::string mm = "127.0.0.1:" + std::to_string(listening["port"].get<int>());

  ConsoleProcess host({"--scene", "session_lobby", "--host-online", "friday", "--password", "opensesame",
                       "--matchmaker", mm, "--port", "0", "--dedicated", "--prefs",
                       PrefsFile("session", "online_host")});
  ASSERT_TRUE(StepUntil(
      {&host},
      [&] {
        return host.Ask({{"cmd", "session"}})["matchId"] != 0;
      },
      600));
  for (int i = 0; i < 20; ++i) host.Ask({{"cmd", "step"}});  // the host reports its real port

  auto list = [&] {
    vk::e2e::PeerProcess lister(
        "lister", {vk::e2e::BinaryPath("vornik"), "--headless", "--scene", "session_lobby", "--list-matches",
                   "--matchmaker", mm, "--prefs", PrefsFile("session", "lister")});
    std::vector<std::string> lines = Lines(lister, 2);
    EXPECT_TRUE(lister.WaitExit(10.0)) << "--list-matches prints and ends";
    return lines;
  };
  std::vector<std::string> before = list();
  ASSERT_EQ(before[0], "1 match(es)") << before[1];
  EXPECT_EQ(before[1].rfind("friday\t", 0), 0u) << before[1];
  EXPECT_NE(before[1].find("\tprivate"), std::string::npos) << before[1];

  // A wrong password: the service refuses the join and the player is told.
  vk::e2e::PeerProcess wrong(
      "wrong", {vk::e2e::BinaryPath("vornik"), "--headless", "--scene", "session_lobby", "--join-match", "friday",
                "--password", "nope", "--matchmaker", mm, "--prefs", PrefsFile("session", "wrong")});
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    host.Ask({{"cmd", "step"}});
    ended = wrong.WaitExit(0.01);
  }
  EXPECT_TRUE(ended);
  EXPECT_NE(wrong.Stderr().find("Unable to connect"), std::string::npos) << wrong.Stderr();
  EXPECT_EQ(wrong.Stderr().find("nope"), std::string::npos) << "the password is never logged";
  EXPECT_EQ(host.Ask({{"cmd", "net"}})["connections"].size(), 1u);

  // The right one: the player joins the host's lobby.
  ConsoleProcess right({"--scene", "session_lobby", "--join-match", "friday", "--password", "opensesame",
                        "--matchmaker", mm, "--prefs", PrefsFile("session", "right")});
  ASSERT_TRUE(StepUntil(
      {&host, &right},
      [&] {
        return host.Ask({{"cmd", "session"}})["rows"].size() == 1;
      },
      900));
  std::vector<std::string> after = list();
  ASSERT_EQ(after[0], "1 match(es)");
  auto count = [](const std::string& line) {
    size_t tab = line.find('\t');
    return std::atoi(line.c_str() + tab + 1);
  };
  for (int i = 0; i < 40 && count(after[1]) == count(before[1]); ++i) {  // the count follows within a keepalive
    host.Ask({{"cmd", "step"}});
    right.Ask({{"cmd", "step"}});
    after = list();
  }
  EXPECT_EQ(count(after[1]), count(before[1]) + 1) << before[1] << " then " << after[1];
}

}  // namespace
