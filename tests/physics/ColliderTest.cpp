// Colliders: every shape with its centre and size, scale, triggers, enable / disable / destroy,
// moving static colliders, layers and the collision matrix, and invalid fields.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/random/Random.h"
#include "tests/physics/PhysicsTestWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

// Distance from a ray's origin to the first hit, or -1.
float DistanceAlong(PhysicsSystem& p, const Vector3& origin, const Vector3& dir) {
  RaycastHit hit;
  return p.Raycast(origin, dir, hit) ? hit.distance : -1.0f;
}

TEST(ColliderTest, EveryShapeIsHitWhereItsFieldsPutIt) {
  struct Case {
    const char* name;
    std::function<void(SceneObject&)> build;  // object at (0, 0, 0), scale (1, 2, 1)
    float top;    // world height of the shape's top at x = z = 0
    float sideY;  // height of a ray along -X ...
    float side;   // ... and the world x where it meets the shape
  };
  const Case cases[] = {
      {"box",
       [](SceneObject& o) {
         auto& b = o.AddComponent<BoxCollider>();
         b.size = Vector3{2, 1, 1};
         b.center = Vector3{0, 0.5f, 0};
       },
       2.0f, 0.2f, 1.0f},
      {"sphere",
       [](SceneObject& o) {
         auto& s = o.AddComponent<SphereCollider>();
         s.radius = 0.5f;
         s.center = Vector3{0, 1, 0};
       },
       3.0f, 2.0f, 1.0f},  // scale 2 makes it a sphere of radius 1 around y = 2
      {"capsule-y",
       [](SceneObject& o) {
         auto& c = o.AddComponent<CapsuleCollider>();
         c.radius = 0.25f;
         c.height = 1.5f;
       },
       1.5f, 0.2f, 0.25f},
      {"capsule-x",
       [](SceneObject& o) {
         auto& c = o.AddComponent<CapsuleCollider>();
         c.radius = 0.25f;
         c.height = 3.0f;
         c.direction = 0;
       },
       0.5f, 0.0f, 1.5f},  // radial scale is max(2, 1): radius 0.5, length 3
      {"mesh",
       [](SceneObject& o) {
         o.AddComponent<MeshCollider>().SetMesh({{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}, {1, -1, -1}, {1, -1, 1}},
                                                {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2});
       },
       2.0f, 0.2f, 1.0f},
  };
  for (const Case& c : cases) {
    PhysicsWorld pw;
    SceneObject& o = pw.Object(c.name, Vector3::Zero());
    o.GetTransform().SetLocalScale(Vector3{1, 2, 1});
    c.build(o);
    EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3{0, 10, 0}, Vector3::Down()), 10.0f - c.top, 1e-3f) << c.name;
    EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3{10, c.sideY, 0}, Vector3::Left()), 10.0f - c.side, 2e-3f) << c.name;
    // Moving the object moves the shape (after the next step).
    o.GetTransform().SetPosition(Vector3{0, 5, 0});
    pw.Step();
    EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3{0, 10, 0}, Vector3::Down()), 5.0f - c.top, 1e-3f) << c.name;
  }
}

TEST(ColliderTest, TerrainSurfaceMatchesItsHeightData) {
  PhysicsWorld pw;
  SceneObject& ground = pw.Object("Terrain", Vector3{-20, 3, -10});
  auto& terrain = ground.AddComponent<TerrainCollider>();
  terrain.samplesX = 33;
  terrain.samplesZ = 17;
  terrain.cellSize = Vector2{1.5f, 2.0f};
  terrain.seed = 7;
  terrain.amplitude = 12.0f;
  terrain.featureSize = 8.0f;
  const HeightfieldData& data = terrain.Data();
  ASSERT_TRUE(data.IsValid());
  EXPECT_GT(data.MaxHeight() - data.MinHeight(), 3.0f);  // it is not flat
  Random random(99);
  for (int i = 0; i < 200; ++i) {
    float lx = random.Range(0.0f, data.Size().x), lz = random.Range(0.0f, data.Size().y);
    RaycastHit hit;
    ASSERT_TRUE(pw.physics->Raycast(Vector3{lx - 20, 100, lz - 10}, Vector3::Down(), hit)) << i;
    EXPECT_NEAR(hit.point.y, 3.0f + data.HeightAt(lx, lz), 2e-3f) << lx << ", " << lz;
    EXPECT_GT(hit.normal.y, 0.0f);
    EXPECT_NEAR(Vector3::Dot(hit.normal, data.NormalAt(lx, lz)), 1.0f, 1e-3f) << lx << ", " << lz;
    float sampled = 0;
    ASSERT_TRUE(terrain.SampleHeight(hit.point, sampled));
    EXPECT_NEAR(sampled, hit.point.y, 2e-3f);
  }
  // Outside the grid there is nothing.
  RaycastHit hit;
  EXPECT_FALSE(pw.physics->Raycast(Vector3{-21, 100, 0}, Vector3::Down(), hit));
  float h = 0;
  EXPECT_FALSE(terrain.SampleHeight(Vector3{-21, 0, 0}, h));
}

TEST(ColliderTest, TerrainFromAHeightList) {
  PhysicsWorld pw;
  auto& terrain = pw.Object("Terrain", Vector3::Zero()).AddComponent<TerrainCollider>();
  terrain.samplesX = 3;
  terrain.samplesZ = 2;
  terrain.heights = {0, 1, 2, 3, 4, 5};  // row z = 0: 0 1 2; row z = 1: 3 4 5
  struct Probe {
    float x, z, height;
  };
  // Inside the grid; points on either side of each cell's diagonal check the triangle split.
  for (Probe p : {Probe{0.25f, 0.25f, 1.0f}, Probe{0.9f, 0.9f, 3.6f}, Probe{1.5f, 0.2f, 2.1f}, Probe{1.75f, 0.75f, 4.0f},
                  Probe{0.5f, 0.5f, 2.0f}}) {
    RaycastHit hit;
    ASSERT_TRUE(pw.physics->Raycast(Vector3{p.x, 50, p.z}, Vector3::Down(), hit));
    EXPECT_NEAR(hit.point.y, p.height, 1e-3f) << p.x << ", " << p.z;
    EXPECT_NEAR(terrain.Data().HeightAt(p.x, p.z), p.height, 1e-5f) << p.x << ", " << p.z;
  }
}

TEST(ColliderTest, InvalidFieldsAreReportedAndKeepTheColliderOut) {
  struct Case {
    const char* what;
    std::function<void(SceneObject&)> build;
    const char* message;
  };
  const Case cases[] = {
      {"zero box", [](SceneObject& o) { o.AddComponent<BoxCollider>().SetSize(Vector3{1, 0, 1}); }, "must be positive"},
      {"negative box", [](SceneObject& o) { o.AddComponent<BoxCollider>().SetSize(Vector3{-1, 1, 1}); },
       "must be positive"},
      {"nan box", [](SceneObject& o) { o.AddComponent<BoxCollider>().SetSize(Vector3{std::nanf(""), 1, 1}); },
       "must be positive"},
      {"zero sphere", [](SceneObject& o) { o.AddComponent<SphereCollider>().SetRadius(0); }, "must be positive"},
      {"negative capsule", [](SceneObject& o) { o.AddComponent<CapsuleCollider>().SetDimensions(0.5f, -2); },
       "must be positive"},
      {"capsule axis",
       [](SceneObject& o) {
         auto& c = o.AddComponent<CapsuleCollider>();
         c.direction = 3;
         c.Rebuild();
       },
       "direction"},
      {"empty mesh", [](SceneObject& o) { o.AddComponent<MeshCollider>().SetMesh({{0, 0, 0}}, {}); }, "no triangles"},
      {"mesh index", [](SceneObject& o) { o.AddComponent<MeshCollider>().SetMesh({{0, 0, 0}, {1, 0, 0}}, {0, 1, 2}); },
       "outside"},
      {"mesh count", [](SceneObject& o) { o.AddComponent<MeshCollider>().SetMesh({{0, 0, 0}, {1, 0, 0}}, {0, 1}); },
       "multiple of 3"},
      {"terrain heights",
       [](SceneObject& o) {
         auto& t = o.AddComponent<TerrainCollider>();
         t.samplesX = 4;
         t.samplesZ = 4;
         t.heights = {1, 2, 3};
         t.Rebuild();
       },
       "expected"},
      {"terrain empty", [](SceneObject& o) { o.AddComponent<TerrainCollider>(); }, "samples"},
      {"nan centre",
       [](SceneObject& o) { o.AddComponent<BoxCollider>().SetCenter(Vector3{0, std::nanf(""), 0}); }, "not finite"},
  };
  for (const Case& c : cases) {
    PhysicsWorld pw;
    LogCapture log;
    SceneObject& o = pw.Object("Thing", Vector3::Zero());
    c.build(o);
    pw.Step(3);
    Collider* collider = o.GetComponent<Collider>();
    ASSERT_NE(collider, nullptr) << c.what;
    EXPECT_FALSE(collider->IsInSimulation()) << c.what;
    EXPECT_TRUE(log.Contains(c.message, LogLevel::Error)) << c.what;
    EXPECT_EQ(log.Count("/Thing"), 1u) << c.what << ": reported once, not every step";
    EXPECT_LT(DistanceAlong(*pw.physics, Vector3{0, 10, 0}, Vector3::Down()), 0.0f) << c.what;
  }
  // Fixing the field brings the collider in.
  PhysicsWorld pw;
  SceneObject& o = pw.Object("Box", Vector3::Zero());
  auto& box = o.AddComponent<BoxCollider>();
  box.size = Vector3{0, 0, 0};
  pw.Step();
  EXPECT_FALSE(box.IsInSimulation());
  box.size = Vector3{2, 2, 2};
  pw.Step();
  EXPECT_TRUE(box.IsInSimulation());
  EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3{0, 10, 0}, Vector3::Down()), 9.0f, 1e-3f);
}

TEST(ColliderTest, ANonFinitePoseKeepsTheColliderWhereItWas) {
  PhysicsWorld pw;
  SceneObject& wall = pw.StaticBox("Wall", Vector3{0, 0, 5}, Vector3{4, 4, 1});
  pw.Step();
  LogCapture log;
  wall.GetTransform().SetPosition(Vector3{0, std::nanf(""), 5});
  pw.Step(3);
  EXPECT_EQ(log.Count("not finite"), 1u);
  EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3::Zero(), Vector3::Forward()), 4.5f, 1e-3f);
  wall.GetTransform().SetPosition(Vector3{0, 0, 8});
  pw.Step();
  EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3::Zero(), Vector3::Forward()), 7.5f, 1e-3f);
  // A collider created on an object whose pose is not finite waits at the origin, reported.
  SceneObject& odd = pw.Object("Odd", Vector3{std::nanf(""), 0, 0});
  odd.AddComponent<SphereCollider>();
  pw.Step(3);
  EXPECT_EQ(log.Count("/Odd"), 1u);
  odd.GetTransform().SetPosition(Vector3{0, 0, 2});
  pw.Step();
  EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3::Zero(), Vector3::Forward()), 1.5f, 1e-3f);
}

TEST(ColliderTest, EnableDisableAndDestroy) {
  PhysicsWorld pw;
  SceneObject& wall = pw.StaticBox("Wall", Vector3{0, 0, 5}, Vector3{4, 4, 1});
  auto* box = wall.GetComponent<BoxCollider>();
  auto hits = [&] { return DistanceAlong(*pw.physics, Vector3::Zero(), Vector3::Forward()) > 0; };
  EXPECT_TRUE(hits());
  box->SetEnabled(false);
  EXPECT_FALSE(hits());
  box->SetEnabled(true);
  EXPECT_TRUE(hits());
  wall.SetActive(false);
  EXPECT_FALSE(hits());
  wall.SetActive(true);
  EXPECT_TRUE(hits());
  // A field written directly is picked up at the next step.
  box->size = Vector3{4, 4, 3};
  pw.Step();
  EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3::Zero(), Vector3::Forward()), 3.5f, 1e-3f);
  pw.world.Destroy(*box);
  EXPECT_FALSE(hits());
  EXPECT_EQ(pw.physics->ColliderCount(), 0u);
  pw.Step();
  EXPECT_FALSE(hits());
}

// Static colliders are held by the broadphase alone: the step's passes over the simulated objects
// never see them, yet bodies land on them, controllers are blocked and triggered by them, queries
// find them, and a field written directly or a move is still noticed at the next step, also after
// many of them came and went.
TEST(ColliderTest, StaticCollidersStayOutOfTheStepButTakePartInEverything) {
  PhysicsWorld pw;
  pw.Ground();
  std::vector<SceneObject*> props;
  for (int i = 0; i < 300; ++i)
    props.push_back(&pw.StaticBox("Prop" + std::to_string(i),
                                  Vector3{20.0f + float(i % 20) * 3, 0.5f, float(i / 20) * 3}, Vector3{1, 1, 1}));
  SceneObject& gate = pw.TriggerBox("Gate", Vector3{0, 1, 5}, Vector3{4, 2, 1});
  SceneObject& ball = pw.Ball("Ball", Vector3{20, 4, 0});  // falls onto Prop0
  CharacterController& walker = pw.Character("Walker", Vector3{0, 0, 0});
  auto& walkerLog = walker.Owner().AddComponent<ContactLog>();
  pw.Step();
  // Only the moving objects are objects of the simulated world: the ball's body and the capsule.
  EXPECT_EQ(pw.physics->BulletWorld()->getNumCollisionObjects(), 2);
  EXPECT_EQ(pw.physics->ColliderCount(), 304u);

  pw.Step(100);
  EXPECT_NEAR(ball.GetTransform().Position().y, 1.5f, 0.05f) << "resting on the prop";
  for (int i = 0; i < 25; ++i) {
    walker.Move(Vector3{0, -0.01f, 0.3f});
    pw.Step();
  }
  EXPECT_EQ(walkerLog.Count("TriggerEnter:Gate"), 1);
  EXPECT_EQ(walkerLog.Count("TriggerExit:Gate"), 1);
  // A wall of props stops the walker.
  SceneObject& wall = pw.StaticBox("Wall", Vector3{0, 1, 12}, Vector3{6, 2, 1});
  for (int i = 0; i < 40; ++i) walker.Move(Vector3{0, -0.01f, 0.3f});
  EXPECT_NEAR(walker.GetTransform().Position().z, 11.5f - 0.5f, 0.02f);
  EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3{29, 10, 3}, Vector3::Down()), 9.0f, 1e-3f) << "Prop23";

  // Most props go; the rest still notice direct writes and moves.
  for (int i = 0; i < 300; ++i)
    if (i != 23 && i != 42) pw.world.Destroy(*props[i]);
  pw.Step();
  props[23]->GetComponent<BoxCollider>()->size = Vector3{1, 3, 1};
  props[42]->GetTransform().SetPosition(Vector3{60, 0.5f, 60});
  pw.Step();
  EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3{29, 10, 3}, Vector3::Down()), 8.0f, 1e-3f) << "grown";
  EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3{60, 10, 60}, Vector3::Down()), 9.0f, 1e-3f) << "moved";
  EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3{26, 10, 6}, Vector3::Down()), 10.0f, 1e-3f) << "old place of 42";
  // The ball's prop is gone: it falls to the ground.
  pw.Step(100);
  EXPECT_NEAR(ball.GetTransform().Position().y, 0.5f, 0.05f);
  // A static collider that gets a body becomes part of the simulation, and one that loses it
  // becomes static again.
  auto& body = wall.AddComponent<Rigidbody>();
  pw.Step();
  EXPECT_EQ(pw.physics->BulletWorld()->getNumCollisionObjects(), 3);
  pw.world.Destroy(body);
  pw.Step();
  EXPECT_EQ(pw.physics->BulletWorld()->getNumCollisionObjects(), 2);
  gate.GetComponent<BoxCollider>()->isTrigger = false;  // now a solid block in the walker's way back
  pw.Step();
  for (int i = 0; i < 40; ++i) walker.Move(Vector3{0, -0.01f, -0.3f});
  EXPECT_NEAR(walker.GetTransform().Position().z, 5.5f + 0.5f, 0.02f);
}

// With static colliders' own fields unwatched, their changes arrive through the setters, Rebuild
// and writes by name only; moves and layers are still noticed, and controllers keep being compared.
TEST(ColliderTest, UnwatchedStaticFieldsChangeThroughSettersRebuildAndWritesByName) {
  PhysicsWorld pw;
  pw.physics->SetStaticFieldsWatched(false);
  SceneObject& wall = pw.StaticBox("Wall", Vector3{0, 0, 5}, Vector3{4, 4, 1});
  auto* box = wall.GetComponent<BoxCollider>();
  auto ahead = [&] { return DistanceAlong(*pw.physics, Vector3::Zero(), Vector3::Forward()); };
  pw.Step();
  EXPECT_NEAR(ahead(), 4.5f, 1e-3f);
  box->size = Vector3{4, 4, 3};  // written directly: not looked at
  pw.Step(3);
  EXPECT_NEAR(ahead(), 4.5f, 1e-3f);
  box->Rebuild();
  pw.Step();
  EXPECT_NEAR(ahead(), 3.5f, 1e-3f);
  box->SetSize(Vector3{4, 4, 5});
  EXPECT_NEAR(ahead(), 2.5f, 1e-3f);
  EXPECT_EQ(box->Type().SetField(*box, "center", Json::array({0, 0, -1})), "");
  pw.Step();
  EXPECT_NEAR(ahead(), 1.5f, 1e-3f);
  wall.GetTransform().SetPosition(Vector3{0, 0, 7});
  pw.Step();
  EXPECT_NEAR(ahead(), 3.5f, 1e-3f);
  wall.SetLayer(9);
  pw.Step();
  RaycastHit hit;
  EXPECT_FALSE(pw.physics->Raycast(Vector3::Zero(), Vector3::Forward(), hit, 100.0f, 1u << 0)) << "left layer 0";
  EXPECT_TRUE(pw.physics->Raycast(Vector3::Zero(), Vector3::Forward(), hit, 100.0f, 1u << 9));
  // Moves from above: the parent moves, the collider's object goes under another parent which
  // then moves, the old parent moves (nothing to see), an object is torn down after it moved.
  SceneObject& rack = pw.Object("Rack", Vector3{0, 0, 20});
  SceneObject& shelf = pw.Object("Shelf", Vector3{0, 0, 20}, &rack);
  shelf.AddComponent<BoxCollider>().SetSize(Vector3{4, 4, 1});
  SceneObject& cart = pw.Object("Cart", Vector3{0, 0, 30});
  auto behind = [&] { return DistanceAlong(*pw.physics, Vector3{0, 0, 15}, Vector3::Forward()); };
  pw.Step();
  EXPECT_NEAR(behind(), 4.5f, 1e-3f);
  rack.GetTransform().SetPosition(Vector3{0, 0, 22});
  pw.Step();
  EXPECT_NEAR(behind(), 6.5f, 1e-3f);
  shelf.GetTransform().SetParent(&cart.GetTransform(), false);  // local pose kept: now at z 30
  pw.Step();
  EXPECT_NEAR(behind(), 14.5f, 1e-3f);
  cart.GetTransform().SetPosition(Vector3{0, 0, 25});
  rack.GetTransform().SetPosition(Vector3{0, 0, 40});
  pw.Step();
  EXPECT_NEAR(behind(), 9.5f, 1e-3f);
  cart.GetTransform().SetPosition(Vector3{0, 0, 26});
  pw.world.Destroy(cart);
  pw.Step();
  EXPECT_LT(behind(), 0.0f);
  // A controller written directly is still noticed.
  CharacterController& cc = pw.Character("Walker", Vector3{10, 0, 0});
  pw.Step();
  cc.radius = 1.0f;
  pw.Step();
  EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3{10, 1, -5}, Vector3::Forward()), 4.0f, 1e-3f);
}

TEST(ColliderTest, LayerMatrixDecidesWhatCollides) {
  PhysicsSettings settings;
  settings.layerNames[8] = "Ground";
  settings.layerNames[9] = "Ghost";
  settings.SetLayersCollide(8, 9, false);
  PhysicsWorld pw(settings);
  pw.Ground().SetLayer(8);
  SceneObject& solid = pw.Ball("Solid", Vector3{-2, 2, 0});
  SceneObject& ghost = pw.Ball("Ghost", Vector3{2, 2, 0});
  ghost.SetLayer(9);
  pw.Step(100);
  EXPECT_NEAR(solid.GetTransform().Position().y, 0.5f, 0.05f);
  EXPECT_LT(ghost.GetTransform().Position().y, -5.0f);  // fell through
  // Changing a layer at run time re-filters the object.
  SceneObject& late = pw.Ball("Late", Vector3{0, 2, 0});
  late.SetLayer(9);
  pw.Step(10);
  late.SetLayer(0);
  pw.Step(100);
  EXPECT_NEAR(late.GetTransform().Position().y, 0.5f, 0.05f);
  // And so does changing the matrix.
  pw.physics->SetLayersCollide(0, 8, false);
  pw.Step(100);
  EXPECT_LT(late.GetTransform().Position().y, -5.0f);
}

TEST(ColliderTest, ScaleAndParentChangesRebuildTheCollider) {
  PhysicsWorld pw(PhysicsSettings{});
  SceneObject& box = pw.StaticBox("Box", Vector3{0, 0, 5}, Vector3{1, 1, 1});
  box.GetTransform().SetLocalScale(Vector3{1, 1, 4});
  pw.Step();
  EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3::Zero(), Vector3::Forward()), 3.0f, 1e-3f);
  // Put under a moving body, the collider moves with it.
  SceneObject& cart = pw.Object("Cart", Vector3{0, 0, 5});
  auto& body = cart.AddComponent<Rigidbody>();
  body.SetUseGravity(false);
  box.GetTransform().SetParent(&cart.GetTransform());
  pw.Step();
  body.SetVelocity(Vector3{0, 10, 0});
  pw.Step(10);
  RaycastHit hit;
  ASSERT_TRUE(pw.physics->Raycast(Vector3{0, 2, 0}, Vector3::Forward(), hit));
  EXPECT_EQ(hit.object, &box);
  EXPECT_EQ(hit.rigidbody, &body);
  EXPECT_NEAR(box.GetTransform().Position().y, 2.0f, 1e-3f);
}

TEST(ColliderTest, BoundsFollowTheShape) {
  PhysicsWorld pw;
  SceneObject& o = pw.StaticBox("Box", Vector3{1, 2, 3}, Vector3{2, 4, 6});
  Bounds b = o.GetComponent<Collider>()->GetBounds();
  EXPECT_EQ(b.center, (Vector3{1, 2, 3}));
  EXPECT_EQ(b.extents, (Vector3{1, 2, 3}));
  RaycastHit hit;
  EXPECT_TRUE(o.GetComponent<Collider>()->Raycast(Ray{Vector3{1, 2, -10}, Vector3::Forward()}, 100, hit));
  EXPECT_NEAR(hit.distance, 10.0f, 1e-3f);
  EXPECT_FALSE(o.GetComponent<Collider>()->Raycast(Ray{Vector3{5, 2, -10}, Vector3::Forward()}, 100, hit));
}

TEST(ColliderTest, WithoutAPhysicsSystemCollidersWarnOnceAndDoNothing) {
  ManualClock clock;
  World world;
  world.SetClock(&clock);
  LogCapture log;
  for (int i = 0; i < 3; ++i) world.CreateObject("Box").AddComponent<BoxCollider>();
  world.CreateObject("Body").AddComponent<Rigidbody>().AddForce(Vector3{1, 0, 0});
  world.Frames(2);
  EXPECT_EQ(log.Count("no PhysicsSystem"), 1u);
  EXPECT_FALSE(world.FindFirst<BoxCollider>()->IsInSimulation());
}

}  // namespace

TEST(ColliderTest, CollidersFollowEveryMoveOfTheirAncestorsAndOnlyThen) {
  PhysicsWorld pw;
  // A static box two levels under a plain object, beside a crowd of untouched static boxes.
  SceneObject& base = pw.Object("Base", Vector3{0, 0, 0});
  SceneObject& arm = pw.Object("Arm", Vector3{0, 0, 0}, &base);
  SceneObject& box = pw.Object("Box", Vector3{0, 0, 5}, &arm);
  box.AddComponent<BoxCollider>().SetSize(Vector3{1, 1, 1});
  for (int i = 0; i < 50; ++i) pw.StaticBox("Prop", Vector3{100.0f + i * 3, 0, 0}, Vector3{1, 1, 1});
  pw.Step();
  EXPECT_NEAR(DistanceAlong(*pw.physics, Vector3::Zero(), Vector3::Forward()), 4.5f, 1e-3f);

  struct Move {
    const char* what;
    std::function<void()> apply;
    Vector3 origin;  // ray along +z from here must meet the box at `distance`
    float distance;
  };
  const Move moves[] = {
      {"grandparent moved up", [&] { base.GetTransform().SetPosition(Vector3{0, 3, 0}); }, Vector3{0, 3, 0}, 4.5f},
      {"parent moved along", [&] { arm.GetTransform().SetLocalPosition(Vector3{0, 0, 2}); }, Vector3{0, 3, 0}, 6.5f},
      {"grandparent turned", [&] { base.GetTransform().SetRotation(Quaternion::Euler({0, 90, 0})); },
       Vector3{0, 3, 0}, 6.5f},
      {"grandparent scaled", [&] { base.GetTransform().SetLocalScale(Vector3{2, 2, 2}); }, Vector3{0, 3, 0}, 13.0f},
  };
  for (const Move& m : moves) {
    m.apply();
    pw.Step();
    RaycastHit hit;
    Vector3 dir = base.GetTransform().Rotation() * Vector3::Forward();
    ASSERT_TRUE(pw.physics->Raycast(m.origin, dir, hit, 100)) << m.what;
    EXPECT_EQ(hit.object, &box) << m.what;
    EXPECT_NEAR(hit.distance, m.distance, 1e-3f) << m.what;
  }
}
