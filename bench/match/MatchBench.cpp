// The match on "grimvale" on a headless host, stepped flat out with a fixed 1/60 s frame:
// scripted characters (host-simulated humans tagged "Player", each turning to a new seeded heading
// every two seconds) walk the land while the play area shrinks and hurts them.
//   BM_WholeMatch/20: the whole 15-minute match with 20 characters, start to the end of the last
//     stage (or the match's end); wall time, and thread CPU per simulated frame.
//   BM_MatchFrames/N: host CPU per simulated frame over 2 simulated minutes of stage 1 (the area
//     moving and hurting) at N = 20 and 100 characters, beside the same work with the match
//     manager switched off (arg 0), so the match flow's own share shows.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <vector>

#include "app/vornik/Presentation.h"
#include "characters/CharacterMotor.h"
#include "characters/CharacterSystem.h"
#include "core/RegisterAllTypes.h"
#include "core/Vornik.h"
#include "match/NetworkGameplayManager.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkSystem.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/random/Random.h"

#ifndef VK_SOURCE_DIR
#define VK_SOURCE_DIR "."
#endif

namespace vk {
namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kTurnEveryFrames = 120;

double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
using Steady = std::chrono::steady_clock;
double Since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

struct MatchHost {
  std::unique_ptr<World> world;
  NetworkSystem* net = nullptr;
  NetworkGameplayManager* match = nullptr;
  // Handles: characters killed by the zone are destroyed a few seconds later.
  std::vector<Ref<CharacterMotor>> motors;
  std::vector<Ref<CharacterSystem>> characters;
  Random random{23};
  long long frame = 0;

  MatchHost(int count, bool matchOn) {
    RegisterAllTypes();
    world = std::make_unique<World>();
    world->SetFixedFrameTime(static_cast<float>(kFrame));
    world->AddSystem<PhysicsSystem>(PhysicsSettings::LoadOrDefault(VK_SOURCE_DIR "/content/settings/physics.json"));
    net = &NetworkSystem::Of(*world);
    world->Content().SetRoot(VK_SOURCE_DIR "/content");
    PresentationOptions present;
    present.headless = true;
    StartPresentation(*world, present);
    world->LoadScene("grimvale");
    SetPresentationIdle(*world, true);
    NetServerConfig config;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    net->RegisterSpawnable("characters/human");
    net->StartHost(config);
    match = Vornik::Of(*world).NetworkGameplay.Get();
    if (match && !matchOn) match->SetEnabled(false);
    for (int i = 0; i < count; ++i) {
      float x = random.Range(-400.0f, 400.0f), z = random.Range(-400.0f, 400.0f);
      RaycastHit hit;
      float y = Physics::Raycast(*world, Vector3{x, 500, z}, Vector3::Down(), hit, 1000, 1u << 8) ? hit.point.y : 0;
      SceneObject* c = world->Instantiate("characters/human", Vector3{x, y + 0.1f, z}, Quaternion::Identity());
      auto* cs = c->GetComponent<CharacterSystem>();
      cs->isServerControl = true;
      cs->isSeeAround = true;
      net->Spawn(*c);
      characters.emplace_back(cs);
      motors.emplace_back(c->GetComponent<CharacterMotor>());
    }
    Turn();
  }
  void Turn() {
    for (const Ref<CharacterMotor>& ref : motors)
      if (CharacterMotor* m = ref.Get())
        m->inputMoveDirection = Vector3{random.Range(-1.0f, 1.0f), 0, random.Range(-1.0f, 1.0f)}.Normalized();
  }
  void Frame() {
    if (++frame % kTurnEveryFrames == 0) Turn();
    world->Frame();
  }
  double Now() const { return world->Time().timeSinceSceneLoad; }
  double MatchLength() const {
    double t = match->CountdownToPlane;
    for (const DeadArea& s : match->DeadAreas) t += s.Time + s.EscapeTime;
    return t;
  }
  int Alive() const {
    int n = 0;
    for (const Ref<CharacterSystem>& ref : characters)
      if (CharacterSystem* c = ref.Get()) n += c->IsAlive;
    return n;
  }
};

void BM_WholeMatch(benchmark::State& state) {
  Log::SetMinimumLevel(LogLevel::Warning);
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    MatchHost host(count, true);
    if (!host.match) {
      state.SkipWithError("grimvale has no match manager");
      return;
    }
    const double end = host.MatchLength() + 1;
    long long frames = 0;
    auto w0 = Steady::now();
    double c0 = ThreadCpu();
    while (host.Now() < end) {
      host.Frame();
      ++frames;
    }
    double cpu = ThreadCpu() - c0, wall = Since(w0);
    state.SetIterationTime(wall);
    state.counters["simulated_s"] = host.Now();
    state.counters["wall_s"] = wall;
    state.counters["cpu_per_frame_ms"] = cpu / static_cast<double>(frames) * 1e3;
    state.counters["stage"] = host.match->currentArea;
    state.counters["alive_at_end"] = host.Alive();
  }
}

void BM_MatchFrames(benchmark::State& state) {
  Log::SetMinimumLevel(LogLevel::Warning);
  const int count = static_cast<int>(state.range(0));
  const bool matchOn = state.range(1) != 0;
  constexpr double kStage1 = 10 + 60 + 30;  // countdown + stage 0 of the scene's table
  for (auto _ : state) {
    MatchHost host(count, matchOn);
    while (host.Now() < kStage1) host.Frame();
    long long frames = 0;
    auto w0 = Steady::now();
    double c0 = ThreadCpu();
    while (host.Now() < kStage1 + 120) {
      host.Frame();
      ++frames;
    }
    double cpu = ThreadCpu() - c0;
    state.SetIterationTime(Since(w0));
    state.counters["cpu_per_frame_ms"] = cpu / static_cast<double>(frames) * 1e3;
    state.counters["alive_at_end"] = host.Alive();
  }
}

BENCHMARK(BM_WholeMatch)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MatchFrames)
    ->Args({20, 1})
    ->Args({20, 0})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vk

BENCHMARK_MAIN();
