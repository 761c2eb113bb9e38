// Baking and querying: paths around obstacles, over stairs and down the ramp, the nearest mesh
// point, random reachable points, terrain, what counts as an input, and bad settings.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/nav/NavGeometry.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshBuilder.h"
#include "platform/nav/NavMeshFile.h"
#include "platform/nav/NavMeshSurface.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/random/Random.h"
#include "tests/nav/NavTestWorld.h"

namespace vk::test {
namespace {

// Sums the straight pieces between neighbouring corners. An empty list or a single corner gives 0.
float PathLength(const std::vector<Vector3>& c) {
  float d = 0;
  for (size_t i = 1; i < c.size(); ++i) d += Vector3::Distance(c[i - 1], c[i]);
  return d;
}

// Loads the scene anew for each test and borrows its mesh from the world. mesh is not owned and is
// valid only as long as the world keeps that scene loaded.
class NavBakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w.Load(content.Root())) << w.error;
    mesh = w.nav->Mesh();
    ASSERT_NE(mesh, nullptr);
  }
  TempContent content;
  NavWorld w;
  NavMesh* mesh = nullptr;
};

TEST_F(NavBakeTest, PathGoesAroundTheWallAndNeverThroughIt) {
  std::vector<Vector3> corners;
  ASSERT_EQ(mesh->CalculatePath({-6, 0, 0}, {6, 0, 0}, corners), NavPathStatus::Complete);
  ASSERT_GE(corners.size(), 3u) << "a straight line would cross the wall";
  EXPECT_NEAR(corners.front().x, -6, 0.05f);
  EXPECT_NEAR(corners.back().x, 6, 0.05f);
  for (size_t i = 1; i < corners.size(); ++i)
    EXPECT_FALSE(SegmentCrosses(corners[i - 1], corners[i], kWallCenter, kWallSize, 0.4f))
        << "segment " << i << " passes through the wall or closer than the agent radius";
  // Around an end of the wall (z = ±8) and back: at least 2 × sqrt(6² + 8.5²).
  float length = PathLength(corners);
  // The estimate comes to about 20.8 m, with the path turning half a metre past the wall's end.
  // The bound sits just under it, so a path that cuts the corner fails, and the upper bound
  // catches detours.
  EXPECT_GT(length, 20.5f);
  EXPECT_LT(length, 24.0f);
  for (const Vector3& c : corners) EXPECT_NEAR(c.y, 0.0f, 0.2f);
}

TEST_F(NavBakeTest, StairsLeadUpAndTheRampLeadsDownButTheLedgeDoesNot) {
  std::vector<Vector3> up;
  ASSERT_EQ(mesh->CalculatePath({-12, 0, -8}, {-12, 1.2f, -1.3f}, up), NavPathStatus::Complete);
  EXPECT_NEAR(up.back().y, 1.2f, 0.2f) << "ends on the landing";
  // The straight line is about 6.8 m, 6.7 m along z and 1.2 m up, which leaves some slack for
  // corners but none for going round by the ramp.
  EXPECT_LT(PathLength(up), 8.5f) << "straight up the stairs";

  std::vector<Vector3> down;
  ASSERT_EQ(mesh->CalculatePath({-12, 1.2f, -1.3f}, {-12, 0, 7}, down), NavPathStatus::Complete);
  EXPECT_LT(PathLength(down), 9.5f) << "down the ramp, not back round by the stairs";

  // Beside the landing, 1.5 m down: no jumping off the 1.2 m ledge.
  std::vector<Vector3> side;
  // The path is still complete, as both points are on connected mesh. Directly they are only about
  // 2.2 m apart, so the length is what shows whether the ledge was used as a shortcut.
  ASSERT_EQ(mesh->CalculatePath({-12, 1.2f, -1.3f}, {-10.2f, 0, -1.3f}, side), NavPathStatus::Complete);
  EXPECT_GT(PathLength(side), 6.0f) << "the path must walk round by the stairs or the ramp";
}

TEST_F(NavBakeTest, SamplePositionFindsTheNearestMeshPointWithinTheDistance) {
  struct Case {
    const char* what;
    Vector3 point;
    float maxDistance;
    bool found;
  };
  // The pair at 3 m height shows that the limit is on the full distance, height included. NaN and
  // a negative distance are answered with false like any other miss.
  const Case cases[] = {
      {"on the ground", {5, 0, -5}, 0.5f, true},
      {"3 m above the ground, looking 1 m", {5, 3, -5}, 1.0f, false},
      {"3 m above the ground, looking 4 m", {5, 3, -5}, 4.0f, true},
      {"inside the wall", {0, 0, 0}, 2.0f, true},
      {"far off the ground", {60, 0, 60}, 5.0f, false},
      {"not a number", {std::nanf(""), 0, 0}, 5.0f, false},
      {"negative distance", {5, 0, -5}, -1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavHit hit;
    ASSERT_EQ(mesh->SamplePosition(c.point, c.maxDistance, hit), c.found);
    // After a miss the hit is not looked at; its fields are checked only when a point was found.
    if (!c.found) continue;
    EXPECT_LE(hit.distance, c.maxDistance);
    EXPECT_NE(hit.polygon, 0u);
    EXPECT_NEAR(hit.position.y, 0.0f, 0.15f);
  }
  NavHit wall;
  // Asked from the wall's centre, where there is no mesh, so the answer has to be pushed out to
  // one side.
  ASSERT_TRUE(mesh->SamplePosition({0, 0, 0}, 2.0f, wall));
  EXPECT_GE(std::abs(wall.position.x), 0.5f) << "the mesh keeps the agent radius from the wall";
}

TEST_F(NavBakeTest, RandomPointsAreOnTheMeshInsideTheRadiusAndReachable) {
  // A fixed seed makes each run draw the same points, so a failure can be repeated.
  Random random(7);
  const Vector3 center{5, 0, -5};
  // Start at opposite extremes so that the first point sets both. The spread is checked after the
  // loop: 200 points in a 4 m radius must reach more than 2 m to either side of the centre, which
  // clustered points would not.
  float minX = 1e9f, maxX = -1e9f;
  for (int i = 0; i < 200; ++i) {
    Vector3 p;
    ASSERT_TRUE(mesh->RandomPointInRadius(center, 4.0f, random, p));
    EXPECT_LE(Flat(p, center), 4.0f);
    NavHit hit;
    // Looks the point up again with a small reach, as an independent check that it lies on the
    // mesh.
    EXPECT_TRUE(mesh->SamplePosition(p, 0.15f, hit)) << "off the mesh";
    EXPECT_FALSE(InsideFootprint(p, kWallCenter, kWallSize, 0.4f));
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
  }
  EXPECT_LT(minX, 3.0f);
  EXPECT_GT(maxX, 7.0f);
  // The top of the block is walkable but cannot be reached from the ground: never chosen.
  for (int i = 0; i < 200; ++i) {
    Vector3 p;
    // The block's centre is 6 m from here, well inside the 9 m radius, so only the reachability
    // rule can keep its top out of the results.
    ASSERT_TRUE(mesh->RandomPointInRadius({10, 0, 4}, 9.0f, random, p));
    EXPECT_LT(p.y, 0.5f) << "a point on the unreachable block top";
  }
  Vector3 none;
  EXPECT_FALSE(mesh->RandomPointInRadius({80, 0, 80}, 4.0f, random, none)) << "centre off the mesh";
}

TEST_F(NavBakeTest, BakeDoesNotDependOnTheThreadCount) {
  NavMeshSurface* surface = w.world->FindFirst<NavMeshSurface>();
  ASSERT_NE(surface, nullptr);
  // Both bakes read this one geometry, so the thread count is the only thing that differs between
  // them.
  NavGeometry g = NavGeometry::FromWorld(*w.world, w.world->ActiveScene(), surface->settings.layerMask);
  NavMeshSettings one = surface->settings, four = surface->settings;
  one.bakeThreads = 1;
  four.bakeThreads = 4;
  NavMeshData a, b;
  std::string error;
  ASSERT_TRUE(NavMeshBuilder::Bake(g, one, a, nullptr, &error)) << error;
  ASSERT_TRUE(NavMeshBuilder::Bake(g, four, b, nullptr, &error)) << error;
  ASSERT_EQ(a.tiles.size(), b.tiles.size());
  // Tiles are compared by index and byte for byte, so their order has to match as well as their
  // content, whichever thread finishes first.
  for (size_t i = 0; i < a.tiles.size(); ++i) {
    EXPECT_EQ(a.tiles[i].x, b.tiles[i].x);
    EXPECT_EQ(a.tiles[i].z, b.tiles[i].z);
    EXPECT_EQ(a.tiles[i].bytes, b.tiles[i].bytes) << "tile " << i;
  }
}

// What enters the inputs hash: static geometry and settings do; triggers, bodies, excluded layers don't.
TEST(NavInputsTest, HashFollowsStaticGeometryAndSettingsOnly) {
  // Each row applies one change to a fresh world, its box or the settings, and says whether the
  // hash must differ afterwards. A wrong true means needless rebakes, a wrong false means a stale
  // mesh taken for current.
  struct Case {
    const char* what;
    std::function<void(NavWorld&, SceneObject& box, NavMeshSettings&)> change;
    bool changes;
  };
  const Case cases[] = {
      {"nothing", [](NavWorld&, SceneObject&, NavMeshSettings&) {}, false},
      {"box moved 1 cm", [](NavWorld&, SceneObject& b, NavMeshSettings&) { b.GetTransform().SetPosition({0.01f, 0.5f, 0}); }, true},
      {"box resized", [](NavWorld&, SceneObject& b, NavMeshSettings&) { b.GetComponent<BoxCollider>()->SetSize({2, 1.5f, 2}); }, true},
      {"box turned", [](NavWorld&, SceneObject& b, NavMeshSettings&) { b.GetTransform().SetRotation(Quaternion::Euler(0, 10, 0)); }, true},
      {"box collider disabled", [](NavWorld&, SceneObject& b, NavMeshSettings&) { b.GetComponent<BoxCollider>()->SetEnabled(false); }, true},
      {"agent radius", [](NavWorld&, SceneObject&, NavMeshSettings& s) { s.agentRadius = 0.6f; }, true},
      {"cell size", [](NavWorld&, SceneObject&, NavMeshSettings& s) { s.cellSize = 0.3f; }, true},
      {"thread count", [](NavWorld&, SceneObject&, NavMeshSettings& s) { s.bakeThreads = 3; }, false},
      {"a trigger added", [](NavWorld& w, SceneObject&, NavMeshSettings&) { w.Box("T", {3, 1, 3}, {1, 1, 1}).GetComponent<BoxCollider>()->SetTrigger(true); }, false},
      {"a rigid body added", [](NavWorld& w, SceneObject&, NavMeshSettings&) { w.Box("R", {3, 1, 3}, {1, 1, 1}).AddComponent<Rigidbody>(); }, false},
      {"a box on an excluded layer", [](NavWorld& w, SceneObject&, NavMeshSettings& s) {
         s.layerMask = ~(1u << 5);
         w.Box("L", {3, 1, 3}, {1, 1, 1}).SetLayer(5);
       }, false},
  };
  // Collects the geometry again on each call, because the world may have changed since the last
  // one. The mask is used for that collection too, not only as part of the settings.
  auto hashOf = [](NavWorld& w, const NavMeshSettings& s) {
    return NavMeshBuilder::InputsHash(NavGeometry::FromWorld(*w.world, nullptr, s.layerMask), s);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavWorld w;
    w.Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    SceneObject& box = w.Box("Box", {0, 0.5f, 0}, {2, 1, 2});
    NavMeshSettings s;
    // Excluding a layer that holds nothing must not change the hash by itself.
    NavMeshSettings base = s;
    // The hash before the change gets the same mask as the one after, so the added box is all that
    // could make a difference.
    if (std::string(c.what) == "a box on an excluded layer") base.layerMask = ~(1u << 5);
    // Must be taken before the change is applied, as both hashes read the same world.
    uint64_t before = hashOf(w, base);
    c.change(w, box, s);
    EXPECT_EQ(hashOf(w, s) != before, c.changes);
  }
}

// Takes a terrain the whole way: collect, bake, encode, decode, then query. The terrain object
// sits at -32 on both axes while HeightAt takes coordinates local to the terrain, hence the + 32
// wherever a world position is looked up.
TEST(NavTerrainTest, PathOverATerrainFollowsItsSurface) {
  NavWorld w;
  HeightfieldData data = HeightfieldData::Generate(3, 65, 65, 1.0f, 1.0f, 3.0f, 24.0f, 3);
  SceneObject& t = w.world->CreateObject("Terrain");
  t.GetTransform().SetPosition({-32, 0, -32});
  t.AddComponent<TerrainCollider>().SetData(data);
  NavMeshSettings s;
  s.cellSize = 0.3f;
  s.cellHeight = 0.1f;
  NavGeometry g = NavGeometry::FromWorld(*w.world, nullptr, s.layerMask);
  NavMeshData baked;
  NavBakeReport report;
  std::string error;
  ASSERT_TRUE(NavMeshBuilder::Bake(g, s, baked, &report, &error)) << error;
  EXPECT_GT(report.tiles, 1) << "a terrain larger than one tile bakes in several";
  NavMeshData stored;
  // The mesh is built from the decoded copy, so the queries below also exercise the file format
  // and its checks.
  ASSERT_TRUE(NavMeshFile::Decode(NavMeshFile::Encode(baked), stored, &error)) << "a terrain bake passes the file checks: " << error;
  auto mesh = NavMesh::Create(stored, &error);
  ASSERT_NE(mesh, nullptr) << error;
  for (const Vector3& p : {Vector3{-25, 0, -25}, Vector3{0, 0, 0}, Vector3{20, 0, 10}, Vector3{-10, 0, 25}}) {
    float ground = data.HeightAt(p.x + 32, p.z + 32);
    NavHit hit;
    // Starts half a metre above the ground with a reach of 1 m, which leaves room for the mesh to
    // differ a little in height from the terrain.
    ASSERT_TRUE(mesh->SamplePosition({p.x, ground + 0.5f, p.z}, 1.0f, hit)) << p.x << "," << p.z;
    EXPECT_NEAR(hit.position.y, ground, 0.3f) << "mesh height follows the terrain at " << p.x << "," << p.z;
  }
  std::vector<Vector3> corners;
  // The heights are read at local 7 and 57, which are -25 + 32 and 25 + 32.
  Vector3 from{-25, data.HeightAt(7, 7), -25}, to{25, data.HeightAt(57, 57), 25};
  ASSERT_EQ(mesh->CalculatePath(from, to, corners), NavPathStatus::Complete);
  // In plan the ends are about 70.7 m apart, so the path may be some 92 m long; more would mean a
  // detour the terrain does not call for.
  EXPECT_LT(PathLength(corners), Vector3::Distance(from, to) * 1.3f);
}

TEST(NavSettingsTest, BadSettingsAndEmptyScenesAreRefusedWithAReason) {
  NavGeometry g;
  // A plain floor that gives the bake something to work on, so that each refusal below is down to
  // the one setting changed.
  g.AddBox(Matrix4x4::Identity(), {0, -0.5f, 0}, {10, 1, 10});
  struct Case {
    const char* what;
    std::function<void(NavMeshSettings&)> set;
    const char* mentions;
  };
  // The height row fails on a combination: 100 m in cells of 0.1 m is 1000 cells. NaN needs its
  // own row because comparisons with it are false, so a plain check against a lower bound would
  // let it through.
  const Case cases[] = {
      {"negative radius", [](NavMeshSettings& s) { s.agentRadius = -1; }, "agentRadius"},
      {"zero height", [](NavMeshSettings& s) { s.agentHeight = 0; }, "agentHeight"},
      {"vertical slope", [](NavMeshSettings& s) { s.agentMaxSlope = 90; }, "agentMaxSlope"},
      {"tiny cells", [](NavMeshSettings& s) { s.cellSize = 0.001f; }, "cellSize"},
      {"tiles of 4 cells", [](NavMeshSettings& s) { s.tileSize = 4; }, "tileSize"},
      {"height beyond the voxel range", [](NavMeshSettings& s) { s.agentHeight = 100; s.cellHeight = 0.1f; }, "too large"},
      {"NaN climb", [](NavMeshSettings& s) { s.agentMaxClimb = std::nanf(""); }, "agentMaxClimb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavMeshSettings s;
    c.set(s);
    NavMeshData out;
    std::string error;
    EXPECT_FALSE(NavMeshBuilder::Bake(g, s, out, nullptr, &error));
    // The text has to name the offending setting; a bare refusal, or one for some other reason,
    // does not pass.
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
  NavMeshData out;
  std::string error;
  // The settings are the defaults here, so the missing geometry is the sole cause.
  EXPECT_FALSE(NavMeshBuilder::Bake(NavGeometry{}, NavMeshSettings{}, out, nullptr, &error));
  EXPECT_NE(error.find("no static colliders"), std::string::npos) << error;
  // A copy that keeps the ordinary floor and adds a single box 1e9 m out, a million kilometres.
  // One stray object is enough to have the whole bake refused.
  NavGeometry far = g;
  far.AddBox(Matrix4x4::TRS({1e9f, 0, 0}, Quaternion::Identity(), Vector3::One()), {}, {1, 1, 1});
  EXPECT_FALSE(NavMeshBuilder::Bake(far, NavMeshSettings{}, out, nullptr, &error));
  EXPECT_NE(error.find("beyond 1,000 km"), std::string::npos) << error;
}

}  // namespace
}  // namespace vk::test
