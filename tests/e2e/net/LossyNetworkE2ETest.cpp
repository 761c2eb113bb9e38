// Three clients behind relays that lose 20 % of the datagrams each way and delay each by 200 ms:
// nobody is disconnected, every reliable event arrives, a copy driven by an unreliable stream never
// freezes (another stream on the same connection keeps going quiet, so reliable resends of its last
// value are in flight all the time), and a client that is really gone is still noticed within 10 s.
// Real processes on loopback. The run lasts VK_LOSSY_SECONDS (default 12); scripts/lossy-soak.sh
// runs it for two minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tests/e2e/net/PeerProcess.h"

namespace vk::e2e {
namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const Json* ObjectWith(const Json& state, uint32_t netId) {
  for (const Json& o : state["objects"])
    if (o["netId"] == netId) return &o;
  return nullptr;
}

TEST(LossyNetworkE2E, TwentyPercentLossAndTwoHundredMillisecondsEachWay) {
  const char* env = std::getenv("VK_LOSSY_SECONDS");
  const double seconds = env ? std::max(5.0, std::atof(env)) : 12.0;
  const std::string maxSeconds = std::to_string(static_cast<int>(seconds) + 60);
  auto host = std::make_unique<PeerProcess>("host", std::vector<std::string>{BinaryPath("vornik-nettest"), "--max-seconds", maxSeconds, "--peer-timeout-ms", "9000"});
  Json h = host->Ask({{"cmd", "host"}, {"port", 0}});
  ASSERT_TRUE(h["ok"]) << h.dump();
  int port = h["port"];
  // One object whose stream flows every frame, one whose stream speaks once a second and then
  // goes quiet (its reliable resend follows 0.25 s later, every second).
  uint32_t flowing = host->Ask({{"cmd", "spawn"}, {"label", "flowing"}})["netId"];
  uint32_t bursty = host->Ask({{"cmd", "spawn"}, {"label", "bursty"}})["netId"];
  ASSERT_TRUE(host->Ask({{"cmd", "stream"}, {"netId", flowing}, {"period", 0}})["ok"]);
  ASSERT_TRUE(host->Ask({{"cmd", "stream"}, {"netId", bursty}, {"period", 1.0}})["ok"]);

  std::vector<std::unique_ptr<PeerProcess>> relays, clients;
  for (int i = 0; i < 3; ++i) {
    relays.push_back(std::make_unique<PeerProcess>(
        "relay" + std::to_string(i),
        std::vector<std::string>{BinaryPath("vornik-lossyrelay"), "--target-port", std::to_string(port), "--loss", "0.2",
                                 "--delay-ms", "200", "--seed", std::to_string(11 + i), "--max-seconds", maxSeconds}));
    Json listening = Json::parse(relays.back()->ReadLine(5.0), nullptr, false);
    ASSERT_TRUE(listening.is_object() && listening["listening"] == true);
    clients.push_back(std::make_unique<PeerProcess>(
        "client" + std::to_string(i), std::vector<std::string>{BinaryPath("vornik-nettest"), "--max-seconds", maxSeconds, "--peer-timeout-ms", "9000"}));
    ASSERT_TRUE(clients.back()->Ask({{"cmd", "join"}, {"address", "127.0.0.1"}, {"port", listening["port"]}})["ok"]);
  }
  for (auto& c : clients)
    ASSERT_TRUE(c->WaitFor(
        [&](const Json& s) { return s["localPlayers"] == 1 && ObjectWith(s, flowing) && ObjectWith(s, bursty); }, 20.0))
        << c->Name() << " joined through its relay\n" << c->Stderr();

  // Reliable events twice a second for the whole run, stamped with the (shared) monotonic clock.
  std::vector<double> sent;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    double stamp = NowMs();
    ASSERT_TRUE(host->Ask({{"cmd", "announce"}, {"netId", flowing}, {"text", std::to_string(stamp)}})["ok"]);
    sent.push_back(stamp);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  std::vector<double> latencies;
  for (auto& c : clients) {
    Json s;
    bool all = c->WaitFor([&](const Json& st) {
      const Json* o = ObjectWith(st, flowing);
      return o && (*o)["announced"].size() >= sent.size();
    }, 10.0, &s);
    EXPECT_TRUE(all) << c->Name() << ": every reliable event arrives";
    EXPECT_EQ(s["connected"], true) << c->Name();
    for (const Json& line : s["log"]) EXPECT_EQ(line.get<std::string>().rfind("ClientDisconnect", 0), std::string::npos) << c->Name();
    const Json* o = ObjectWith(s, flowing);
    ASSERT_NE(o, nullptr);
    for (size_t i = 0; i < (*o)["announced"].size() && i < (*o)["announcedAt"].size(); ++i)
      latencies.push_back((*o)["announcedAt"][i].get<double>() - std::stod((*o)["announced"][i].get<std::string>()));
    EXPECT_LE((*o)["longestMoveGap"].get<double>(), 500.0) << c->Name() << ": the flowing copy never froze";
    EXPECT_GT((*o)["moves"].get<int>(), static_cast<int>(seconds * 20)) << c->Name();
  }
  std::sort(latencies.begin(), latencies.end());
  ASSERT_FALSE(latencies.empty());
  double p50 = latencies[latencies.size() / 2], p99 = latencies[latencies.size() * 99 / 100], worst = latencies.back();
  std::printf("[ measured ] reliable events over %.0f s: p50 %.0f ms, p99 %.0f ms, worst %.0f ms (%zu events)\n", seconds,
              p50, p99, worst, latencies.size());
  RecordProperty("reliable_p99_ms", static_cast<int>(p99));
  Json hs = host->State();
  EXPECT_EQ(hs["connections"].size(), 4u) << "nobody was dropped";

  // A client that is really gone: noticed within 10 s (the welcomed peer time-out).
  auto killedAt = std::chrono::steady_clock::now();
  clients[0]->Kill();
  bool noticed = host->WaitFor([](const Json& s) { return s["connections"].size() == 3; }, 13.0);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
  EXPECT_TRUE(noticed);
  EXPECT_LE(took, 10.5) << "noticed after " << took << " s";
  EXPECT_NE(host->FullStderr().find("closed: timeout"), std::string::npos);
}

}  // namespace
}  // namespace vk::e2e
