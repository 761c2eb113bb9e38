// Hosting and joining from the command line: `vornik --host` and `vornik --join ADDRESS:PORT`.
#include <gtest/gtest.h>

#include "tests/e2e/ConsoleProcess.h"

using vk::test::ConsoleProcess;
using Json = nlohmann::json;

namespace {

std::string Prefs(const std::string& who) { return ::testing::TempDir() + "/vk_e2e_startup_" + who + ".db"; }

TEST(StartupE2E, HostAndJoinFromTheCommandLine) {
  ConsoleProcess host({"--scene", "sandbox", "--host", "--port", "0", "--prefs", Prefs("host")});
  Json state = host.Ask({{"cmd", "net"}});
  ASSERT_EQ(state["server"], true) << state.dump();
  int port = state["port"].get<int>();
  ASSERT_GT(port, 0);
  ConsoleProcess client(
      {"--scene", "sandbox", "--join", "127.0.0.1:" + std::to_string(port), "--prefs", Prefs("client")});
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
  for (std::vector<std::string> args : {std::vector<std::string>{"--host", "--join", "127.0.0.1:1"},
                                        std::vector<std::string>{"--join", "127.0.0.1:99999"},
                                        std::vector<std::string>{"--join", "127.0.0.1:x"}}) {
    args.insert(args.end(), {"--scene", "sandbox", "--prefs", Prefs("bad")});
    ConsoleProcess p(args);
    Json a = p.Ask({{"cmd", "net"}});
    EXPECT_EQ(a["ok"], false) << "the process ended instead of running";
  }
}

}  // namespace
