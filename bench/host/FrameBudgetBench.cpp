// The frame budget of a match host, flat out: the headless host of bench/host (100 walking
// characters, 8 client processes on loopback) runs frames back to back, and the wall time of each
// phase of the frame is printed per frame: network receive, the characters' fixed steps (motor and
// controller moves), the physics step, frame updates, late updates, rendering and interface (idle on
// a headless host), network send. Beside it, the same host with its new paths off.
#include <benchmark/benchmark.h>

#include "bench/host/HostScene.h"

namespace vk {
namespace {

using namespace hostbench;

void BM_FrameBudget(benchmark::State& state) {
  const bool newPaths = state.range(0) != 0;
  Log::SetMinimumLevel(LogLevel::Warning);
  for (auto _ : state) {
    PhaseTimes phases;
    Host host(newPaths, kSpread, 0, &phases);
    Clients clients;
    clients.Start(host.net->ServerPort());
    auto t = Steady::now();
    while (host.ReadyRemotes() < kClients && Since(t) < 30) {
      host.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    if (host.ReadyRemotes() < kClients) {
      state.SkipWithError("the clients did not all connect");
      return;
    }
    int k = 0;
    for (NetworkConnection* c : host.net->Connections())
      if (!c->IsLocal()) host.net->AddPlayerForConnection(*c, *host.characters[k++]);
    for (int i = 0; i < 120; ++i) host.Frame();
    phases = PhaseTimes{};
    constexpr int kFrames = 1200;
    auto f0 = Steady::now();
    for (int i = 0; i < kFrames; ++i) host.Frame();
    const double wall = Since(f0);
    state.SetIterationTime(wall);
    state.counters["frame_us"] = wall / kFrames * 1e6;
    double accounted = 0;
    for (int p = 0; p < PhaseTimes::Count; ++p) {
      state.counters[std::string(PhaseTimes::kNames[p]) + "_us"] = phases.total[p] / kFrames * 1e6;
      accounted += phases.total[p];
    }
    state.counters["other_us"] = (wall - accounted) / kFrames * 1e6;
  }
}
BENCHMARK(BM_FrameBudget)->ArgName("new")->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vk
