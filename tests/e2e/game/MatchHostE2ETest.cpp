// The game executable hosts a match made through the matchmaking service: remote players need
// the service's join token; a direct connection to the host's address is refused.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/vornik/GameApp.h"
#include "platform/core/World.h"
#include "platform/net/MatchmakerClient.h"
#include "platform/net/NetworkSystem.h"
#include "tests/e2e/ConsoleProcess.h"
#include "tests/e2e/LoopbackSupport.h"
#include "tests/e2e/net/PeerProcess.h"

using Json = nlohmann::json;
using vk::test::PollUntil;

namespace {

// One match is tried from both sides: a client that knows only the address must be turned away,
// then one with the service's token must get in at the same address and port. The second client
// runs inside the test itself, because its token is handed directly to the network configuration.
TEST(MatchHostE2E, TheGameHostsAMatchMadeThroughTheService) {
  vk::e2e::PeerProcess service("matchmaker", {vk::e2e::BinaryPath("vornik-matchmaker"), "--port", "0",
                                              "--password-cost", "min", "--max-seconds", "60"});
  // The service was started with port 0, so the real port is known only from this line. Parsing
  // without exceptions turns bad or empty output into a value that fails the check below, which
  // then prints the service's error output.
  Json listening = Json::parse(service.ReadLine(5.0), nullptr, false);
  ASSERT_TRUE(listening.is_object() && listening["listening"] == true) << service.Stderr();
  vk::MatchmakerClient mm("http://127.0.0.1:" + std::to_string(listening["port"].get<int>()));

  // The service is told the port before the host exists, so the host cannot pick its own; a free
  // UDP port is chosen up front.
  int port = vk::test::FreeLoopbackPort(SOCK_DGRAM);
  vk::CreateMatchRequest create;
  create.name = "harbour";
  create.publicAddress = "127.0.0.1";
  create.port = static_cast<uint16_t>(port);
  bool created = false, createdOk = false;
  vk::MatchInfo match;
  // The answer arrives while PollUntil runs and is written into these locals. Two flags keep a
  // missing answer apart from a refusal.
  mm.CreateMatch(create, [&](bool ok, const std::string&, const vk::MatchInfo& m) {
    created = true;
    createdOk = ok;
    match = m;
  });
  ASSERT_TRUE(PollUntil(mm, [&] { return created; }));
  ASSERT_TRUE(createdOk);

  // The key reaches the host through the environment, never the command line.
  setenv("VORNIK_JOIN_SECRET", match.hostSecret.c_str(), 1);
  vk::test::ConsoleProcess host({"--scene", "sandbox", "--host", "--port", std::to_string(port), "--match-id",
                                 std::to_string(match.networkId), "--prefs", vk::test::PrefsFile("match", "host")});
  // The key is needed only while the host starts; left set, it would be inherited by the intruder
  // started next.
  unsetenv("VORNIK_JOIN_SECRET");
  ASSERT_EQ(host.Ask({{"cmd", "net"}})["port"], port);

  // Straight to the host's address, without a token: refused.
  vk::test::ConsoleProcess intruder({"--scene", "sandbox", "--join", "127.0.0.1:" + std::to_string(port), "--prefs",
                                     vk::test::PrefsFile("match", "intruder")});
  bool refused = false;
  for (int i = 0; i < 300 && !refused; ++i) {
    host.Ask({{"cmd", "step"}});
    // The step must succeed as well, so an intruder that has merely died does not count as
    // refused.
    refused = intruder.Ask({{"cmd", "step"}})["ok"] == true && intruder.Ask({{"cmd", "net"}})["client"] == false;
  }
  EXPECT_TRUE(refused) << "a direct connection without a token is turned away";

  // Through the service: the join answer's token admits this client.
  bool joined = false, joinedOk = false;
  vk::MatchInfo seat;
  mm.JoinMatch(match.networkId, "", [&](bool ok, const std::string&, const vk::MatchInfo& m) {
    joined = true;
    joinedOk = ok;
    seat = m;
  });
  ASSERT_TRUE(PollUntil(mm, [&] { return joined; }));
  ASSERT_TRUE(joinedOk);
  EXPECT_EQ(seat.port, port);
  vk::RegisterAllTypes();  // the same class table as the game
  vk::World world;
  world.SetFixedFrameTime(1.0f / 60.0f);
  vk::NetworkSystem& net = vk::NetworkSystem::Of(world);
  vk::NetClientConfig config;
  config.address = "127.0.0.1";
  config.port = seat.port;
  config.joinToken = seat.joinToken;
  ASSERT_TRUE(net.StartClient(config));
  // Both sides have to advance for the handshake to proceed. The loop ends early once the client
  // gives up, and the pause gives the packets real time to arrive.
  for (int i = 0; i < 300 && !net.ClientConnected() && net.ClientActive(); ++i) {
    host.Ask({{"cmd", "step"}});
    world.Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(net.ClientConnected()) << "the token from the service is accepted";
  EXPECT_EQ(host.Ask({{"cmd", "net"}})["connections"].size(), 2u);
  // The service made the key, and must not print it in its error output.
  EXPECT_EQ(service.Stderr().find(match.hostSecret), std::string::npos);
}

TEST(MatchHostE2E, AMatchIdWithoutItsKeyIsRefused) {
  // The cases are a missing key, a key that is not hex, and a key of 64 hex digits given without
  // hosting.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--host", "--match-id", "5"},
        std::vector<std::string>{"--host", "--match-id", "5", "--join-secret", "not-hex"},
        std::vector<std::string>{"--match-id", "5", "--join-secret", std::string(64, 'a')}}) {
    args.insert(args.end(), {"--scene", "sandbox", "--prefs", vk::test::PrefsFile("match", "bad")});
    vk::test::ConsoleProcess p(args);
    // Asking a process that has ended yields an answer that is not ok, which is how the refusal
    // shows here.
    EXPECT_EQ(p.Ask({{"cmd", "net"}})["ok"], false) << "the process ended instead of running";
  }
}

}  // namespace
