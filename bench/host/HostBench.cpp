// A headless host serving a match: 100 characters walking (host-simulated, each turning to a new
// seeded heading every two seconds) and 8 clients, each a real `vornik --headless --join` process
// on loopback whose player is one of the characters. Reported for each case:
//   - host CPU per 60 Hz frame, paced (the host sleeps to the next 1/60 s; thread CPU time of the
//     frame, mean and slowest 1 %) and flat out (frames back to back; wall time per frame);
//   - downstream bytes per second per client: message bytes the host queued for the connection
//     (framing included) and wire bytes (everything the host's socket sent, ENet headers and
//     acknowledgements included, over the 8 clients).
// Cases: characters spread over a 1 km square or all within 20 m of one point, the spread case
// with 8,000 static props (a box collider and a box renderer each), and the clumped case with 90
// of the 100 characters standing still. Every case runs twice in a row, with this host's new paths
// (per-type index for finds, transform change stamps in physics, static colliders kept out of
// Bullet's step and their own fields unwatched, sweep regions for controller moves, cached
// behaviour lists, an idle presentation, interest management, still repeats skipped) and with them
// switched off ("before"); the interleaved pairs make the before figure of the same run. The
// standing case also runs with the new paths but still repeats sent (new:2), and the spread cases
// with hit boxes kept in the broadphase shared with everything else (new:3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/host/HostScene.h"

namespace vk {
namespace {

using namespace hostbench;

// Runs paced frames for `seconds`, measuring each frame's thread CPU time.
std::vector<double> Paced(Host& h, double seconds) {
  std::vector<double> cpu;
  auto next = Steady::now();
  auto start = Steady::now();
  while (Since(start) < seconds) {
    double c0 = ThreadCpu();
    h.Frame();
    cpu.push_back(ThreadCpu() - c0);
    next += std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(kFrame));
    std::this_thread::sleep_until(next);
  }
  return cpu;
}

void BM_Host(benchmark::State& state) {
  const bool newPaths = state.range(0) != 0;
  const auto layout = static_cast<Layout>(state.range(1));
  const int props = static_cast<int>(state.range(2));
  const int standing = static_cast<int>(state.range(3));
  Log::SetMinimumLevel(LogLevel::Warning);
  for (auto _ : state) {
    Host host(newPaths, layout, props, nullptr, standing);
    if (state.range(0) == 2) host.net->SetSkipStillRepeats(false);
    if (state.range(0) == 3) host.physics->SetQueryOnlyBroadphase(false);
    Clients clients;
    clients.Start(host.net->ServerPort());
    // Everyone connects and becomes ready; each gets a character as its player.
    auto t = Steady::now();
    while (host.ReadyRemotes() < kClients && Since(t) < 30) Paced(host, kFrame);
    if (host.ReadyRemotes() < kClients) {
      state.SkipWithError("the clients did not all connect");
      return;
    }
    int k = 0;
    for (NetworkConnection* c : host.net->Connections())
      if (!c->IsLocal()) host.net->AddPlayerForConnection(*c, *host.characters[k++]);
    Paced(host, kWarmSeconds);

    const uint64_t msg0 = host.RemoteMessageBytes(), wire0 = host.net->OutgoingTotalBytes();
    const uint64_t skip0 = host.net->StillRepeatsSkipped();
    auto w0 = Steady::now();
    std::vector<double> cpu = Paced(host, kPacedSeconds);
    const double seconds = Since(w0);
    const uint64_t msg = host.RemoteMessageBytes() - msg0, wire = host.net->OutgoingTotalBytes() - wire0;
    const uint64_t skipped = host.net->StillRepeatsSkipped() - skip0;

    auto f0 = Steady::now();
    for (int i = 0; i < kFlatFrames; ++i) host.Frame();
    const double flat = Since(f0) / kFlatFrames;

    std::vector<double> sorted = cpu;
    std::sort(sorted.begin(), sorted.end());
    double mean = 0;
    for (double c : cpu) mean += c;
    mean /= static_cast<double>(cpu.size());
    state.SetIterationTime(seconds);
    state.counters["paced_cpu_ms"] = mean * 1e3;
    state.counters["paced_p99_ms"] = sorted[sorted.size() * 99 / 100] * 1e3;
    state.counters["flat_ms"] = flat * 1e3;
    state.counters["down_msg_Bps"] = static_cast<double>(msg) / seconds / kClients;
    state.counters["down_wire_Bps"] = static_cast<double>(wire) / seconds / kClients;
    state.counters["still_skipped_per_s"] = static_cast<double>(skipped) / seconds;
  }
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"new", "clumped", "props", "standing"});
  struct Case {
    Layout layout;
    int props, standing;
  };
  for (Case c : {Case{kSpread, 0, 0}, Case{kClumped, 0, 0}, Case{kSpread, 8000, 0}, Case{kClumped, 0, 90}})
    for (int on : {1, 0}) b->Args({on, c.layout, c.props, c.standing});
  // new:2 = the new paths without skipping repeats from characters standing still.
  b->Args({2, kClumped, 0, 90});
  // new:3 = the new paths with hit boxes (query-only colliders) in the broadphase of everything else.
  for (int props : {0, 8000}) b->Args({3, kSpread, props, 0});
}
BENCHMARK(BM_Host)->Apply(Cases)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vk
