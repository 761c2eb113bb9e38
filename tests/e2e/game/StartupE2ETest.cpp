// Hosting and joining from the command line: `vornik --host` and `vornik --join ADDRESS:PORT`.
#include <gtest/gtest.h>

#include "tests/e2e/ConsoleProcess.h"

using vk::test::ConsoleProcess;
using vk::test::PrefsFile;
using Json = nlohmann::json;

namespace {

TEST(StartupE2E, HostAndJoinFromTheCommandLine) {
  ConsoleProcess host({"--scene", "sandbox", "--host", "--port", "0", "--prefs", PrefsFile("startup", "host")});
  Json state = host.Ask({{"cmd", "net"}});
  ASSERT_EQ(state["server"], true) << state.dump();
  int port = state["port"].get<int>();
  ASSERT_GT(port, 0);
  ConsoleProcess client(
      {"--scene", "sandbox", "--join", "127.0.0.1:" + std::to_string(port), "--prefs", PrefsFile("startup", "client")});
  bool ready = false;
  for (int i = 0; i < 300 && !ready; ++i) {
    host.Ask({{"cmd", "step"}});
    client.Ask({{"cmd", "step"}});
    ready = client.Ask({{"cmd", "net"}})["ready"] == true && host.Ask({{"cmd", "net"}})["ready"] == true;
  }
  EXPECT_TRUE(ready) << "both the host's own client and the joiner take part without being asked";
  EXPECT_EQ(host.Ask({{"cmd", "net"}})["connections"].size(), 2u);
}

TEST(StartupE2E, BadNetworkOptionsAreRefused) {
  // Each must end the process at once with an error code: not run on, not hang, not crash.
  for (std::vector<std::string> args : {std::vector<std::string>{"--host", "--join", "127.0.0.1:1"},
                                        std::vector<std::string>{"--join", "127.0.0.1:99999"},
                                        std::vector<std::string>{"--join", "127.0.0.1:x"}}) {
    std::string what;
    for (const std::string& a : args) what += a + " ";
    args.insert(args.end(), {"--scene", "sandbox", "--prefs", PrefsFile("startup", "bad")});
    ConsoleProcess p(args);
    ConsoleProcess::Exit e = p.WaitForExit(10.0);
    ASSERT_TRUE(e.ended) << what << ": still running after 10 s";
    EXPECT_FALSE(e.signalled) << what << ": ended by signal " << e.signal;
    EXPECT_NE(e.code, 0) << what << ": ended as if all was well";
    EXPECT_NE(e.code, 127) << what << ": the game could not be started at all";
  }
}

}  // namespace

namespace {

// The documented flow: a client that is connected and ready asks for its player, and the host makes
// it from the scene's player template, so that each process controls exactly its own character.
TEST(StartupE2E, EachPeerGetsItsOwnPlayerFromTheHost) {
  ConsoleProcess host(
      {"--scene", "session_test", "--host", "--port", "0", "--prefs", PrefsFile("startup", "host_players")});
  int port = host.Ask({{"cmd", "net"}})["port"].get<int>();
  ConsoleProcess client({"--scene", "session_test", "--join", "127.0.0.1:" + std::to_string(port), "--prefs",
                         PrefsFile("startup", "client_players")});
  auto players = [](ConsoleProcess& p) {
    return p.Ask({{"cmd", "objects"}, {"component", "PlayerCharacter"}})["objects"].size();
  };
  bool settled = false;
  for (int i = 0; i < 300 && !settled; ++i) {
    host.Ask({{"cmd", "step"}});
    client.Ask({{"cmd", "step"}});
    settled = players(host) == 2 && players(client) == 2;
  }
  EXPECT_TRUE(settled) << "the host's own player and the joiner's, on both sides";
  EXPECT_EQ(host.Ask({{"cmd", "net"}})["players"], 1) << "the host's own client has one player";
  EXPECT_EQ(client.Ask({{"cmd", "net"}})["players"], 1) << "the joiner has exactly its own";
  for (int i = 0; i < 30; ++i) host.Ask({{"cmd", "step"}}), client.Ask({{"cmd", "step"}});
  EXPECT_EQ(players(host), 2u) << "no further players appear";
}

}  // namespace
