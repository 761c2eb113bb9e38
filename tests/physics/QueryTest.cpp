// Queries: Raycast, RaycastAll (deterministic order), OverlapSphere, SphereCast, CapsuleCast.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "platform/physics/BulletConvert.h"
#include "platform/physics/Physics.h"
#include "platform/random/Random.h"
#include "tests/physics/PhysicsTestWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
  std::vector<std::string> out;
  for (const RaycastHit& h : hits) out.push_back(h.object->Name());
  return out;
}

TEST(QueryTest, RaycastReportsTheHitInFull) {
  PhysicsWorld pw;
  pw.Ground();
  SceneObject& truck = pw.Object("Truck", Vector3{0, 3, 0});
  auto& body = truck.AddComponent<Rigidbody>();
  body.SetKinematic(true);
  SceneObject& cargo = pw.Object("Cargo", Vector3{0, 3, 0}, &truck);
  auto& crate = cargo.AddComponent<BoxCollider>();
  crate.SetSize(Vector3{2, 2, 2});

  RaycastHit hit;
  ASSERT_TRUE(pw.physics->Raycast(Vector3{0.5f, 10, 0.25f}, Vector3{0, -2, 0}, hit));  // direction need not be unit
  EXPECT_EQ(hit.point, (Vector3{0.5f, 4, 0.25f}));
  EXPECT_EQ(hit.normal, Vector3::Up());
  EXPECT_NEAR(hit.distance, 6.0f, 1e-4f);
  EXPECT_EQ(hit.collider, &crate);
  EXPECT_EQ(hit.colliderRef.Get(), &crate);
  EXPECT_EQ(hit.object, &cargo);
  EXPECT_EQ(hit.root, &truck);
  EXPECT_EQ(hit.rigidbody, &body);
  EXPECT_EQ(hit.triangleIndex, -1);

  // A sideways ray meets the side face with its normal facing back.
  ASSERT_TRUE(pw.physics->Raycast(Vector3{-10, 3, 0}, Vector3::Right(), hit));
  EXPECT_EQ(hit.normal, Vector3::Left());
  EXPECT_NEAR(hit.point.x, -1.0f, 1e-4f);

  // Mesh hits carry their triangle.
  SceneObject& ramp = pw.Object("Ramp", Vector3{20, 0, 0});
  ramp.AddComponent<MeshCollider>().SetMesh({{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {0, 1, 2, 0, 2, 3});
  ASSERT_TRUE(pw.physics->Raycast(Vector3{20.5f, 5, -0.5f}, Vector3::Down(), hit));
  EXPECT_EQ(hit.triangleIndex, 0);
  ASSERT_TRUE(pw.physics->Raycast(Vector3{19.5f, 5, 0.5f}, Vector3::Down(), hit));
  EXPECT_EQ(hit.triangleIndex, 1);
  EXPECT_EQ(hit.rigidbody, nullptr);
  EXPECT_EQ(hit.root, &ramp);
}

TEST(QueryTest, RaycastHonoursDistanceMaskAndTriggers) {
  PhysicsSettings settings;
  PhysicsWorld pw(settings);
  // Along +Z: a trigger at 3, a wall on layer 5 at 6, a wall on layer 0 at 9.
  pw.TriggerBox("Trigger", Vector3{0, 0, 3.5f}, Vector3{2, 2, 1});
  pw.StaticBox("Five", Vector3{0, 0, 6.5f}, Vector3{2, 2, 1}).SetLayer(5);
  pw.StaticBox("Zero", Vector3{0, 0, 9.5f}, Vector3{2, 2, 1});
  struct Case {
    float maxDistance;
    uint32_t mask;
    QueryTriggers triggers;
    const char* expected;  // nullptr: no hit
  };
  const uint32_t all = PhysicsSettings::kAllLayers;
  const Case cases[] = {
      {100, all, QueryTriggers::UseGlobal, "Trigger"},  // triggers are hit by default
      {100, all, QueryTriggers::Ignore, "Five"},
      {100, all, QueryTriggers::Collide, "Trigger"},
      {100, ~(1u << 5), QueryTriggers::Ignore, "Zero"},
      {100, 1u << 5, QueryTriggers::Collide, "Five"},
      {100, 0u, QueryTriggers::Collide, nullptr},
      {2.9f, all, QueryTriggers::Collide, nullptr},  // stops short of everything
      {3.1f, all, QueryTriggers::Collide, "Trigger"},
      {8.9f, 1u << 0, QueryTriggers::Ignore, nullptr},
      {PhysicsSystem::kInfinity, 1u << 0, QueryTriggers::Ignore, "Zero"},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    bool found = pw.physics->Raycast(Vector3::Zero(), Vector3::Forward(), hit, c.maxDistance, c.mask, c.triggers);
    if (!c.expected) {
      EXPECT_FALSE(found) << c.maxDistance << " " << c.mask;
    } else {
      ASSERT_TRUE(found) << c.expected;
      EXPECT_EQ(hit.object->Name(), c.expected);
    }
  }
  // The global setting decides for UseGlobal.
  settings.queriesHitTriggers = false;
  PhysicsWorld quiet(settings);
  quiet.TriggerBox("Trigger", Vector3{0, 0, 3.5f}, Vector3{2, 2, 1});
  RaycastHit hit;
  EXPECT_FALSE(quiet.physics->Raycast(Vector3::Zero(), Vector3::Forward(), hit));
  EXPECT_TRUE(quiet.physics->Raycast(Vector3::Zero(), Vector3::Forward(), hit, 100, PhysicsSettings::kAllLayers,
                                     QueryTriggers::Collide));
}

// Builds a row of boxes along +X, some exactly on top of each other so that their distances tie.
std::vector<std::string> RaycastAllNames(const std::vector<int>& creationOrder) {
  PhysicsWorld pw;
  const float x[] = {8, 3, 3, 12, 5, 3, 8};
  for (int i : creationOrder) pw.StaticBox("B" + std::to_string(i), Vector3{x[i], 0, 0}, Vector3{1, 1, 1});
  pw.Step();
  return Names(pw.physics->RaycastAll(Vector3{-5, 0, 0}, Vector3::Right(), 100));
}

TEST(QueryTest, RaycastAllIsOrderedByDistanceThenCreation) {
  const std::vector<int> order = {0, 1, 2, 3, 4, 5, 6};
  std::vector<std::string> names = RaycastAllNames(order);
  // Ties (B1, B2, B5 at x = 3; B0, B6 at x = 8) come in the order the colliders were created.
  EXPECT_EQ(names, (std::vector<std::string>{"B1", "B2", "B5", "B4", "B0", "B6", "B3"}));
  // The same construction gives the same list, every time.
  for (int run = 0; run < 5; ++run) EXPECT_EQ(RaycastAllNames(order), names);
  // Created in another order, ties follow that order.
  EXPECT_EQ(RaycastAllNames({6, 5, 4, 3, 2, 1, 0}),
            (std::vector<std::string>{"B5", "B2", "B1", "B4", "B6", "B0", "B3"}));
}

TEST(QueryTest, RaycastAllGivesOneHitPerColliderWithItsDetails) {
  PhysicsWorld pw;
  // A mesh crossed twice (two parallel quads) and a compound body with two children.
  SceneObject& sheets = pw.Object("Sheets", Vector3::Zero());
  sheets.AddComponent<MeshCollider>().SetMesh(
      {{2, -1, -1}, {2, 1, -1}, {2, 1, 1}, {2, -1, 1}, {4, -1, -1}, {4, 1, -1}, {4, 1, 1}, {4, -1, 1}},
      {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
  SceneObject& body = pw.Object("Body", Vector3{10, 0, 0});
  body.AddComponent<Rigidbody>().SetKinematic(true);
  pw.Object("Near", Vector3{9, 0, 0}, &body).AddComponent<SphereCollider>();
  pw.Object("Far", Vector3{11, 0, 0}, &body).AddComponent<SphereCollider>();
  auto hits = pw.physics->RaycastAll(Vector3::Zero(), Vector3::Right(), 50);
  ASSERT_EQ(Names(hits), (std::vector<std::string>{"Sheets", "Near", "Far"}));
  EXPECT_NEAR(hits[0].distance, 2.0f, 1e-4f);  // the nearer crossing of the mesh
  EXPECT_NEAR(hits[1].distance, 8.5f, 1e-4f);
  EXPECT_NEAR(hits[2].distance, 10.5f, 1e-4f);
  EXPECT_EQ(hits[1].rigidbody, body.GetComponent<Rigidbody>());
  EXPECT_EQ(hits[2].root, &body);
  EXPECT_TRUE(pw.physics->RaycastAll(Vector3::Zero(), Vector3::Left(), 50).empty());
}

TEST(QueryTest, RaysStartingInsideAColliderDoNotReportIt) {
  PhysicsWorld pw;
  pw.StaticBox("Room", Vector3::Zero(), Vector3{2, 2, 2});
  pw.Object("Ball", Vector3::Zero()).AddComponent<SphereCollider>();
  pw.StaticBox("Wall", Vector3{0, 0, 10}, Vector3{4, 4, 1});
  RaycastHit hit;
  ASSERT_TRUE(pw.physics->Raycast(Vector3::Zero(), Vector3::Forward(), hit));
  EXPECT_EQ(hit.object->Name(), "Wall");
  EXPECT_EQ(Names(pw.physics->RaycastAll(Vector3::Zero(), Vector3::Forward())), (std::vector<std::string>{"Wall"}));
}

TEST(QueryTest, OverlapSphereFindsWhatTouchesItNearestFirst) {
  PhysicsWorld pw;
  pw.StaticBox("Near", Vector3{1.5f, 0, 0}, Vector3{1, 1, 1});     // surface 1 m away
  pw.Object("Ball", Vector3{0, 0, -3}).AddComponent<SphereCollider>();  // surface 2.5 m away
  pw.StaticBox("Far", Vector3{10, 0, 0}, Vector3{1, 1, 1});
  pw.TriggerBox("Zone", Vector3{0, 0, 0}, Vector3{1, 1, 1});  // the centre is inside it
  pw.StaticBox("Other", Vector3{-2, 0, 0}, Vector3{1, 1, 1}).SetLayer(3);
  auto names = [](const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (Collider* c : cs) out.push_back(c->Owner().Name());
    return out;
  };
  EXPECT_EQ(names(pw.physics->OverlapSphere(Vector3::Zero(), 3.0f)),
            (std::vector<std::string>{"Zone", "Near", "Other", "Ball"}));
  EXPECT_EQ(names(pw.physics->OverlapSphere(Vector3::Zero(), 3.0f, PhysicsSettings::kAllLayers, QueryTriggers::Ignore)),
            (std::vector<std::string>{"Near", "Other", "Ball"}));
  EXPECT_EQ(names(pw.physics->OverlapSphere(Vector3::Zero(), 3.0f, ~(1u << 3))),
            (std::vector<std::string>{"Zone", "Near", "Ball"}));
  EXPECT_EQ(names(pw.physics->OverlapSphere(Vector3::Zero(), 0.9f, PhysicsSettings::kAllLayers, QueryTriggers::Ignore)),
            (std::vector<std::string>{}));
  EXPECT_TRUE(pw.physics->OverlapSphere(Vector3::Zero(), 0.0f).empty());
  EXPECT_TRUE(pw.physics->OverlapSphere(Vector3::Zero(), -1.0f).empty());
}

TEST(QueryTest, ShapeCastsStopWhereTheShapeTouches) {
  PhysicsWorld pw;
  pw.StaticBox("Wall", Vector3{0, 0, 10.5f}, Vector3{20, 20, 1});  // face at z = 10
  RaycastHit hit;
  ASSERT_TRUE(pw.physics->SphereCast(Vector3::Zero(), 1.0f, Vector3::Forward(), hit, 100));
  EXPECT_NEAR(hit.distance, 9.0f, 2e-3f);
  EXPECT_NEAR(hit.point.z, 10.0f, 2e-3f);
  EXPECT_EQ(hit.normal, Vector3::Back());
  EXPECT_EQ(hit.object->Name(), "Wall");
  EXPECT_FALSE(pw.physics->SphereCast(Vector3::Zero(), 1.0f, Vector3::Forward(), hit, 8.5f));
  // A capsule lying across the path meets the wall with its side; one pointing at it with its cap.
  ASSERT_TRUE(pw.physics->CapsuleCast(Vector3{-2, 0, 0}, Vector3{2, 0, 0}, 0.5f, Vector3::Forward(), hit, 100));
  EXPECT_NEAR(hit.distance, 9.5f, 2e-3f);
  ASSERT_TRUE(pw.physics->CapsuleCast(Vector3{0, 0, -2}, Vector3{0, 0, 2}, 0.5f, Vector3::Forward(), hit, 100));
  EXPECT_NEAR(hit.distance, 7.5f, 2e-3f);  // the centre travels until the front cap (2.5 ahead) touches
  // A sphere that starts touching the wall and moves away reports nothing.
  EXPECT_FALSE(pw.physics->SphereCast(Vector3{0, 0, 9.5f}, 1.0f, Vector3::Back(), hit, 5));
}

TEST(QueryTest, RayHitsOnBoxesAndCapsulesAreExact) {
  PhysicsWorld pw;
  pw.StaticBox("Box", Vector3{0, 0, 0}, Vector3{1, 1, 1}, Quaternion::Euler(0, 30, 0));
  auto& capsule = pw.Object("Capsule", Vector3{10, 0, 0}).AddComponent<CapsuleCollider>();
  capsule.SetDimensions(0.5f, 3.0f);
  capsule.direction = 0;  // lying along X, its top at y = 0.5
  struct Case {
    Vector3 origin, direction;
    float expectedY;  // where the ray meets the top
  };
  // Bullet alone stops a few millimetres short on these; the answer must be the surface itself.
  for (float height : {10.0f, 100.0f, 1000.0f}) {
    for (Case c : {Case{{0.1f, height, 0.2f}, Vector3::Down(), 0.5f}, Case{{10.0f, height, 0.0f}, Vector3::Down(), 0.5f},
                   Case{{10.3f, height, 0.3f}, Vector3::Down(), std::sqrt(0.25f - 0.09f)},
                   Case{{11.2f, height, 0.0f}, Vector3::Down(), std::sqrt(0.25f - 0.04f)}}) {
      RaycastHit hit;
      ASSERT_TRUE(pw.physics->Raycast(c.origin, c.direction, hit)) << c.origin.x << " from " << height;
      EXPECT_NEAR(hit.point.y, c.expectedY, 2e-5f * height) << c.origin.x << " from " << height;
      EXPECT_NEAR(hit.distance, height - c.expectedY, 2e-5f * height);
    }
  }
  // The normal of the capsule's side is radial.
  RaycastHit hit;
  ASSERT_TRUE(pw.physics->Raycast(Vector3{10.3f, 5, 0.3f}, Vector3::Down(), hit));
  EXPECT_EQ(hit.normal, (Vector3{0, std::sqrt(0.16f), 0.3f} / 0.5f));
  // Grazing past a box's corner is a miss, not a hit within Bullet's tolerance.
  EXPECT_FALSE(pw.physics->Raycast(Vector3{-5, 0.502f, 0}, Vector3::Right(), hit, 8.0f));
}

// Sweeps over terrain walk only the triangles they can reach; the answers must be Bullet's own.
TEST(QueryTest, TerrainSweepsAgreeWithBulletsOwn) {
  PhysicsWorld pw;
  SceneObject& ground = pw.Object("Terrain", Vector3{-32, 0, -32});
  ground.GetTransform().SetRotation(Quaternion::Euler(0, 20, 0));  // not axis-aligned with the world
  auto& terrain = ground.AddComponent<TerrainCollider>();
  terrain.samplesX = terrain.samplesZ = 65;
  terrain.seed = 11;
  terrain.amplitude = 8.0f;
  terrain.featureSize = 6.0f;
  pw.Step();
  Random random(5);
  btCapsuleShape capsule(0.4f, 1.0f);
  btSphereShape sphere(0.3f);
  int hits = 0;
  for (int i = 0; i < 200; ++i) {
    const bool useCapsule = i % 2 == 0;
    Vector3 from{random.Range(-20.0f, 20.0f), random.Range(12.0f, 20.0f), random.Range(-20.0f, 20.0f)};
    Vector3 dir = Vector3{random.Range(-1.0f, 1.0f), random.Range(-1.0f, -0.2f), random.Range(-1.0f, 1.0f)}.Normalized();
    const float length = 30.0f;
    RaycastHit hit;
    bool ours = useCapsule ? pw.physics->CapsuleCast(from + Vector3{0, -0.5f, 0}, from + Vector3{0, 0.5f, 0}, 0.4f, dir,
                                                     hit, length)
                           : pw.physics->SphereCast(from, 0.3f, dir, hit, length);
    btVector3 a = ToBt(from), b = ToBt(from + dir * length);
    btCollisionWorld::ClosestConvexResultCallback bare(a, b);
    pw.physics->BulletWorld()->convexSweepTest(useCapsule ? static_cast<btConvexShape*>(&capsule) : &sphere,
                                               btTransform(btQuaternion::getIdentity(), a),
                                               btTransform(btQuaternion::getIdentity(), b), bare, 0.0f);
    ASSERT_EQ(ours, bare.hasHit()) << i;
    if (!ours) continue;
    ++hits;
    // Ours meets each height cell in closed form; Bullet's conservative advancement stops a little
    // short of the contact (up to about 2 mm on these oblique sweeps), never past it.
    const float bareDistance = bare.m_closestHitFraction * length;
    EXPECT_GE(hit.distance, bareDistance - 1e-4f) << i;
    EXPECT_LE(hit.distance, bareDistance + 3e-3f) << i;
    // On a triangle edge both sides touch at once; either normal is right.
    EXPECT_LT((hit.normal - FromBt(bare.m_hitNormalWorld)).Magnitude(), 0.1f) << i;
    EXPECT_EQ(hit.collider, &terrain);
  }
  EXPECT_GT(hits, 100);
}

// A sweep inside an open region tests only what the region gathered from the broadphase; it must
// give exactly the answer of the sweep that asks the broadphase itself, in a cluttered scene with
// static, moving and terrain colliders, for sweeps well inside, at the edge of and leaving the
// region.
TEST(QueryTest, SweepsInARegionGiveTheBroadphasesOwnAnswers) {
  PhysicsWorld pw;
  Random random(29);
  SceneObject& ground = pw.Object("Terrain", Vector3{-16, -1, -16});
  auto& terrain = ground.AddComponent<TerrainCollider>();
  terrain.samplesX = terrain.samplesZ = 33;
  terrain.seed = 3;
  terrain.amplitude = 2.0f;
  for (int i = 0; i < 120; ++i) {
    const Vector3 at{random.Range(-12.0f, 12.0f), random.Range(-0.5f, 2.5f), random.Range(-12.0f, 12.0f)};
    const Quaternion turn = Quaternion::Euler(random.Range(0.0f, 40.0f), random.Range(0.0f, 360.0f), 0);
    const std::string name = "Thing" + std::to_string(i);
    switch (i % 4) {
      case 0: pw.StaticBox(name, at, Vector3{random.Range(0.2f, 2.0f), random.Range(0.2f, 2.0f), 1}, turn); break;
      case 1: pw.Object(name, at).AddComponent<SphereCollider>().SetRadius(random.Range(0.1f, 1.0f)); break;
      case 2: pw.Character(name, at, 1.8f, 0.3f); break;
      default: pw.DynamicBox(name, at + Vector3{0, 3, 0}, Vector3{0.5f, 0.5f, 0.5f}); break;
    }
  }
  pw.Step(5);
  btCapsuleShape capsule(0.3f, 1.2f);
  int hits = 0, compared = 0;
  for (int i = 0; i < 600; ++i) {
    const Vector3 from{random.Range(-11.0f, 11.0f), random.Range(0.0f, 3.0f), random.Range(-11.0f, 11.0f)};
    const Vector3 motion = Vector3{random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f)} *
                           random.Range(0.01f, 2.0f);
    PhysicsSystem::SweepFilter filter;
    PhysicsSystem::SweepResult plain, inRegion;
    const bool a = pw.physics->Sweep(capsule, Quaternion::Identity(), from, from + motion, filter, plain);
    // Regions from snug (the sweep may leave them) to roomy.
    const float room = random.Range(0.0f, 3.0f);
    const Vector3 half{0.3f + room, 0.9f + room, 0.3f + room};
    bool b;
    {
      PhysicsSystem::SweepRegion region(*pw.physics, from - half, from + half);
      b = pw.physics->Sweep(capsule, Quaternion::Identity(), from, from + motion, filter, inRegion);
    }
    ASSERT_EQ(a, b) << i;
    if (!a) continue;
    ++hits;
    EXPECT_EQ(plain.fraction, inRegion.fraction) << i;
    EXPECT_EQ(plain.normal, inRegion.normal) << i;
    EXPECT_EQ(plain.point, inRegion.point) << i;
    // Touching two things at the very start, the broadphase's walk stops at whichever comes first.
    if (plain.fraction > 0.0f) {
      EXPECT_EQ(plain.collider, inRegion.collider) << i;
      ++compared;
    }
  }
  EXPECT_GT(hits, 150);
  EXPECT_GT(compared, 60);
}

TEST(QueryTest, VeryLongRaysKeepTheirPrecision) {
  PhysicsWorld pw;
  pw.StaticBox("Far", Vector3{0, 0, 5000.5f}, Vector3{2, 2, 1});
  RaycastHit hit;
  ASSERT_TRUE(pw.physics->Raycast(Vector3::Zero(), Vector3::Forward(), hit));
  EXPECT_NEAR(hit.distance, 5000.0f, 1e-2f);
  EXPECT_FALSE(pw.physics->Raycast(Vector3::Zero(), Vector3::Back(), hit));
  EXPECT_FALSE(pw.physics->Raycast(Vector3{100, 0, 0}, Vector3::Forward(), hit));
}

TEST(QueryTest, NewCollidersAreFoundAtOnceAndBadInputIsRefused) {
  PhysicsWorld pw;
  pw.StaticBox("Fresh", Vector3{0, 0, 5}, Vector3{1, 1, 1});
  RaycastHit hit;
  EXPECT_TRUE(pw.physics->Raycast(Vector3::Zero(), Vector3::Forward(), hit));
  LogCapture log;
  const float nan = std::nanf("");
  EXPECT_FALSE(pw.physics->Raycast(Vector3{nan, 0, 0}, Vector3::Forward(), hit));
  EXPECT_FALSE(pw.physics->Raycast(Vector3::Zero(), Vector3{0, nan, 1}, hit));
  EXPECT_FALSE(pw.physics->Raycast(Vector3::Zero(), Vector3::Zero(), hit));
  EXPECT_TRUE(pw.physics->RaycastAll(Vector3::Zero(), Vector3::Forward(), nan).empty());
  EXPECT_TRUE(pw.physics->OverlapSphere(Vector3{0, nan, 0}, 1).empty());
  EXPECT_FALSE(pw.physics->SphereCast(Vector3::Zero(), nan, Vector3::Forward(), hit));
  EXPECT_TRUE(log.Contains("must be finite", LogLevel::Error));
}

TEST(QueryTest, FreeFunctionsUseTheWorldsSystem) {
  PhysicsWorld pw;
  pw.StaticBox("Wall", Vector3{0, 0, 5}, Vector3{1, 1, 1});
  RaycastHit hit;
  EXPECT_TRUE(Physics::Raycast(pw.world, Vector3::Zero(), Vector3::Forward(), hit));
  EXPECT_EQ(Physics::RaycastAll(pw.world, Vector3::Zero(), Vector3::Forward()).size(), 1u);
  EXPECT_EQ(Physics::OverlapSphere(pw.world, Vector3{0, 0, 5}, 1).size(), 1u);
  EXPECT_TRUE(Physics::SphereCast(pw.world, Vector3::Zero(), 0.2f, Vector3::Forward(), hit));
  ManualClock clock;
  World bare;
  LogCapture log;
  EXPECT_FALSE(Physics::Raycast(bare, Vector3::Zero(), Vector3::Forward(), hit));
  EXPECT_FALSE(Physics::CapsuleCast(bare, Vector3::Zero(), Vector3::Up(), 1, Vector3::Forward(), hit));
  EXPECT_EQ(log.Count("no PhysicsSystem"), 1u);
}

}  // namespace

namespace {

PhysicsSettings WithQueryOnlyLayer(int layer) {
  PhysicsSettings s;
  for (int other = 0; other < PhysicsSettings::kLayerCount; ++other) s.SetLayersCollide(layer, other, false);
  return s;
}

TEST(QueryTest, QueryOnlyCollidersAreFoundWhereTheyAreAndMeetNothing) {
  PhysicsWorld pw(WithQueryOnlyLayer(12));
  ASSERT_EQ(pw.physics->QueryOnlyLayers(), 1u << 12);
  pw.Ground();
  SceneObject& box = pw.StaticBox("HitBox", Vector3{0, 1, 5}, Vector3{1, 1, 1});
  box.SetLayer(12);
  SceneObject& parent = pw.Object("Rig", Vector3{0, 0, 0});
  pw.Step();
  auto nearestZ = [&](uint32_t mask) {
    RaycastHit hit;
    return pw.physics->Raycast(Vector3{0, 1, 0}, Vector3{0, 0, 1}, hit, 100, mask) && hit.object == &box ? hit.point.z
                                                                                                         : -1.0f;
  };
  EXPECT_FLOAT_EQ(nearestZ(Physics::kAllLayers), 4.5f);
  // Moved between steps: a query sees the new pose at once (other colliders wait for the step).
  box.GetTransform().SetPosition(Vector3{0, 1, 9});
  pw.Step();
  box.GetTransform().SetPosition(Vector3{0, 1, 12});
  EXPECT_FLOAT_EQ(nearestZ(Physics::kAllLayers), 11.5f);
  EXPECT_FLOAT_EQ(nearestZ(~(1u << 12)), -1.0f) << "a mask without the layer never sees it";
  // A new parent and scale arrive with the pose.
  box.GetTransform().SetParent(&parent.GetTransform(), true);
  box.GetTransform().SetLocalScale(Vector3{1, 1, 4});
  pw.Step();
  EXPECT_FLOAT_EQ(nearestZ(Physics::kAllLayers), 10.0f);
  EXPECT_FLOAT_EQ(box.GetComponent<BoxCollider>()->GetBounds().Min().z, 10.0f);
  // Nothing collides with it: a crate falls straight through.
  SceneObject& crate = pw.Object("Crate", Vector3{0, 4, 12});
  crate.AddComponent<BoxCollider>().SetSize(Vector3{0.5f, 0.5f, 0.5f});
  crate.AddComponent<Rigidbody>();
  pw.Step(120);
  EXPECT_LT(crate.GetTransform().Position().y, 0.5f) << "rests on the ground, not on the query-only box";
  // Taken off the layer it is simulated again; removed while its pose waits, it is simply gone.
  box.SetLayer(0);
  crate.GetTransform().SetPosition(Vector3{0, 4, 12});
  pw.Step(120);
  EXPECT_NEAR(crate.GetTransform().Position().y, 1.75f, 0.05f) << "now it lands on the box (top at 1.5)";
  box.SetLayer(12);
  pw.Step();
  box.GetTransform().SetPosition(Vector3{0, 1, 20});
  pw.Step();
  pw.world.Destroy(box);
  pw.Step();
  EXPECT_FLOAT_EQ(nearestZ(Physics::kAllLayers), -1.0f);
}

}  // namespace

namespace {

// Every kind of query meets a query-only collider where it is now (moved since the last step), in
// a world where nothing else stands (an unbounded ray is clipped to the bounds of everything), and
// no query whose mask leaves the layer out ever does.
TEST(QueryTest, EveryQueryKindMeetsAMovedQueryOnlyCollider) {
  PhysicsWorld pw(WithQueryOnlyLayer(12));
  SceneObject& box = pw.StaticBox("HitBox", Vector3{0, 1, 5}, Vector3{1, 1, 1});
  box.SetLayer(12);
  pw.Step();
  box.GetTransform().SetPosition(Vector3{0, 1, 20});
  pw.Step();  // the step notes the move and leaves the pose to the next query that can see it
  box.GetTransform().SetPosition(Vector3{0, 1, 30});
  struct Case {
    const char* name;
    std::function<float(uint32_t mask)> nearZ;  // z of the hit on the box, or -1
  };
  const Vector3 from{0, 1, 0}, forward{0, 0, 1};
  auto onBox = [&](bool found, const RaycastHit& hit) { return found && hit.object == &box ? hit.point.z : -1.0f; };
  const std::vector<Case> cases = {
      {"Raycast",
       [&](uint32_t mask) {
         RaycastHit hit;
         return onBox(pw.physics->Raycast(from, forward, hit, PhysicsSystem::kInfinity, mask), hit);
       }},
      {"RaycastAll",
       [&](uint32_t mask) {
         auto hits = pw.physics->RaycastAll(from, forward, PhysicsSystem::kInfinity, mask);
         return hits.size() == 1 ? onBox(true, hits[0]) : -1.0f;
       }},
      {"SphereCast",
       [&](uint32_t mask) {
         RaycastHit hit;
         return onBox(pw.physics->SphereCast(from, 0.25f, forward, hit, 100, mask), hit);
       }},
      {"CapsuleCast",
       [&](uint32_t mask) {
         RaycastHit hit;
         return onBox(pw.physics->CapsuleCast(from - Vector3{0, 0.2f, 0}, from + Vector3{0, 0.2f, 0}, 0.25f, forward,
                                              hit, 100, mask),
                      hit);
       }},
      {"OverlapSphere",
       [&](uint32_t mask) {
         auto found = pw.physics->OverlapSphere(Vector3{0, 1, 28.8f}, 1.0f, mask);
         return found.size() == 1 && &found[0]->Owner() == &box ? 29.5f : -1.0f;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.nearZ(Physics::kAllLayers), 29.5f, 1e-3f);
    EXPECT_FLOAT_EQ(c.nearZ(~(1u << 12)), -1.0f);
  }
}

// A layer that becomes query-only at run time takes its colliders out of the simulation (a
// character walks through, queries still find them) and gives them back when it collides again.
TEST(QueryTest, ALayerTurnedQueryOnlyAtRunTimeAndBack) {
  PhysicsWorld pw;
  pw.Ground();
  SceneObject& wall = pw.StaticBox("Wall", Vector3{3, 1, 0}, Vector3{1, 2, 4});  // face at x = 2.5
  wall.SetLayer(8);
  CharacterController& cc = pw.Character("Hero", Vector3{0, 0, 0});
  auto walk = [&](float seconds) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) {
      cc.Move(Vector3{2, -1, 0} * kDt);
      pw.Step();
    }
  };
  walk(1.0f);
  EXPECT_NEAR(cc.GetTransform().Position().x, 2.0f, 0.05f) << "blocked by the wall";
  for (int other = 0; other < PhysicsSettings::kLayerCount; ++other) pw.physics->SetLayersCollide(8, other, false);
  ASSERT_EQ(pw.physics->QueryOnlyLayers(), 1u << 8);
  walk(2.0f);
  EXPECT_GT(cc.GetTransform().Position().x, 5.0f) << "walked through the query-only wall";
  wall.GetTransform().SetPosition(Vector3{3, 1, 10});
  pw.Step();
  RaycastHit hit;
  ASSERT_TRUE(pw.physics->Raycast(Vector3{0, 1, 10}, Vector3::Right(), hit, 100, 1u << 8));
  EXPECT_EQ(hit.object, &wall);
  EXPECT_NEAR(hit.point.x, 2.5f, 1e-3f);
  for (int other = 0; other < PhysicsSettings::kLayerCount; ++other) pw.physics->SetLayersCollide(8, other, true);
  SceneObject& crate = pw.DynamicBox("Crate", Vector3{3, 4, 10}, Vector3{0.5f, 0.5f, 0.5f});
  pw.Step(120);
  EXPECT_NEAR(crate.GetTransform().Position().y, 2.25f, 0.05f) << "lands on the wall again (top at 2)";
}

}  // namespace
