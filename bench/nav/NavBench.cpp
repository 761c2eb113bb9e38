// Navigation beside bare Recast/Detour on the same work, on a 1 km × 1 km terrain (1001 × 1001
// samples, 1 m apart, 40 m of relief) with 300 buildings:
//  - the bake of that scene (tiled, on 1 and on 4 threads), with Recast's stage times and our own
//    gathering of the geometry as counters;
//  - path queries: NavMesh::CalculatePath beside findNearestPoly × 2 + findPath + findStraightPath
//    on the same 2,000 pairs of points;
//  - 100 agents: one NavSystem step (our agents, 1/60 s) beside dtCrowd::update of a bare crowd
//    with the same agents and targets.
#include <benchmark/benchmark.h>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <memory>
#include <vector>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/nav/NavGeometry.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshBuilder.h"
#include "platform/nav/NavMeshFile.h"
#include "platform/nav/NavSystem.h"
#include "platform/nav/RegisterNavTypes.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/RegisterPhysicsTypes.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/random/Random.h"
#include "platform/time/Clock.h"

namespace vk {
namespace {

constexpr int kPathPairs = 2000;
constexpr int kAgents = 100;
// At 1/60 s a step this is 20 simulated seconds. Both crowd benchmarks run exactly this many
// steps, because the cost of a step changes as the agents travel and the two times compare only
// over the same stretch.
constexpr int kCrowdSteps = 1200;
constexpr float kStep = 1.0f / 60.0f;

// The thread count is the only setting that varies, so bakes with different arguments differ in
// nothing else.
NavMeshSettings KilometreSettings(int threads) {
  NavMeshSettings s;
  s.cellSize = 0.3f;
  s.cellHeight = 0.2f;
  s.tileSize = 96;
  s.bakeThreads = threads;
  return s;
}

// The 1 km scene as a world of colliders.
struct KilometreScene {
  ManualClock clock;
  World world;
  TerrainCollider* terrain = nullptr;
  KilometreScene() {
    RegisterPhysicsTypes();
    RegisterNavTypes();
    world.SetClock(&clock);
    world.SetFixedFrameTime(kStep);
    world.AddSystem<PhysicsSystem>();
    SceneObject& ground = world.CreateObject("Terrain");
    // 1001 samples 1 m apart span 1000 m, so this offset centres the terrain on the origin. Houses
    // drawn within ±480 m keep their centres 20 m inside its edge.
    ground.GetTransform().SetPosition(Vector3{-500, 0, -500});
    terrain = &ground.AddComponent<TerrainCollider>();
    terrain->SetData(HeightfieldData::Generate(11, 1001, 1001, 1.0f, 1.0f, 40.0f, 160.0f, 4));
    Random random(5);
    for (int i = 0; i < 300; ++i) {
      // Braced initialisers are evaluated left to right, so the seed fixes the order of draws: x,
      // z, yaw, width, depth. Adding or moving a draw changes every later house, and with it the
      // baked mesh.
      Vector3 p{random.Range(-480.0f, 480.0f), 0, random.Range(-480.0f, 480.0f)};
      float h = 0;
      terrain->SampleHeight(p, h);
      SceneObject& house = world.CreateObject("House");
      // The 6 m box is centred 2.5 m above the sampled ground, so its base sits 0.5 m below it: at
      // h = 10 it spans 9.5 to 15.5. That helps close gaps where the ground falls away under a
      // wall.
      house.GetTransform().SetPositionAndRotation(Vector3{p.x, h + 2.5f, p.z},
                                                  Quaternion::Euler(0, random.Range(0.0f, 90.0f), 0));
      house.AddComponent<BoxCollider>().SetSize(Vector3{random.Range(6.0f, 14.0f), 6.0f, random.Range(6.0f, 14.0f)});
    }
  }
  NavGeometry Geometry() { return NavGeometry::FromWorld(world, nullptr, 0xffffffffu); }
};

// Built on first use and kept until exit, so a run filtered to other benchmarks doesn't pay for
// it.
KilometreScene& Scene() {
  static KilometreScene scene;
  return scene;
}

// The scene's mesh, baked once and shared by the query and crowd benchmarks.
const NavMeshData& BakedData() {
  static NavMeshData data = [] {
    NavMeshData d;
    NavMeshBuilder::Bake(Scene().Geometry(), KilometreSettings(4), d);
    return d;
  }();
  return data;
}

void BM_BakeKilometre(benchmark::State& state) {
  // Collected once, ahead of the loop, so the timed part holds the bake and not the walk over the
  // world's colliders.
  NavGeometry geometry = Scene().Geometry();
  NavMeshSettings settings = KilometreSettings(static_cast<int>(state.range(0)));
  NavBakeReport report;
  for (auto _ : state) {
    NavMeshData data;
    if (!NavMeshBuilder::Bake(geometry, settings, data, &report)) state.SkipWithError("bake failed");
    benchmark::DoNotOptimize(data.tiles.data());
  }
  // The report outlives the loop and describes the last bake, which with Iterations(1) is the one
  // that was timed.
  state.counters["tiles"] = report.tiles;
  state.counters["polys"] = report.polys;
  state.counters["gather_ms"] = report.gatherMs;
  state.counters["raster_ms"] = report.rasterizeMs;
  state.counters["regions_ms"] = report.regionsMs;
  state.counters["contours_ms"] = report.contoursMs;
  state.counters["detail_ms"] = report.detailMs;
  state.counters["threads"] = report.threads;
  NavMeshData stored;
  // Runs after the timed loop. The counter is 1 when Decode accepts the encoded bytes; the decoded
  // mesh is not compared with its source.
  state.counters["file_ok"] = NavMeshFile::Decode(NavMeshFile::Encode(BakedData()), stored, nullptr) ? 1 : 0;
}
// The argument is the thread count. Real time is needed because the main thread's CPU time would
// miss work done on other bake threads.
BENCHMARK(BM_BakeKilometre)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same query points for both sides: pairs of mesh points 20..200 m apart.
struct QuerySet {
  std::unique_ptr<NavMesh> mesh;
  std::vector<std::pair<Vector3, Vector3>> pairs;
  QuerySet() {
    mesh = NavMesh::Create(BakedData());
    Random random(9);
    // Rejection sampling: a candidate that fails any test is dropped and a new one drawn, so the
    // loop ends only when all 2,000 pairs are found and relies on a mesh with walkable ground
    // here.
    while (static_cast<int>(pairs.size()) < kPathPairs) {
      Vector3 a, b;
      Vector3 c{random.Range(-400.0f, 400.0f), 0, random.Range(-400.0f, 400.0f)};
      NavHit hit;
      // The search starts 20 m up, half the terrain's relief, and its 60 m reach is larger than
      // the whole relief.
      if (!mesh->SamplePosition(c + Vector3{0, 20, 0}, 60.0f, hit)) continue;
      if (!mesh->RandomPointInRadius(hit.position, 10.0f, random, a)) continue;
      if (!mesh->RandomPointInRadius(hit.position, 200.0f, random, b)) continue;
      if (Vector3::Distance(a, b) < 20.0f) continue;
      pairs.emplace_back(a, b);
    }
  }
};
QuerySet& Queries() {
  static QuerySet q;
  return q;
}

void BM_PathQueries_Ours(benchmark::State& state) {
  QuerySet& q = Queries();
  std::vector<Vector3> corners;
  size_t i = 0, complete = 0;
  for (auto _ : state) {
    // The library picks the iteration count, so the index wraps: iteration 2000 takes pair 0
    // again. The Detour benchmark walks the pairs in the same order.
    const auto& [a, b] = q.pairs[i++ % q.pairs.size()];
    complete += q.mesh->CalculatePath(a, b, corners) == NavPathStatus::Complete;
    benchmark::DoNotOptimize(corners.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["complete"] = static_cast<double>(complete) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PathQueries_Ours);

void BM_PathQueries_BareDetour(benchmark::State& state) {
  QuerySet& q = Queries();
  dtNavMeshQuery* query = q.mesh->Query();
  dtQueryFilter filter;
  filter.setIncludeFlags(kNavPolyWalkable);
  const float ext[3] = {2.0f, 2.0f, 2.0f};
  // Both buffers are sized before the loop, which keeps their allocation out of the timing. The
  // second holds three floats per corner.
  std::vector<dtPolyRef> path(NavMesh::kMaxPathPolygons);
  std::vector<float> straight(NavMesh::kMaxPathPolygons * 3);
  size_t i = 0, complete = 0;
  for (auto _ : state) {
    const auto& [a, b] = q.pairs[i++ % q.pairs.size()];
    dtPolyRef sr = 0, er = 0;
    float sp[3], ep[3];
    // Detour reads three consecutive floats from &a.x, so this relies on Vector3 storing x, y and
    // z side by side.
    query->findNearestPoly(&a.x, ext, &filter, &sr, sp);
    query->findNearestPoly(&b.x, ext, &filter, &er, ep);
    int n = 0, ns = 0;
    // If either end found no polygon its reference is still 0; findPath then fails with n at 0,
    // and the query counts as incomplete.
    query->findPath(sr, er, sp, ep, &filter, path.data(), &n, NavMesh::kMaxPathPolygons);
    if (n > 0) {
      query->findStraightPath(sp, ep, path.data(), n, straight.data(), nullptr, nullptr, &ns, NavMesh::kMaxPathPolygons);
      // Detour also returns a partial path when the goal can't be reached, so only a path whose
      // last polygon is the goal's counts as complete.
      complete += path[n - 1] == er;
    }
    benchmark::DoNotOptimize(straight.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["complete"] = static_cast<double>(complete) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PathQueries_BareDetour);

// Start and goal of each of the 100 agents: a 150 m square round the centre.
struct CrowdTrips {
  std::vector<Vector3> from, to;
  CrowdTrips() {
    QuerySet& q = Queries();
    // Each instance starts from the same seed, so the two crowd benchmarks build identical trips
    // on their own.
    Random random(21);
    NavHit centre;
    q.mesh->SamplePosition(Vector3{0, 20, 0}, 60.0f, centre);
    while (static_cast<int>(from.size()) < kAgents) {
      Vector3 a, b;
      if (!q.mesh->RandomPointInRadius(centre.position, 75.0f, random, a)) continue;
      if (!q.mesh->RandomPointInRadius(centre.position, 75.0f, random, b)) continue;
      // Stored only when both points were found, so from[i] and to[i] stay a pair.
      from.push_back(a);
      to.push_back(b);
    }
  }
};

void BM_Crowd100_Ours(benchmark::State& state) {
  CrowdTrips trips;
  ManualClock clock;
  World world;
  world.SetClock(&clock);
  world.SetFixedFrameTime(kStep);
  NavSystem& nav = NavSystem::Of(world);
  nav.SetMesh(NavMesh::Create(BakedData()));
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < kAgents; ++i) {
    SceneObject& o = world.CreateObject("Agent");
    o.GetTransform().SetPosition(trips.from[i]);
    NavMeshAgent& a = o.AddComponent<NavMeshAgent>();
    a.updateRotation = false;
    agents.push_back(&a);
  }
  for (int i = 0; i < kAgents; ++i) agents[i]->SetDestination(trips.to[i]);
  // Steps the navigation system directly instead of running world frames, so other systems stay
  // out of the timing.
  for (auto _ : state) nav.Step(world, kStep);
  state.SetItemsProcessed(state.iterations() * kAgents);
}
BENCHMARK(BM_Crowd100_Ours)->Iterations(kCrowdSteps)->Unit(benchmark::kMicrosecond);

void BM_Crowd100_BareDtCrowd(benchmark::State& state) {
  CrowdTrips trips;
  std::unique_ptr<NavMesh> mesh = NavMesh::Create(BakedData());
  dtCrowd* crowd = dtAllocCrowd();
  // Room for 512 agents of up to 1 m radius; the 100 added below have 0.5 m. The crowd keeps a
  // pointer to the mesh's Detour data, so the mesh must outlive it.
  crowd->init(512, 1.0f, mesh->Detour());
  crowd->getEditableFilter(0)->setIncludeFlags(kNavPolyWalkable);
  // What our agents of the default priority (50) use.
  dtObstacleAvoidanceParams p{0.5f, 3.0f - 8.0f / 7.0f, 0.75f, 0.75f, 2.5f, 1.5f + 8.0f / 7.0f, 33, 7, 2, 3};
  crowd->setObstacleAvoidanceParams(0, &p);
  // Zeroing leaves the filter and avoidance types at 0, which selects filter 0 and the avoidance
  // parameters set in slot 0 above.
  dtCrowdAgentParams ap{};
  ap.radius = 0.5f;
  ap.height = 2.0f;
  ap.maxAcceleration = 8.0f;
  ap.maxSpeed = 3.5f;
  // With a 0.5 m radius, neighbours are looked for within 6 m and paths are shortened over 15 m.
  ap.collisionQueryRange = ap.radius * 12.0f;
  ap.pathOptimizationRange = ap.radius * 30.0f;
  ap.separationWeight = 3.0f;
  ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                   DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  const float ext[3] = {2.0f, 2.0f, 2.0f};
  for (int i = 0; i < kAgents; ++i) {
    int idx = crowd->addAgent(&trips.from[i].x, &ap);
    dtPolyRef ref = 0;
    float nearest[3];
    // A move request needs a polygon as well as a point. Searching with the crowd's own filter
    // gives one its agents may walk on.
    mesh->Query()->findNearestPoly(&trips.to[i].x, ext, crowd->getFilter(0), &ref, nearest);
    crowd->requestMoveTarget(idx, ref, nearest);
  }
  for (auto _ : state) crowd->update(kStep, nullptr);
  state.SetItemsProcessed(state.iterations() * kAgents);
  // Freed by hand while the mesh still exists; the mesh goes when the function returns.
  dtFreeCrowd(crowd);
}
BENCHMARK(BM_Crowd100_BareDtCrowd)->Iterations(kCrowdSteps)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vk
