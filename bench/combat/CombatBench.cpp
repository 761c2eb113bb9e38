// Hit detection on a crowded scene.
//
// A 12-pellet shotgun shot (spread 40, hitmax 1) resolved by the character's ray component on a
// scene of 100 human characters (their capsules and 12 hit boxes each, 1,300 colliders) standing in
// a 10 x 10 grid in front of the shooter: the seeded pellets, the tag and self filters and the
// "OnHit" delivery to the hit boxes (which hand the damage to the characters). Beside it, the
// bare work: the same 12 directions through the physics layer's RaycastAll, every hit collected.
//
// An explosion among 100 rigid bodies (boxes on a grid within its radius): Explosion::Explode
// (overlap, one ray per collider, push and "OnHit" for every crossing), beside the same overlap,
// rays and pushes written directly against the physics layer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "combat/Explosion.h"
#include "combat/FPSRayActive.h"
#include "combat/PelletSpread.h"
#include "core/RegisterAllTypes.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"

namespace vk {
namespace {

std::string SourceDir() {
  const char* d = std::getenv("VK_SOURCE_DIR");
  return d ? d : ".";
}

struct Scene {
  World world;
  PhysicsSystem* physics = nullptr;
  explicit Scene(const char* name) {
    RegisterAllTypes();
    Log::SetMinimumLevel(LogLevel::Error);
    world.SetFixedFrameTime(1.0f / 60.0f);
    physics =
        &world.AddSystem<PhysicsSystem>(PhysicsSettings::LoadOrDefault(SourceDir() + "/content/settings/physics.json"));
    world.Content().SetRoot(SourceDir() + "/content");
    world.Content().AddSceneJson(name, Json::parse(R"({"objects": []})"));
    std::string error;
    if (!world.LoadScene(name, &error)) std::abort();
  }
};

struct Crowd : Scene {
  FPSRayActive* ray = nullptr;
  size_t colliders = 0;
  Crowd() : Scene("bench_crowd") {
    SceneObject& shooter = world.CreateObject("Shooter");
    shooter.SetTag("Player");
    ray = &shooter.AddComponent<FPSRayActive>();
    for (int i = 0; i < 100; ++i) {
      const Vector3 at{(i % 10 - 4.5f) * 1.2f, 0, 4.0f + (i / 10) * 1.5f};
      if (!world.Instantiate("characters/human", at, Quaternion::Euler(0, 180, 0))) std::abort();
    }
    for (int i = 0; i < 3; ++i) world.Frame();
    physics->SyncTransforms();
    colliders = physics->ColliderCount();
  }
};

Crowd& SharedCrowd() {
  static Crowd c;
  return c;
}

const Vector3 kOrigin{0, 1.3f, 0};
const Vector3 kAim{0, 0, 1};

void BM_ShotgunShotOnHitBoxes(benchmark::State& state) {
  Crowd& c = SharedCrowd();
  int seed = 1;
  int64_t struck = 0;
  for (auto _ : state) {
    struck += c.ray->ShootRay(kOrigin, kAim, 12, 40, static_cast<uint8_t>(seed), 12, 35, 1, 5, 0);
    seed = seed % 255 + 1;
  }
  if (struck == 0) state.SkipWithError("no shot struck anything");
  state.counters["colliders"] = static_cast<double>(c.colliders);
}
BENCHMARK(BM_ShotgunShotOnHitBoxes)->Unit(benchmark::kMicrosecond);

// A frame of the animated crowd (its hit boxes follow the bones), with and without one shot: the
// difference is what bringing the moved hit boxes up to date for the shot's rays costs.
void BM_CrowdFrame(benchmark::State& state) {
  Crowd& c = SharedCrowd();
  const bool shoot = state.range(0) != 0;
  for (auto _ : state) {
    c.world.Frame();
    if (shoot) benchmark::DoNotOptimize(c.ray->ShootRay(kOrigin, kAim, 12, 40, 7, 12, 35, 1, 5, 0));
  }
}
BENCHMARK(BM_CrowdFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BareRaycastAll12(benchmark::State& state) {
  Crowd& c = SharedCrowd();
  std::vector<std::vector<Vector3>> shots;
  for (int seed = 1; seed < 256; ++seed)
    shots.push_back(PelletSpread::Directions(kAim, 12, 40, static_cast<uint8_t>(seed)));
  size_t s = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    for (const Vector3& d : shots[s]) {
      std::vector<RaycastHit> h = c.physics->RaycastAll(kOrigin, d.Normalized(), 35);
      hits += !h.empty();
      benchmark::DoNotOptimize(h.data());
    }
    s = (s + 1) % shots.size();
  }
  if (hits == 0) state.SkipWithError("no ray struck anything");
}
BENCHMARK(BM_BareRaycastAll12)->Unit(benchmark::kMicrosecond);

struct Yard : Scene {
  Explosion* blast = nullptr;
  Yard() : Scene("bench_yard") {
    SceneObject& ground = world.CreateObject("Ground");
    ground.GetTransform().SetPosition({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>().size = {100, 1, 100};
    for (int i = 0; i < 100; ++i) {
      SceneObject& crate = world.CreateObject("Crate");
      crate.GetTransform().SetPosition({(i % 10 - 4.5f) * 1.5f, 0.3f, (i / 10 - 4.5f) * 1.5f + 0.4f});
      crate.AddComponent<BoxCollider>().size = {0.6f, 0.6f, 0.6f};
      crate.AddComponent<Rigidbody>().mass = 10;
    }
    SceneObject& e = world.CreateObject("Blast");
    e.GetTransform().SetPosition({0, 0.3f, 0});
    blast = &e.AddComponent<Explosion>();
    blast->Radius = 12;
    blast->Force = 2;
    blast->SetEnabled(false);  // exploded by hand below, not when it starts
    world.Frame();
    physics->SyncTransforms();
  }
};

Yard& SharedYard() {
  static Yard y;
  return y;
}

void BM_ExplosionAmong100Bodies(benchmark::State& state) {
  Yard& y = SharedYard();
  int64_t strikes = 0;
  for (auto _ : state) strikes += y.blast->Explode();
  state.counters["strikes"] = benchmark::Counter(static_cast<double>(strikes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ExplosionAmong100Bodies)->Unit(benchmark::kMicrosecond);

void BM_BareExplosionAmong100Bodies(benchmark::State& state) {
  Yard& y = SharedYard();
  const Vector3 centre{0, 0.3f, 0};
  int64_t strikes = 0;
  for (auto _ : state) {
    for (Collider* c : y.physics->OverlapSphere(centre, 12)) {
      const Vector3 offset = c->Owner().GetTransform().Position() - centre;
      const Vector3 u = offset.Normalized();
      if (u.SqrMagnitude() < 0.5f) continue;
      for (const RaycastHit& h : y.physics->RaycastAll(centre, u, offset.Magnitude() + 0.2f)) {
        if (h.rigidbody) h.rigidbody->AddExplosionForce(2, centre, 12, 3, ForceMode::VelocityChange);
        ++strikes;
      }
    }
  }
  state.counters["strikes"] = benchmark::Counter(static_cast<double>(strikes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BareExplosionAmong100Bodies)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vk
