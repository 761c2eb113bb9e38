// A headless host serving a match: 100 characters walking (host-simulated, each turning to a new
// seeded heading every two seconds) and 8 clients, each a real `vornik --headless --join` process
// on loopback whose player is one of the characters. Reported for each case:
//   - host CPU per 60 Hz frame, paced (the host sleeps to the next 1/60 s; thread CPU time of the
//     frame, mean and slowest 1 %) and flat out (frames back to back; wall time per frame);
//   - downstream bytes per second per client: message bytes the host queued for the connection
//     (framing included) and wire bytes (everything the host's socket sent, ENet headers and
//     acknowledgements included, over the 8 clients).
// Cases: characters spread over a 1 km square or all within 20 m of one point, and the spread case
// with 8,000 static props (a box collider and a box renderer each). Every case runs twice in a
// row, with this host's new paths (per-type index for finds, transform change stamps in physics,
// an idle presentation, interest management) and with them switched off ("before"); the
// interleaved pairs make the before figure of the same run.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/vornik/GameApp.h"
#include "app/vornik/Presentation.h"
#include "characters/CharacterMotor.h"
#include "characters/CharacterSystem.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkSystem.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/random/Random.h"
#include "platform/render/MeshRenderer.h"

#ifndef VK_SOURCE_DIR
#define VK_SOURCE_DIR "."
#endif
#ifndef VK_BINARY_DIR
#define VK_BINARY_DIR "."
#endif

namespace vk {
namespace {

constexpr int kCharacters = 100;
constexpr int kClients = 8;
constexpr double kFrame = 1.0 / 60.0;
constexpr int kTurnEveryFrames = 120;
constexpr double kWarmSeconds = 2.0;
constexpr double kPacedSeconds = 6.0;
constexpr int kFlatFrames = 600;

enum Layout { kSpread = 0, kClumped = 1 };

double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using Steady = std::chrono::steady_clock;
double Since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

// The client processes; killed (by their own ids) when the case ends.
struct Clients {
  std::vector<pid_t> pids;
  void Start(uint16_t port) {
    const std::string bin = std::string(VK_BINARY_DIR) + "/bin/vornik";
    const std::string join = "127.0.0.1:" + std::to_string(port);
    for (int i = 0; i < kClients; ++i) {
      const std::string prefs = "/tmp/vk_hostbench_" + std::to_string(getpid()) + "_" + std::to_string(i) + ".db";
      pid_t pid = fork();
      if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(bin.c_str(), bin.c_str(), "--headless", "--scene", "character_test", "--join", join.c_str(), "--register",
              "characters/human", "--prefs", prefs.c_str(), "--content", VK_SOURCE_DIR "/content",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      pids.push_back(pid);
    }
  }
  ~Clients() {
    for (pid_t p : pids) kill(p, SIGTERM);
    for (pid_t p : pids) waitpid(p, nullptr, 0);
    for (int i = 0; i < kClients; ++i) {
      const std::string prefs = "/tmp/vk_hostbench_" + std::to_string(getpid()) + "_" + std::to_string(i) + ".db";
      for (const char* suffix : {"", "-wal", "-shm"}) std::remove((prefs + suffix).c_str());
    }
  }
};

struct Host {
  std::unique_ptr<World> world;
  NetworkSystem* net = nullptr;
  PhysicsSystem* physics = nullptr;
  std::vector<CharacterMotor*> motors;
  std::vector<SceneObject*> characters;
  Random random{17};
  long long frame = 0;

  Host(bool newPaths, Layout layout, int props) {
    RegisterAllTypes();
    World::SetIndexedFinds(newPaths);
    world = std::make_unique<World>();
    world->SetFixedFrameTime(static_cast<float>(kFrame));
    physics = &world->AddSystem<PhysicsSystem>(PhysicsSettings::LoadOrDefault(VK_SOURCE_DIR "/content/settings/physics.json"));
    physics->SetUseChangeStamps(newPaths);
    physics->SetClosedFormTerrainCasts(newPaths);
    net = &NetworkSystem::Of(*world);
    world->Content().SetRoot(VK_SOURCE_DIR "/content");
    PresentationOptions present;
    present.headless = true;
    StartPresentation(*world, present);
    world->LoadScene("character_test");

    SceneObject& ground = world->CreateObject("Field");
    ground.SetLayer(8);
    ground.GetTransform().SetPosition(Vector3{0, -0.5f, 0});
    ground.AddComponent<BoxCollider>().SetSize(Vector3{1400, 1, 1400});
    for (int i = 0; i < props; ++i) {
      SceneObject& p = world->CreateObject("Prop");
      p.GetTransform().SetPositionAndRotation(Vector3{random.Range(-650.0f, 650.0f), 0.5f, random.Range(-650.0f, 650.0f)},
                                              Quaternion::Euler(0, random.Range(0.0f, 360.0f), 0));
      p.AddComponent<BoxCollider>();
      p.AddComponent<MeshRenderer>().mesh = "box";
    }

    NetServerConfig config;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    config.maxConnections = 16;
    net->RegisterSpawnable("characters/human");
    net->StartHost(config);
    if (newPaths) {
      SetPresentationIdle(*world, true);
      NetInterestSettings interest;
      interest.enabled = true;
      interest.fullRateDistance = 50;
      interest.range = 300;
      interest.farInterval = 1.0f;
      net->SetInterest(interest);
    }
    for (int i = 0; i < kCharacters; ++i) {
      Vector3 at = layout == kSpread ? Vector3{random.Range(-500.0f, 500.0f), 0.1f, random.Range(-500.0f, 500.0f)}
                                     : Vector3{random.Range(-14.0f, 14.0f), 0.1f, random.Range(-14.0f, 14.0f)};
      SceneObject* c = world->Instantiate("characters/human", at, Quaternion::Identity());
      auto* cs = c->GetComponent<CharacterSystem>();
      cs->isServerControl = true;
      cs->isSeeAround = true;
      net->Spawn(*c);
      characters.push_back(c);
      motors.push_back(c->GetComponent<CharacterMotor>());
    }
    Turn();
  }
  ~Host() {
    world.reset();
    World::SetIndexedFinds(true);
  }

  void Turn() {
    for (CharacterMotor* m : motors)
      if (m) m->inputMoveDirection = Vector3{random.Range(-1.0f, 1.0f), 0, random.Range(-1.0f, 1.0f)}.Normalized();
  }
  void Frame() {
    if (++frame % kTurnEveryFrames == 0) Turn();
    world->Frame();
  }
  int ReadyRemotes() const {
    int n = 0;
    for (NetworkConnection* c : net->Connections()) n += !c->IsLocal() && c->IsReady();
    return n;
  }
  uint64_t RemoteMessageBytes() const {
    uint64_t n = 0;
    for (NetworkConnection* c : net->Connections())
      if (!c->IsLocal()) n += c->Stats().bytesSent;
    return n;
  }
};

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
  Log::SetMinimumLevel(LogLevel::Warning);
  for (auto _ : state) {
    Host host(newPaths, layout, props);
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
    auto w0 = Steady::now();
    std::vector<double> cpu = Paced(host, kPacedSeconds);
    const double seconds = Since(w0);
    const uint64_t msg = host.RemoteMessageBytes() - msg0, wire = host.net->OutgoingTotalBytes() - wire0;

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
  }
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"new", "clumped", "props"});
  for (auto [layout, props] : {std::pair{kSpread, 0}, std::pair{kClumped, 0}, std::pair{kSpread, 8000}})
    for (int on : {1, 0}) b->Args({on, layout, props});
}
BENCHMARK(BM_Host)->Apply(Cases)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vk
