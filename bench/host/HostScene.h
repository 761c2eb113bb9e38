/*
 * Builds a host world in this process and drives it one frame at a time, while separate game
 * processes connect to it as remote clients. Host has to be constructed first, since it opens the
 * server port that Clients::Start passes to its children. Frames must then keep running until
 * ReadyRemotes reaches kClients; only after that do the benchmarks hand out characters and
 * measure. Two PhaseProbe systems share one PhaseTimes and pass its time mark between them to
 * split a frame into phases. Host also sets process-wide switches, which its destructor puts back
 * to on.
 */
#pragma once
// The headless host of bench/host: a match scene with 100 walking characters on a 1.4 km field,
// optional static props, and 8 client processes (`vornik --headless --join`) on loopback. Shared
// by the host benchmark and the frame-budget benchmark.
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
#include "platform/core/WorldSystem.h"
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

namespace vk::hostbench {


constexpr int kCharacters = 100;
constexpr int kClients = 8;
constexpr double kFrame = 1.0 / 60.0;
constexpr int kTurnEveryFrames = 120;
constexpr double kWarmSeconds = 2.0;
constexpr double kPacedSeconds = 6.0;
constexpr int kFlatFrames = 600;

enum Layout { kSpread = 0, kClumped = 1 };

// Counts only CPU time spent by the calling thread, so sleeping between paced frames and work on
// other threads are left out.
inline double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using Steady = std::chrono::steady_clock;
inline double Since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

// The client processes; killed (by their own ids) when the case ends.
struct Clients {
  std::vector<pid_t> pids;
  void Start(uint16_t port) {
    const std::string bin = std::string(VK_BINARY_DIR) + "/bin/vornik";
    const std::string join = "127.0.0.1:" + std::to_string(port);
    for (int i = 0; i < kClients; ++i) {
      // Built before the fork, so getpid gives the host's id; with the client index it keeps the
      // preference databases apart, and the destructor rebuilds the same names to delete them.
      const std::string prefs = "/tmp/vk_hostbench_" + std::to_string(getpid()) + "_" + std::to_string(i) + ".db";
      pid_t pid = fork();
      if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(bin.c_str(), bin.c_str(), "--headless", "--scene", "character_test", "--join", join.c_str(), "--register",
              "characters/human", "--prefs", prefs.c_str(), "--content", VK_SOURCE_DIR "/content",
              static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit skips the exit handlers and stdio buffers the child
        // copied from the host.
        _exit(127);
      }
      pids.push_back(pid);
    }
  }
  ~Clients() {
    // Signals all before waiting on any, so the clients shut down side by side; the waits come
    // before their database files are removed.
    for (pid_t p : pids) kill(p, SIGTERM);
    for (pid_t p : pids) waitpid(p, nullptr, 0);
    for (int i = 0; i < kClients; ++i) {
      const std::string prefs = "/tmp/vk_hostbench_" + std::to_string(getpid()) + "_" + std::to_string(i) + ".db";
      for (const char* suffix : {"", "-wal", "-shm"}) std::remove((prefs + suffix).c_str());
    }
  }
};

// Wall time of the frame's phases, read by two probe systems: one added before every engine system
// (it sees each slot begin) and one after them all (it sees the slot end).
struct PhaseTimes {
  enum Phase { NetReceive, Motor, Physics, Updates, LateUpdates, RenderAndGui, NetSend, Count };
  static constexpr const char* kNames[Count] = {"net_receive", "motor", "physics", "updates",
                                                "late_updates", "render_gui", "net_send"};
  double total[Count] = {};
  Steady::time_point mark;
  // Charges the time since the mark to p, then moves the mark, so back-to-back calls leave no gap:
  // a mark at 2.0 ms and now at 2.5 ms add 0.0005 to the total, which is in seconds.
  void Add(Phase p, Steady::time_point now) {
    total[p] += std::chrono::duration<double>(now - mark).count();
    mark = now;
  }
};

class PhaseProbe final : public WorldSystem {
 public:
  PhaseProbe(PhaseTimes& t, bool front) : times(t), front(front) {}
  void DispatchMessages(World&) override {
    auto now = Steady::now();
    if (front) times.mark = now;
    else times.Add(PhaseTimes::NetReceive, now);
  }
  void SimulateFixedStep(World&, float) override {
    auto now = Steady::now();
    if (front) times.Add(PhaseTimes::Motor, now);  // every component's fixed step came first
    else times.Add(PhaseTimes::Physics, now);
  }
  // Only the rear probe acts, restarting the mark, so the time from the last mark to the end of
  // input sampling is charged to no phase.
  void SampleInput(World&) override {
    if (!front) times.mark = Steady::now();
  }
  // The front probe closes the updates; the rear one only moves the mark, which keeps the
  // animation systems' own time out of late updates.
  void Animate(World&) override {
    auto now = Steady::now();
    if (front) times.Add(PhaseTimes::Updates, now);
    else times.mark = now;
  }
  // The rear probe does nothing here, so rendering and whatever runs up to EndFrame are charged
  // together when the front probe gets there.
  void Render(World&) override {
    if (front) times.Add(PhaseTimes::LateUpdates, Steady::now());
  }
  void EndFrame(World&) override {
    auto now = Steady::now();
    if (front) times.Add(PhaseTimes::RenderAndGui, now);
    else times.Add(PhaseTimes::NetSend, now);
  }

 private:
  PhaseTimes& times;
  bool front;
};

struct Host {
  std::unique_ptr<World> world;
  NetworkSystem* net = nullptr;
  PhysicsSystem* physics = nullptr;
  std::vector<CharacterMotor*> motors;
  std::vector<SceneObject*> characters;
  Random random{17};
  long long frame = 0;

  int standing = 0;  // the first `standing` characters never walk

  // The probes keep a reference to phases, so it must outlive the host.
  Host(bool newPaths, Layout layout, int props, PhaseTimes* phases = nullptr, int standingStill = 0)
      : standing(standingStill) {
    RegisterAllTypes();
    World::SetIndexedFinds(newPaths);
    world = std::make_unique<World>();
    world->SetFixedFrameTime(static_cast<float>(kFrame));
    if (phases) world->AddSystem<PhaseProbe>(*phases, true);
    physics = &world->AddSystem<PhysicsSystem>(PhysicsSettings::LoadOrDefault(VK_SOURCE_DIR "/content/settings/physics.json"));
    physics->SetUseChangeStamps(newPaths);
    physics->SetClosedFormTerrainCasts(newPaths);
    physics->SetStaticsOutOfStep(newPaths);
    physics->SetSweepRegions(newPaths);
    // Inverted, because watching the fields of static colliders belongs to the old paths.
    physics->SetStaticFieldsWatched(!newPaths);
    NetworkIdentity::SetCachedBehaviours(newPaths);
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
    // Port 0 lets the system pick a free one; ServerPort then tells the clients which.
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
      net->SetSkipStillRepeats(true);
    }
    for (int i = 0; i < kCharacters; ++i) {
      // Clumped positions fill a square reaching 14 either side of the origin; its corners are 14
      // * 1.414 = 19.8 away, inside the 20 m of that case.
      Vector3 at = layout == kSpread ? Vector3{random.Range(-500.0f, 500.0f), 0.1f, random.Range(-500.0f, 500.0f)}
                                     : Vector3{random.Range(-14.0f, 14.0f), 0.1f, random.Range(-14.0f, 14.0f)};
      SceneObject* c = world->Instantiate("characters/human", at, Quaternion::Identity());
      auto* cs = c->GetComponent<CharacterSystem>();
      cs->isServerControl = true;
      cs->isSeeAround = true;
      net->Spawn(*c);
      characters.push_back(c);
      // Stored even when null, so an index names the same character in both vectors; Turn skips
      // the nulls.
      motors.push_back(c->GetComponent<CharacterMotor>());
    }
    if (phases) world->AddSystem<PhaseProbe>(*phases, false);
    Turn();
  }
  ~Host() {
    // The world goes first, while the switches still hold the values it ran with.
    world.reset();
    World::SetIndexedFinds(true);
    NetworkIdentity::SetCachedBehaviours(true);
  }

  void Turn() {
    for (size_t i = 0; i < motors.size(); ++i) {
      // Drawn for standing characters too, so the walkers get the same headings whatever the
      // standing count.
      const Vector3 heading = Vector3{random.Range(-1.0f, 1.0f), 0, random.Range(-1.0f, 1.0f)}.Normalized();
      if (motors[i]) motors[i]->inputMoveDirection = static_cast<int>(i) < standing ? Vector3::Zero() : heading;
    }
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
  // A running total, so callers subtract an earlier reading to get the bytes of an interval.
  uint64_t RemoteMessageBytes() const {
    uint64_t n = 0;
    for (NetworkConnection* c : net->Connections())
      if (!c->IsLocal()) n += c->Stats().bytesSent;
    return n;
  }
};

}  // namespace vk::hostbench
