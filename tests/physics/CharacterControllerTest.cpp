// The character controller: ground, slopes, stairs, walls, thin walls at speed, ceilings, shape
// changes between moves, hit reports, and how the rest of the world sees the capsule.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/Scalar.h"
#include "tests/physics/PhysicsTestWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

// Bottom of the capsule.
float Feet(const CharacterController& cc) { return cc.GetTransform().Position().y - cc.height * 0.5f; }

// Walks with a constant horizontal velocity plus gravity, one Move per physics step, as a motor
// would. Returns the flags of the last move.
uint8_t Walk(PhysicsWorld& pw, CharacterController& cc, const Vector3& velocity, float seconds) {
  uint8_t flags = 0;
  float fall = 0.0f;
  for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) {
    fall = cc.IsGrounded() ? -1.0f : fall - 9.81f * kDt;
    flags = cc.Move((velocity + Vector3{0, fall, 0}) * kDt);
    pw.Step();
  }
  return flags;
}

TEST(CharacterControllerTest, WalksOnFlatGroundWithoutSinking) {
  PhysicsWorld pw;
  pw.Ground();
  CharacterController& cc = pw.Character("Hero", Vector3{0, 0.5f, 0});  // starts in the air
  Walk(pw, cc, Vector3::Zero(), 1.0f);
  EXPECT_TRUE(cc.IsGrounded());
  EXPECT_GE(Feet(cc), 0.0f);  // never below the ground ...
  EXPECT_LE(Feet(cc), cc.ContactGap() + 0.002f);  // ... and resting on it
  uint8_t flags = Walk(pw, cc, Vector3{5, 0, 0}, 1.0f);
  EXPECT_EQ(flags, CollisionBelow);
  EXPECT_NEAR(cc.GetTransform().Position().x, 5.0f, 0.02f);
  EXPECT_GE(Feet(cc), 0.0f);
  EXPECT_LE(Feet(cc), cc.ContactGap() + 0.002f);
  EXPECT_NEAR(cc.Velocity().x, 5.0f, 0.01f);
}

// A ramp rising along +X from x = 0, of the given angle, on flat ground.
void Ramp(PhysicsWorld& pw, float degrees) {
  pw.Ground();
  float a = degrees * math::kDeg2Rad;
  float length = 20.0f;
  // A slab turned about Z so that it rises along +X, its top surface starting at the origin.
  Quaternion tilt = Quaternion::AngleAxis(degrees, Vector3::Forward());
  Vector3 up = tilt * Vector3::Up();
  Vector3 along = tilt * Vector3::Right();
  EXPECT_NEAR(along.y, std::sin(a), 1e-5f);
  pw.StaticBox("Ramp", along * (length * 0.5f) - up * 0.25f, Vector3{length, 0.5f, 6}, tilt);
}

TEST(CharacterControllerTest, ClimbsSlopesUpToTheLimitOnly) {
  struct Case {
    float degrees;
    bool climbs;
  };
  for (Case c : {Case{30, true}, Case{60, false}}) {
    PhysicsWorld pw;
    Ramp(pw, c.degrees);
    CharacterController& cc = pw.Character("Hero", Vector3{-2, 0.01f, 0});
    cc.slopeLimit = 45.0f;
    Walk(pw, cc, Vector3{2, 0, 0}, 4.0f);  // 8 m of walking: 6 m of it on the ramp if it can
    const float x = cc.GetTransform().Position().x;
    if (c.climbs) {
      EXPECT_GT(x, 5.5f) << c.degrees;
      // Resting on the ramp: a sphere on a plane of angle a sits r (1 / cos a - 1) above the surface
      // under its centre.
      float a = c.degrees * math::kDeg2Rad;
      float surface = x * std::tan(a);
      EXPECT_NEAR(Feet(cc), surface + cc.radius * (1 / std::cos(a) - 1), 0.04f) << c.degrees;
      EXPECT_TRUE(cc.IsGrounded());
    } else {
      // Held at the foot of the ramp, its lower sphere against the slope.
      EXPECT_LT(x, 0.0f) << c.degrees;
      EXPECT_LT(Feet(cc), 0.05f) << c.degrees;
    }
    EXPECT_GE(Feet(cc), -0.001f) << c.degrees;
  }
}

// Steps of the given rise, 0.5 m deep, going up along +X from x = 1, with a long landing on top.
void Stairs(PhysicsWorld& pw, float rise, int count) {
  pw.Ground();
  const float end = 30.0f;
  for (int i = 0; i < count; ++i) {
    float top = rise * (i + 1), begin = 1.0f + 0.5f * i;
    pw.StaticBox("Step" + std::to_string(i), Vector3{(begin + end) * 0.5f, top * 0.5f, 0}, Vector3{end - begin, top, 4});
  }
}

TEST(CharacterControllerTest, ClimbsStairsUpToTheStepOffset) {
  struct Case {
    float rise;
    bool climbs;
  };
  for (Case c : {Case{0.2f, true}, Case{0.28f, true}, Case{0.45f, false}}) {
    PhysicsWorld pw;
    Stairs(pw, c.rise, 6);
    CharacterController& cc = pw.Character("Hero", Vector3{0, 0.01f, 0}, 1.8f, 0.3f);
    cc.stepOffset = 0.3f;
    Walk(pw, cc, Vector3{1.5f, 0, 0}, 4.0f);
    if (c.climbs) {
      EXPECT_NEAR(Feet(cc), c.rise * 6, 0.05f) << c.rise;  // on the top step
      EXPECT_GT(cc.GetTransform().Position().x, 4.0f) << c.rise;
    } else {
      EXPECT_LT(Feet(cc), 0.05f) << c.rise;
      EXPECT_LT(cc.GetTransform().Position().x, 1.0f - 0.3f + 0.001f) << c.rise;  // stopped at the first riser
    }
  }
}

// Contacts go only to components that listen; one that inherits a listener listens too.
class InheritedLog : public ContactLog {
  VK_COMPONENT(InheritedLog, ContactLog)
};

TEST(CharacterControllerTest, ContactsReachEveryListenerAndOnlyThem) {
  EXPECT_TRUE(TypeInfo::Of<ContactLog>().HearsControllerHits());
  EXPECT_TRUE(TypeInfo::Of<InheritedLog>().HearsControllerHits());
  EXPECT_FALSE(TypeInfo::Of<BoxCollider>().HearsControllerHits());
  PhysicsWorld pw;
  pw.Ground();
  pw.StaticBox("Wall", Vector3{2, 1, 0}, Vector3{1, 2, 4});
  CharacterController& cc = pw.Character("Hero", Vector3{0, 0, 0});
  auto& own = cc.Owner().AddComponent<ContactLog>();
  auto& inherited = cc.Owner().AddComponent<InheritedLog>();
  cc.Owner().AddComponent<SphereCollider>().isTrigger = true;
  for (int i = 0; i < 20; ++i) {
    cc.Move(Vector3{0.2f, -0.05f, 0});
    pw.Step();
  }
  EXPECT_GT(own.Count("ControllerHit:Wall"), 5);
  EXPECT_EQ(inherited.Count("ControllerHit:Wall"), own.Count("ControllerHit:Wall"));
  EXPECT_EQ(inherited.Count("ControllerHit:Ground"), own.Count("ControllerHit:Ground"));
}

TEST(CharacterControllerTest, SlidesAlongWalls) {
  PhysicsWorld pw;
  pw.Ground();
  pw.StaticBox("Wall", Vector3{3.5f, 1, 0}, Vector3{1, 2, 40});  // face at x = 3
  CharacterController& cc = pw.Character("Hero", Vector3{0, 0, 0});
  auto& log = cc.Owner().AddComponent<ContactLog>();
  uint8_t flags = Walk(pw, cc, Vector3{4, 0, 4}, 2.0f);  // diagonally into the wall
  Vector3 p = cc.GetTransform().Position();
  EXPECT_TRUE(flags & CollisionSides);
  EXPECT_TRUE(flags & CollisionBelow);
  EXPECT_LE(p.x, 3.0f - cc.radius);  // never in the wall
  EXPECT_GT(p.x, 3.0f - cc.radius - 0.03f);  // but right against it
  EXPECT_NEAR(p.z, 8.0f, 0.05f);  // the part of the motion along the wall is kept
  EXPECT_GT(log.Count("ControllerHit:Wall"), 10);
}

TEST(CharacterControllerTest, CannotPassAThinWallAtSpeed) {
  PhysicsWorld pw;
  pw.Ground();
  pw.StaticBox("Thin", Vector3{5.05f, 1, 0}, Vector3{0.1f, 2, 10});  // x from 5.0 to 5.1
  CharacterController& cc = pw.Character("Hero", Vector3{0, 0, 0}, 1.8f, 0.3f);
  Walk(pw, cc, Vector3{20, 0, 0}, 1.0f);  // 0.4 m per step
  EXPECT_LE(cc.GetTransform().Position().x, 5.0f - 0.3f);
  // Nor in one huge move.
  uint8_t flags = cc.Move(Vector3{100, 0, 0});
  EXPECT_TRUE(flags & CollisionSides);
  EXPECT_LE(cc.GetTransform().Position().x, 5.0f - 0.3f);
  // From the other side as well.
  cc.GetTransform().SetPosition(Vector3{10, 0.9f + cc.ContactGap(), 0});
  cc.Move(Vector3{-100, -0.1f, 0});
  EXPECT_GE(cc.GetTransform().Position().x, 5.1f + 0.3f);
}

TEST(CharacterControllerTest, HeadHitsTheCeiling) {
  PhysicsWorld pw;
  pw.Ground();
  pw.StaticBox("Ceiling", Vector3{0, 3.0f, 0}, Vector3{10, 1, 10});  // underside at 2.5
  CharacterController& cc = pw.Character("Hero", Vector3{0, 0, 0});
  Walk(pw, cc, Vector3::Zero(), 0.2f);
  uint8_t flags = cc.Move(Vector3{0, 2, 0});
  EXPECT_EQ(flags, CollisionAbove);
  EXPECT_LE(cc.GetTransform().Position().y + 1.0f, 2.5f);
  EXPECT_GT(cc.GetTransform().Position().y + 1.0f, 2.5f - 0.03f);
}

TEST(CharacterControllerTest, ReportsEveryContactDuringTheMove) {
  PhysicsWorld pw;
  SceneObject& ground = pw.Ground();
  SceneObject& wall = pw.StaticBox("Wall", Vector3{2.5f, 1, 0}, Vector3{1, 2, 10});
  CharacterController& cc = pw.Character("Hero", Vector3{0, 0.1f, 0});
  auto& log = cc.Owner().AddComponent<ContactLog>();
  auto& wallLog = wall.AddComponent<ContactLog>();
  cc.Move(Vector3{3, -0.5f, 0});  // into the wall, then down to the ground
  ASSERT_EQ(log.controllerHits.size(), 2u);
  const ControllerHit& w = log.controllerHits[0];
  EXPECT_EQ(w.controller, &cc);
  EXPECT_EQ(w.object, &wall);
  EXPECT_EQ(w.collider, wall.GetComponent<Collider>());
  EXPECT_LT((w.normal - Vector3::Left()).Magnitude(), 1e-3f);
  EXPECT_EQ(w.moveDirection, Vector3::Right());
  EXPECT_NEAR(w.point.x, 2.0f, 1e-3f);
  EXPECT_NEAR(w.moveLength, 1.5f - cc.ContactGap(), 3e-3f);
  const ControllerHit& g = log.controllerHits[1];
  EXPECT_EQ(g.object, &ground);
  EXPECT_LT((g.normal - Vector3::Up()).Magnitude(), 1e-3f);
  EXPECT_EQ(g.moveDirection, Vector3::Down());
  EXPECT_GT(g.moveLength, w.moveLength);
  EXPECT_TRUE(wallLog.events.empty());  // only the controller's own object hears of them
}

TEST(CharacterControllerTest, RaysAndTriggersSeeTheCapsule) {
  PhysicsWorld pw;
  pw.Ground();
  SceneObject& zone = pw.TriggerBox("Zone", Vector3{5, 1, 0}, Vector3{2, 2, 4});
  auto& zoneLog = zone.AddComponent<ContactLog>();
  CharacterController& cc = pw.Character("Hero", Vector3{0, 0, 0});
  auto& heroLog = cc.Owner().AddComponent<ContactLog>();
  RaycastHit hit;
  ASSERT_TRUE(pw.physics->Raycast(Vector3{-10, 1, 0}, Vector3::Right(), hit));
  EXPECT_EQ(hit.collider, &cc);
  EXPECT_NEAR(hit.point.x, -0.5f, 1e-3f);
  // Walk through the trigger box at 2 m/s: it spans x 4..6, the capsule is 1 m wide.
  Walk(pw, cc, Vector3{2, 0, 0}, 5.0f);
  EXPECT_EQ(zoneLog.Count("TriggerEnter:Hero"), 1);
  EXPECT_EQ(zoneLog.Count("TriggerExit:Hero"), 1);
  // Overlapping while the capsule's centre is within 3.5 < x < 6.5: 1.5 s of 2 m/s at 50 steps a second.
  EXPECT_NEAR(zoneLog.Count("TriggerStay:Hero"), 75, 3);
  EXPECT_EQ(heroLog.Count("TriggerEnter:Zone"), 1);
  EXPECT_EQ(heroLog.Count("TriggerExit:Zone"), 1);
  EXPECT_EQ(heroLog.Count("TriggerStay:Zone"), zoneLog.Count("TriggerStay:Hero"));
  // The capsule followed: a ray now finds it at its new place.
  ASSERT_TRUE(pw.physics->Raycast(Vector3{20, 1, 0}, Vector3::Left(), hit));
  EXPECT_NEAR(hit.point.x, cc.GetTransform().Position().x + 0.5f, 1e-3f);
}

TEST(CharacterControllerTest, ShapeChangesBetweenMovesAndOwnColliders) {
  PhysicsWorld pw;
  pw.Ground();
  CharacterController& cc = pw.Character("Hero", Vector3{0, 0, 0});
  // A hit box on the character's own child does not block it.
  SceneObject& hitbox = pw.Object("Hitbox", Vector3{0.6f, 1, 0}, &cc.Owner());
  hitbox.AddComponent<BoxCollider>().SetSize(Vector3{0.4f, 0.4f, 0.4f});
  Walk(pw, cc, Vector3::Zero(), 0.2f);
  uint8_t flags = Walk(pw, cc, Vector3{1, 0, 0}, 1.0f);
  EXPECT_EQ(flags, CollisionBelow);
  EXPECT_NEAR(cc.GetTransform().Position().x, 1.0f, 0.02f);
  // Crouch: half the height with the centre lowered, then stand up again.
  const float standingFeet = Feet(cc);
  cc.height = 1.0f;
  cc.center = Vector3{0, -0.5f, 0};
  Walk(pw, cc, Vector3::Zero(), 0.2f);
  EXPECT_NEAR(cc.WorldCenter().y - 0.5f, standingFeet, 0.01f);  // the capsule's bottom did not move
  // Grow the radius into the ground and sideways into a crate: the next move pushes it out.
  pw.StaticBox("Crate", Vector3{2.4f, 0.5f, 0}, Vector3{1, 1, 1});  // face at x = 1.9
  cc.height = 2.0f;
  cc.center = Vector3::Zero();
  cc.radius = 1.0f;
  cc.Move(Vector3::Zero());
  EXPECT_LE(cc.GetTransform().Position().x + 1.0f, 1.9f + 1e-3f);
  EXPECT_GE(cc.GetTransform().Position().y - 1.0f, -1e-3f);
}

TEST(CharacterControllerTest, RefusesBadInputAndInactiveMoves) {
  PhysicsWorld pw;
  pw.Ground();
  CharacterController& cc = pw.Character("Hero", Vector3{0, 0, 0});
  Walk(pw, cc, Vector3::Zero(), 0.2f);
  Vector3 before = cc.GetTransform().Position();
  LogCapture log;
  EXPECT_EQ(cc.Move(Vector3{std::nanf(""), 0, 0}), CollisionNone);
  EXPECT_EQ(cc.GetTransform().Position(), before);
  EXPECT_TRUE(log.Contains("non-finite", LogLevel::Error));
  cc.SetEnabled(false);
  EXPECT_EQ(cc.Move(Vector3{1, 0, 0}), CollisionNone);
  EXPECT_EQ(cc.GetTransform().Position(), before);
  RaycastHit hit;
  EXPECT_FALSE(pw.physics->Raycast(Vector3{-10, 1, 0}, Vector3::Right(), hit));  // gone while disabled
  cc.SetEnabled(true);
  cc.radius = -1.0f;
  EXPECT_EQ(cc.Move(Vector3{1, 0, 0}), CollisionNone);
  EXPECT_TRUE(log.Contains("must be positive", LogLevel::Error));
  EXPECT_EQ(cc.GetTransform().Position(), before);
}

}  // namespace
