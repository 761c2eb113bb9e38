// A process that opens as many transport connections as it can and never says Hello, from one
// source address and from several, reopening each one the moment the host closes it: honest
// clients, with join tokens and without, still join within two seconds each.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include "tests/e2e/net/PeerProcess.h"

namespace vk::e2e {
namespace {

// Seconds until `peer` is connected with its player, or -1 after `limit` seconds.
double SecondsToJoin(PeerProcess& peer, double limit) {
  auto start = std::chrono::steady_clock::now();
  bool in = peer.WaitFor([](const Json& s) { return s["connected"] == true && s["localPlayers"] == 1; }, limit);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return in ? took : -1;
}

struct Phase {
  const char* what;
  std::vector<std::string> from;
};

void HoldAndJoin(PeerProcess& attacker, PeerProcess& host, int port, const Phase& phase,
                 const std::function<bool(PeerProcess&)>& startJoin, std::vector<std::unique_ptr<PeerProcess>>& honest) {
  Json hold = attacker.Ask({{"cmd", "holdslots"}, {"port", port}, {"from", phase.from}, {"peers", 64}});
  ASSERT_TRUE(hold["ok"]) << hold.dump();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the attack is in full swing
  for (int i = 0; i < 3; ++i) {
    honest.push_back(StartNetTestPeer(std::string(phase.what) + " honest " + std::to_string(i)));
    ASSERT_TRUE(startJoin(*honest.back()));
    double took = SecondsToJoin(*honest.back(), 2.0);
    EXPECT_GE(took, 0) << phase.what << ": honest client " << i << " did not join within 2 s\n"
                       << host.Stderr().substr(host.Stderr().size() > 4000 ? host.Stderr().size() - 4000 : 0);
  }
  Json state = attacker.Ask({{"cmd", "holdstate"}});
  EXPECT_GT(state["closed"].get<int>(), 0) << "the host cut the attacker's connections: " << state.dump();
}

TEST(SlotHoldingE2E, HonestClientsJoinALanHostWhileAnotherProcessHoldsHalfOpenConnections) {
  auto host = StartNetTestPeer("host");
  Json h = host->Ask({{"cmd", "host"}, {"port", 0}});
  ASSERT_TRUE(h["ok"]) << h.dump();
  int port = h["port"];
  auto attacker = StartNetTestPeer("attacker");
  auto attackStart = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<PeerProcess>> honest;
  auto join = [&](PeerProcess& p) { return p.Ask({{"cmd", "join"}, {"address", "127.0.0.1"}, {"port", port}})["ok"] == true; };
  HoldAndJoin(*attacker, *host, port, Phase{"one address", {"127.0.0.2"}}, join, honest);
  for (auto& p : honest) p->Ask({{"cmd", "leave"}});
  ASSERT_TRUE(host->WaitFor([](const Json& s) { return s["connections"].size() == 1; }, 8.0));
  honest.clear();
  HoldAndJoin(*attacker, *host, port, Phase{"four addresses", {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}},
              join, honest);
  // The host is still whole: its own client and the three honest ones.
  EXPECT_TRUE(host->WaitFor([](const Json& s) { return s["connections"].size() == 4; }, 4.0));
  // The attacker's held connections fail their handshakes one time-out after another; by the time
  // enough of them have failed (timing depends on the machine's load) its address is backed off.
  std::string log = host->FullStderr();
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       log.find("handshakes keep failing") == std::string::npos && std::chrono::steady_clock::now() < until;
       log = host->FullStderr())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(log.find("handshakes keep failing"), std::string::npos) << "the attacker's addresses were backed off";

  // The log stayed readable: thousands of refusals, a bounded number of lines about them (20 a
  // second overall), and a summary of what was left out.
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - attackStart).count();
  size_t lines = 0, faultLines = 0;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    ++lines;
    faultLines += line.find("Refused") != std::string::npos || line.find("Dropped") != std::string::npos;
    at = end == std::string::npos ? log.size() : end + 1;
  }
  Json attack = attacker->Ask({{"cmd", "holdstate"}});
  EXPECT_GT(attack["closed"].get<int>(), 1000) << attack.dump();
  EXPECT_LE(faultLines, static_cast<size_t>(20 * (seconds + 2))) << lines << " lines in " << seconds << " s";
  EXPECT_NE(log.find("log lines suppressed"), std::string::npos);
}

TEST(SlotHoldingE2E, HonestClientsWithTokensJoinAMatchmadeHostUnderTheSameAttack) {
  PeerProcess service("matchmaker", {BinaryPath("vornik-matchmaker"), "--port", "0", "--password-cost", "min",
                                     "--max-seconds", "90"});
  Json listening = Json::parse(service.ReadLine(5.0), nullptr, false);
  ASSERT_TRUE(listening.is_object() && listening["listening"] == true) << service.Stderr();
  std::string endpoint = "http://127.0.0.1:" + std::to_string(listening["port"].get<int>());
  auto host = StartNetTestPeer("host");
  ASSERT_TRUE(host->Ask({{"cmd", "matchmaker"}, {"endpoint", endpoint}})["ok"]);
  ASSERT_TRUE(host->Ask({{"cmd", "create"}, {"name", "public room"}, {"size", 8}})["ok"]);
  Json hs;
  ASSERT_TRUE(host->WaitFor([](const Json& s) { return s["server"] == true && s["localPlayers"] == 1; }, 8.0, &hs));
  int port = hs["hostPort"];
  auto attacker = StartNetTestPeer("attacker");
  std::vector<std::unique_ptr<PeerProcess>> honest;
  auto join = [&](PeerProcess& p) {
    if (p.Ask({{"cmd", "matchmaker"}, {"endpoint", endpoint}})["ok"] != true) return false;
    p.Ask({{"cmd", "list"}, {"filter", "public room"}});
    Json ls;
    if (!p.WaitFor([](const Json& s) { return s["matches"].size() == 1; }, 4.0, &ls)) return false;
    return p.Ask({{"cmd", "matchjoin"}, {"id", ls["matches"][0]["id"]}})["ok"] == true;
  };
  HoldAndJoin(*attacker, *host, port, Phase{"tokens, two addresses", {"127.0.0.7", "127.0.0.8"}}, join, honest);
}

}  // namespace
}  // namespace vk::e2e
