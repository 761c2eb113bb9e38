// Our physics queries beside bare Bullet on the same world and the same work:
//  - Raycast against btCollisionWorld::rayTest with a ClosestRayResultCallback: a 256 x 256
//    heightfield with 1,000 boxes, the same 100,000 rays (100 m, oblique, most of them hit);
//  - CharacterController::Move against the bare convexSweepTest calls it makes: a walk over the
//    same terrain is recorded once, then replayed as plain capsule sweeps.
//  - CharacterController::Move on the terrain beside the same walk on flat ground (one box), each
//    in a world of its own: the terrain's sweeps against height cells should cost at most 1.5 times
//    the flat ground's ("terrain_over_flat").
//  - one frame with 100 rigs of 12 hit boxes each (static colliders on a query-only layer) walking
//    among 8,000 static boxes, and one shot (a ray on every layer) after the step, with hit boxes
//    in a broadphase of their own (own_broadphase:1) and in the one shared with the boxes (0),
//    static colliders' fields unwatched as on a headless host.
// The *_Ratio benchmarks run both sides in every iteration and report their rates and
// ours / bare time ("ratio"; the target is at most 1.3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/RegisterPhysicsTypes.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/random/Random.h"
#include "platform/time/Clock.h"
#include "bench/physics/BareSweep.h"

namespace vk {
namespace {

constexpr int kRays = 100000;
constexpr float kRayLength = 100.0f;
constexpr int kWalkMoves = 2000;

struct Scene {
  ManualClock clock;
  World world;
  PhysicsSystem* physics = nullptr;
  TerrainCollider* terrain = nullptr;
  std::vector<Vector3> origins, directions;

  Scene() {
    RegisterPhysicsTypes();
    world.SetClock(&clock);
    world.SetFixedFrameTime(0.02f);
    physics = &world.AddSystem<PhysicsSystem>();
    SceneObject& ground = world.CreateObject("Terrain");
    ground.GetTransform().SetPosition(Vector3{-127.5f, 0, -127.5f});
    terrain = &ground.AddComponent<TerrainCollider>();
    terrain->samplesX = terrain->samplesZ = 256;
    terrain->seed = 1;
    terrain->amplitude = 20.0f;
    terrain->featureSize = 40.0f;
    Random random(2);
    for (int i = 0; i < 1000; ++i) {
      Vector3 p{random.Range(-120.0f, 120.0f), 0, random.Range(-120.0f, 120.0f)};
      float h = 0;
      terrain->SampleHeight(p, h);
      SceneObject& box = world.CreateObject("Box");
      box.GetTransform().SetPositionAndRotation(Vector3{p.x, h + 0.3f, p.z},
                                                Quaternion::Euler(0, random.Range(0.0f, 360.0f), 0));
      box.AddComponent<BoxCollider>();
    }
    world.Frames(2);
    for (int i = 0; i < kRays; ++i) {
      origins.push_back(Vector3{random.Range(-120.0f, 120.0f), random.Range(25.0f, 60.0f), random.Range(-120.0f, 120.0f)});
      Vector3 d{random.Range(-1.0f, 1.0f), random.Range(-1.0f, -0.3f), random.Range(-1.0f, 1.0f)};
      directions.push_back(d.Normalized());
    }
  }
};

Scene& SharedScene() {
  static Scene* scene = new Scene();  // built once for every benchmark
  return *scene;
}

int OurRays(Scene& s) {
  int hits = 0;
  RaycastHit hit;
  for (int i = 0; i < kRays; ++i) hits += s.physics->Raycast(s.origins[i], s.directions[i], hit, kRayLength);
  return hits;
}

int BareRays(Scene& s) {
  int hits = 0;
  btDiscreteDynamicsWorld* w = s.physics->BulletWorld();
  for (int i = 0; i < kRays; ++i) {
    btVector3 from = ToBt(s.origins[i]), to = ToBt(s.origins[i] + s.directions[i] * kRayLength);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    w->rayTest(from, to, cb);
    hits += cb.hasHit();
  }
  return hits;
}

void BM_Raycast_Ours(benchmark::State& state) {
  Scene& s = SharedScene();
  for (auto _ : state) benchmark::DoNotOptimize(OurRays(s));
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Raycast_Ours)->Unit(benchmark::kMillisecond);

void BM_Raycast_Bare(benchmark::State& state) {
  Scene& s = SharedScene();
  for (auto _ : state) benchmark::DoNotOptimize(BareRays(s));
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Raycast_Bare)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_Raycast_Ratio(benchmark::State& state) {
  Scene& s = SharedScene();
  double ours = 0, bare = 0;
  int hitsOurs = 0, hitsBare = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    hitsOurs = OurRays(s);
    auto t1 = Clock::now();
    hitsBare = BareRays(s);
    auto t2 = Clock::now();
    ours += Seconds(t1 - t0);
    bare += Seconds(t2 - t1);
  }
  const double rays = static_cast<double>(state.iterations()) * kRays;
  state.counters["ours_rays_per_s"] = rays / ours;
  state.counters["bare_rays_per_s"] = rays / bare;
  state.counters["ratio"] = ours / bare;
  state.counters["hit_fraction"] = static_cast<double>(hitsOurs) / kRays;
  if (hitsOurs != hitsBare) state.SkipWithError("our rays and the bare rays disagree on what they hit");
}
BENCHMARK(BM_Raycast_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A controller walking a fixed path of moves over the terrain and between the boxes.
struct Walk {
  CharacterController* cc = nullptr;
  Vector3 start;
  std::vector<Vector3> moves;
  std::vector<CharacterController::SweepRecord> sweeps;
  std::unique_ptr<btCapsuleShape> capsule;

  explicit Walk(Scene& s) {
    float h = 0;
    s.terrain->SampleHeight(Vector3{0, 0, 0}, h);
    SceneObject& o = s.world.CreateObject("Walker");
    start = Vector3{0, h + 1.2f, 0};
    o.GetTransform().SetPosition(start);
    cc = &o.AddComponent<CharacterController>();
    cc->height = 1.8f;
    cc->radius = 0.35f;
    Random random(3);
    Vector3 heading{1, 0, 0};
    for (int i = 0; i < kWalkMoves; ++i) {
      if (i % 50 == 0) heading = Vector3{random.Range(-1.0f, 1.0f), 0, random.Range(-1.0f, 1.0f)}.Normalized();
      moves.push_back(heading * (5.0f * 0.02f) + Vector3{0, -0.05f, 0});
    }
    Run();  // settles onto the path once
    cc->RecordSweeps(&sweeps);
    Run();
    cc->RecordSweeps(nullptr);
    capsule = std::make_unique<btCapsuleShape>(0.35f, 1.8f - 0.7f);
  }
  void Run() {
    cc->GetTransform().SetPosition(start);
    for (const Vector3& m : moves) cc->Move(m);
  }
};

Walk& SharedWalk() {
  static Walk* walk = new Walk(SharedScene());
  return *walk;
}


int BareSweeps(Scene& s, Walk& w) {
  int hits = 0;
  btDiscreteDynamicsWorld* world = s.physics->BulletWorld();
  // The controller's own capsule, to be skipped as the controller skips it.
  const btCollisionObject* self = nullptr;
  const auto& objects = world->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i)
    if (objects[i]->getUserPointer() == static_cast<Collider*>(w.cc)) self = objects[i];
  for (const auto& sweep : w.sweeps) {
    btTransform from(btQuaternion::getIdentity(), ToBt(sweep.from)), to(btQuaternion::getIdentity(), ToBt(sweep.to));
    vk::bench::BareSweep cb(from.getOrigin(), to.getOrigin(), self);
    world->convexSweepTest(w.capsule.get(), from, to, cb, 0.0f);
    hits += cb.hasHit();
  }
  return hits;
}

void BM_ControllerMove_Ours(benchmark::State& state) {
  Walk& w = SharedWalk();
  for (auto _ : state) w.Run();
  state.SetItemsProcessed(state.iterations() * kWalkMoves);
}
BENCHMARK(BM_ControllerMove_Ours)->Unit(benchmark::kMillisecond);

void BM_ControllerMove_BareSweeps(benchmark::State& state) {
  Scene& s = SharedScene();
  Walk& w = SharedWalk();
  for (auto _ : state) benchmark::DoNotOptimize(BareSweeps(s, w));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.sweeps.size()));
}
BENCHMARK(BM_ControllerMove_BareSweeps)->Unit(benchmark::kMillisecond);

void BM_ControllerMove_Ratio(benchmark::State& state) {
  Scene& s = SharedScene();
  Walk& w = SharedWalk();
  double ours = 0, bare = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    w.Run();
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(BareSweeps(s, w));
    auto t2 = Clock::now();
    ours += Seconds(t1 - t0);
    bare += Seconds(t2 - t1);
  }
  const double moves = static_cast<double>(state.iterations()) * kWalkMoves;
  const double sweeps = static_cast<double>(state.iterations()) * static_cast<double>(w.sweeps.size());
  state.counters["ours_moves_per_s"] = moves / ours;
  state.counters["bare_sweeps_per_s"] = sweeps / bare;
  state.counters["sweeps_per_move"] = static_cast<double>(w.sweeps.size()) / kWalkMoves;
  state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_ControllerMove_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A walker on its own ground: a 256 x 256 heightfield (hills of 20 m over 40 m) or one flat box
// of the same extent. Both walk the same moves from the same start.
struct Ground {
  ManualClock clock;
  World world;
  PhysicsSystem* physics = nullptr;
  CharacterController* cc = nullptr;
  Vector3 start;
  std::vector<Vector3> moves;
  std::vector<CharacterController::SweepRecord> sweeps;

  explicit Ground(bool terrain) {
    RegisterPhysicsTypes();
    world.SetClock(&clock);
    world.SetFixedFrameTime(0.02f);
    physics = &world.AddSystem<PhysicsSystem>();
    SceneObject& ground = world.CreateObject("Ground");
    float h = 0;
    if (terrain) {
      ground.GetTransform().SetPosition(Vector3{-127.5f, 0, -127.5f});
      auto& t = ground.AddComponent<TerrainCollider>();
      t.samplesX = t.samplesZ = 256;
      t.seed = 1;
      t.amplitude = 20.0f;
      t.featureSize = 40.0f;
      world.Frames(1);
      t.SampleHeight(Vector3{0, 0, 0}, h);
    } else {
      ground.GetTransform().SetPosition(Vector3{0, -0.5f, 0});
      ground.AddComponent<BoxCollider>().SetSize(Vector3{256, 1, 256});
    }
    SceneObject& o = world.CreateObject("Walker");
    start = Vector3{0, h + 1.0f, 0};
    o.GetTransform().SetPosition(start);
    cc = &o.AddComponent<CharacterController>();
    cc->height = 1.8f;
    cc->radius = 0.35f;
    world.Frames(1);
    Random random(3);
    Vector3 heading{1, 0, 0};
    for (int i = 0; i < kWalkMoves; ++i) {
      if (i % 50 == 0) heading = Vector3{random.Range(-1.0f, 1.0f), 0, random.Range(-1.0f, 1.0f)}.Normalized();
      moves.push_back(heading * (5.0f * 0.02f) + Vector3{0, -0.05f, 0});
    }
    Run();
    cc->RecordSweeps(&sweeps);
    Run();
    cc->RecordSweeps(nullptr);
  }
  void Run() {
    cc->GetTransform().SetPosition(start);
    for (const Vector3& m : moves) cc->Move(m);
  }
};

void BM_ControllerMove_TerrainVsFlat(benchmark::State& state) {
  static Ground* terrain = new Ground(true);
  static Ground* flat = new Ground(false);
  double onTerrain = 0, onFlat = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    terrain->Run();
    auto t1 = Clock::now();
    flat->Run();
    auto t2 = Clock::now();
    onTerrain += Seconds(t1 - t0);
    onFlat += Seconds(t2 - t1);
  }
  const double moves = static_cast<double>(state.iterations()) * kWalkMoves;
  const double terrainSweeps = static_cast<double>(state.iterations()) * static_cast<double>(terrain->sweeps.size());
  const double flatSweeps = static_cast<double>(state.iterations()) * static_cast<double>(flat->sweeps.size());
  state.counters["terrain_us_per_move"] = onTerrain / moves * 1e6;
  state.counters["flat_us_per_move"] = onFlat / moves * 1e6;
  state.counters["terrain_us_per_sweep"] = onTerrain / terrainSweeps * 1e6;
  state.counters["flat_us_per_sweep"] = onFlat / flatSweeps * 1e6;
  state.counters["terrain_over_flat"] = onTerrain / onFlat;
}
BENCHMARK(BM_ControllerMove_TerrainVsFlat)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One fixed step of the whole system on its own world: 256 x 256 terrain, 1,000 static boxes and
// 100 dynamic crates (settled, so mostly asleep), 20 of them kept awake by a push every step.
void BM_Step_TerrainBoxesCrates(benchmark::State& state) {
  static Scene* scene = new Scene();
  static std::vector<Rigidbody*> crates;
  if (crates.empty()) {
    Random random(4);
    for (int i = 0; i < 100; ++i) {
      Vector3 p{random.Range(-100.0f, 100.0f), 0, random.Range(-100.0f, 100.0f)};
      float h = 0;
      scene->terrain->SampleHeight(p, h);
      SceneObject& o = scene->world.CreateObject("Crate");
      o.GetTransform().SetPosition(Vector3{p.x, h + 2.0f, p.z});
      o.AddComponent<BoxCollider>().SetSize(Vector3{0.6f, 0.6f, 0.6f});
      crates.push_back(&o.AddComponent<Rigidbody>());
    }
    scene->world.Frames(300);
  }
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) crates[i]->AddForce(Vector3{0, 30, 0});
    scene->world.Frame();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Step_TerrainBoxesCrates)->Unit(benchmark::kMicrosecond);

void BM_Frame_HitBoxesAmongStatics(benchmark::State& state) {
  constexpr int kHitLayer = 12;
  PhysicsSettings settings;
  for (int other = 0; other < PhysicsSettings::kLayerCount; ++other) settings.SetLayersCollide(kHitLayer, other, false);
  ManualClock clock;
  World world;
  world.SetClock(&clock);
  world.SetFixedFrameTime(1.0f / 60.0f);
  PhysicsSystem& physics = world.AddSystem<PhysicsSystem>(settings);
  physics.SetQueryOnlyBroadphase(state.range(0) != 0);
  physics.SetStaticFieldsWatched(false);  // as a headless host runs
  Random random(5);
  for (int i = 0; i < 8000; ++i) {
    SceneObject& o = world.CreateObject("Prop");
    o.GetTransform().SetPosition(Vector3{random.Range(-500.0f, 500.0f), 0.5f, random.Range(-500.0f, 500.0f)});
    o.AddComponent<BoxCollider>().SetSize(Vector3{1, 1, 1});
  }
  std::vector<SceneObject*> rigs;
  for (int i = 0; i < 100; ++i) {
    SceneObject& rig = world.CreateObject("Rig");
    rig.GetTransform().SetPosition(Vector3{random.Range(-400.0f, 400.0f), 0, random.Range(-400.0f, 400.0f)});
    for (int b = 0; b < 12; ++b) {
      SceneObject& box = world.CreateObject("HitBox", &rig);
      box.SetLayer(kHitLayer);
      box.GetTransform().SetLocalPosition(Vector3{0.1f * static_cast<float>(b % 3), 0.15f * static_cast<float>(b), 0});
      box.AddComponent<BoxCollider>().SetSize(Vector3{0.2f, 0.2f, 0.2f});
    }
    rigs.push_back(&rig);
  }
  world.Frames(10);
  int frame = 0, hits = 0;
  for (auto _ : state) {
    const float step = (frame++ % 120 < 60 ? 1.0f : -1.0f) * 0.05f;
    for (SceneObject* rig : rigs) rig->GetTransform().Translate(Vector3{step, 0, 0});
    world.Frame();
    RaycastHit hit;
    const Vector3 at = rigs[static_cast<size_t>(frame) % rigs.size()]->GetTransform().Position();
    hits += physics.Raycast(at + Vector3{-5, 1, 0}, Vector3::Right(), hit, 10.0f) ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Frame_HitBoxesAmongStatics)->ArgName("own_broadphase")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vk
