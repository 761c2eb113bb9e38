// 100 characters walking over a heightfield terrain for 60 simulated seconds (3,000 physics steps
// of 0.02 s), each turning to a new seeded heading every two seconds: the CPU time of one physics
// step (every motor's update with its controller moves, plus the simulation step).
//
// Beside it, the bare cost of the same controller moves: the capsule sweeps the controllers made
// during one such run are recorded and replayed as plain btCollisionWorld::convexSweepTest calls
// against the same world (the other characters stand where the run left them). The gap between
// the two is what the motor and the controller add around the sweeps.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "characters/CharacterMotor.h"
#include "core/RegisterAllTypes.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/random/Random.h"
#include "platform/time/Clock.h"
#include "bench/physics/BareSweep.h"

namespace vk {
namespace {

constexpr int kCharacters = 100;
constexpr float kStep = 0.02f;
constexpr int kSteps = 3000;       // 60 simulated seconds
constexpr int kTurnEvery = 100;    // steps between new headings (2 s)

struct Crowd {
  ManualClock clock;
  World world;
  PhysicsSystem* physics = nullptr;
  TerrainCollider* terrain = nullptr;
  std::vector<CharacterMotor*> motors;
  Random random{11};

  Crowd() {
    RegisterAllTypes();
    world.SetClock(&clock);
    world.SetFixedDeltaTime(kStep);
    world.SetFixedFrameTime(kStep);
    physics = &world.AddSystem<PhysicsSystem>();
    SceneObject& ground = world.CreateObject("Terrain");
    ground.SetLayer(8);
    ground.GetTransform().SetPosition(Vector3{-127.5f, 0, -127.5f});
    terrain = &ground.AddComponent<TerrainCollider>();
    terrain->samplesX = terrain->samplesZ = 256;
    terrain->seed = 1;
    terrain->amplitude = 12.0f;
    terrain->featureSize = 40.0f;
    for (int i = 0; i < kCharacters; ++i) {
      Vector3 p{-45.0f + 10.0f * static_cast<float>(i % 10), 0, -45.0f + 10.0f * static_cast<float>(i / 10)};
      float h = 0;
      terrain->SampleHeight(p, h);
      SceneObject& o = world.CreateObject("Walker");
      o.GetTransform().SetPosition(Vector3{p.x, h + 0.1f, p.z});
      auto& cc = o.AddComponent<CharacterController>();
      cc.height = 1.8f;
      cc.radius = 0.3f;
      cc.center = Vector3{0, 0.9f, 0};
      motors.push_back(&o.AddComponent<CharacterMotor>());
    }
    world.Frames(25);  // everyone lands
  }

  void Turn() {
    for (CharacterMotor* m : motors)
      m->inputMoveDirection = Vector3{random.Range(-1.0f, 1.0f), 0, random.Range(-1.0f, 1.0f)}.Normalized();
  }

  // Runs the 60 seconds; every frame is exactly one physics step.
  void Walk() {
    for (int s = 0; s < kSteps; ++s) {
      if (s % kTurnEvery == 0) Turn();
      world.Frame();
    }
  }
};

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_Motor_100Walkers_60s(benchmark::State& state) {
  double total = 0;
  int grounded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto crowd = std::make_unique<Crowd>();
    state.ResumeTiming();
    auto t0 = Clock::now();
    crowd->Walk();
    total += Seconds(Clock::now() - t0);
    state.PauseTiming();
    grounded = 0;
    for (CharacterMotor* m : crowd->motors) grounded += m->IsGrounded();
    crowd.reset();
    state.ResumeTiming();
  }
  const double steps = static_cast<double>(state.iterations()) * kSteps;
  state.counters["us_per_step"] = total / steps * 1e6;
  state.counters["us_per_character_step"] = total / steps / kCharacters * 1e6;
  state.counters["grounded_at_end"] = grounded;
}
BENCHMARK(BM_Motor_100Walkers_60s)->Unit(benchmark::kMillisecond)->Iterations(2);

// The recorded sweeps of one run, per controller, with what a bare sweep needs to skip.
struct Recording {
  Crowd crowd;
  std::vector<std::vector<CharacterController::SweepRecord>> sweeps;
  std::vector<const btCollisionObject*> self;
  std::unique_ptr<btCapsuleShape> capsule = std::make_unique<btCapsuleShape>(0.3f, 1.8f - 0.6f);
  size_t count = 0;

  Recording() {
    sweeps.resize(crowd.motors.size());
    for (size_t i = 0; i < crowd.motors.size(); ++i)
      crowd.motors[i]->controller->RecordSweeps(&sweeps[i]);
    crowd.Walk();
    const auto& objects = crowd.physics->BulletWorld()->getCollisionObjectArray();
    for (size_t i = 0; i < crowd.motors.size(); ++i) {
      CharacterController* cc = crowd.motors[i]->controller.Get();
      cc->RecordSweeps(nullptr);
      count += sweeps[i].size();
      const btCollisionObject* mine = nullptr;
      for (int k = 0; k < objects.size(); ++k)
        if (objects[k]->getUserPointer() == static_cast<Collider*>(cc)) mine = objects[k];
      self.push_back(mine);
    }
  }
};


int BareReplay(Recording& r) {
  int hits = 0;
  btDiscreteDynamicsWorld* world = r.crowd.physics->BulletWorld();
  for (size_t i = 0; i < r.sweeps.size(); ++i)
    for (const auto& sweep : r.sweeps[i]) {
      btTransform from(btQuaternion::getIdentity(), ToBt(sweep.from)), to(btQuaternion::getIdentity(), ToBt(sweep.to));
      vk::bench::BareSweep cb(from.getOrigin(), to.getOrigin(), r.self[i]);
      world->convexSweepTest(r.capsule.get(), from, to, cb, 0.0f);
      hits += cb.hasHit();
    }
  return hits;
}

void BM_Motor_100Walkers_60s_BareSweeps(benchmark::State& state) {
  static Recording* recording = new Recording();  // recorded once
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(BareReplay(*recording));
    total += Seconds(Clock::now() - t0);
  }
  const double steps = static_cast<double>(state.iterations()) * kSteps;
  state.counters["us_per_step"] = total / steps * 1e6;
  state.counters["sweeps_per_character_step"] =
      static_cast<double>(recording->count) / kSteps / static_cast<double>(recording->sweeps.size());
}
BENCHMARK(BM_Motor_100Walkers_60s_BareSweeps)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace vk
