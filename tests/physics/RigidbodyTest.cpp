// Rigid bodies: integration, force modes, accumulation, drag, explosions, kinematic bodies,
// transform sync, sleeping and centre of mass.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/physics/PhysicsTestWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

PhysicsSettings NoGravity() {
  PhysicsSettings s;
  s.gravity = Vector3::Zero();
  return s;
}

TEST(RigidbodyTest, FallsUnderGravityAndItsObjectFollows) {
  PhysicsWorld pw;
  SceneObject& ball = pw.Ball("Ball", Vector3{0, 100, 0});
  pw.Step(50);  // one second
  // Semi-implicit Euler: y = y0 - g dt^2 n (n + 1) / 2.
  const float expected = 100.0f - 9.81f * kDt * kDt * 50 * 51 / 2;
  EXPECT_NEAR(ball.GetTransform().Position().y, expected, 1e-3f);
  EXPECT_NEAR(ball.GetComponent<Rigidbody>()->Velocity().y, -9.81f, 1e-3f);
  EXPECT_NEAR(ball.GetTransform().Position().x, 0.0f, 1e-6f);
}

TEST(RigidbodyTest, ForceModesChangeVelocityAsDocumented) {
  struct Case {
    ForceMode mode;
    float expected;  // x velocity after one step, mass 2, vector (10, 0, 0)
  };
  const Case cases[] = {
      {ForceMode::Force, 10.0f / 2.0f * kDt},
      {ForceMode::Acceleration, 10.0f * kDt},
      {ForceMode::Impulse, 10.0f / 2.0f},
      {ForceMode::VelocityChange, 10.0f},
  };
  for (const Case& c : cases) {
    PhysicsWorld pw(NoGravity());
    SceneObject& ball = pw.Ball("Ball", Vector3{0, 0, 0}, 0.5f, 2.0f);
    auto* body = ball.GetComponent<Rigidbody>();
    body->AddForce(Vector3{10, 0, 0}, c.mode);
    pw.Step();
    EXPECT_NEAR(body->Velocity().x, c.expected, 1e-4f) << "mode " << static_cast<int>(c.mode);
    // Nothing carries over into the following step.
    pw.Step();
    EXPECT_NEAR(body->Velocity().x, c.expected, 1e-4f) << "mode " << static_cast<int>(c.mode);
  }
}

// A behaviour that pushes from its frame update, as game code does between physics steps.
class Pusher : public Behaviour {
  VK_COMPONENT(Pusher, Behaviour)
 public:
  Vector3 force;
  void FrameUpdate() override { GetTransform().Owner().GetComponent<Rigidbody>()->AddForce(force); }
};

TEST(RigidbodyTest, ForcesFromFrameUpdatesAccumulateUntilTheNextStep) {
  PhysicsWorld pw(NoGravity());
  SceneObject& ball = pw.Ball("Ball", Vector3{0, 0, 0}, 0.5f, 1.0f);
  auto* body = ball.GetComponent<Rigidbody>();
  ball.AddComponent<Pusher>().force = Vector3{1, 0, 0};
  // Half-step frames: a step runs every second frame, before that frame's update. Frames 1..4
  // push four times; the steps in frames 2 and 4 see one push and then two.
  pw.world.SetFixedFrameTime(kDt / 2);
  pw.Step(4);
  ASSERT_EQ(pw.physics->StepCount(), 2u);
  EXPECT_NEAR(body->Velocity().x, 3.0f * kDt, 1e-5f);
  pw.Step(2);
  ASSERT_EQ(pw.physics->StepCount(), 3u);
  EXPECT_NEAR(body->Velocity().x, 5.0f * kDt, 1e-5f);
}

TEST(RigidbodyTest, ForceAtPositionAndTorqueSpinTheBody) {
  PhysicsWorld pw(NoGravity());
  SceneObject& box = pw.DynamicBox("Box", Vector3{0, 0, 0}, Vector3{1, 1, 1}, 1.0f);
  auto* body = box.GetComponent<Rigidbody>();
  // A push along +Z at the +X edge turns the box about Y; the centre still moves along +Z.
  body->AddForceAtPosition(Vector3{0, 0, 1}, Vector3{0.5f, 0, 0}, ForceMode::Impulse);
  EXPECT_NEAR(body->Velocity().z, 1.0f, 1e-5f);
  Vector3 w = body->AngularVelocity();
  EXPECT_GT(std::fabs(w.y), 0.5f);
  EXPECT_NEAR(w.x, 0.0f, 1e-5f);
  EXPECT_NEAR(w.z, 0.0f, 1e-5f);
  // The torque of r x F is the same with AddTorque.
  PhysicsWorld pw2(NoGravity());
  auto* body2 = pw2.DynamicBox("Box", Vector3{0, 0, 0}, Vector3{1, 1, 1}, 1.0f).GetComponent<Rigidbody>();
  body2->AddTorque(Vector3::Cross(Vector3{0.5f, 0, 0}, Vector3{0, 0, 1}), ForceMode::Impulse);
  EXPECT_NEAR(body2->AngularVelocity().y, w.y, 1e-5f);
  // Frozen rotation ignores torque.
  body2->freezeRotation = true;
  body2->SetAngularVelocity(Vector3::Zero());
  pw2.Step();
  body2->AddTorque(Vector3{0, 5, 0}, ForceMode::Impulse);
  pw2.Step();
  EXPECT_NEAR(body2->AngularVelocity().Magnitude(), 0.0f, 1e-6f);
}

TEST(RigidbodyTest, DragDecaysVelocityPerStep) {
  PhysicsWorld pw(NoGravity());
  auto* body = pw.Ball("Ball", Vector3{0, 0, 0}).GetComponent<Rigidbody>();
  body->drag = 2.0f;
  body->SetVelocity(Vector3{10, 0, 0});
  pw.Step(10);
  EXPECT_NEAR(body->Velocity().x, 10.0f * std::pow(1.0f / (1.0f + 2.0f * kDt), 10.0f), 1e-3f);
}

TEST(RigidbodyTest, ExplosionPushesAwayWithFalloffAndLift) {
  struct Case {
    Vector3 at;
    float radius;
    float upwards;
    float expectedSpeed;  // |v| after an impulse of 10 on 1 kg
    bool lifts;
  };
  // The explosion is at the origin; the ball's centre of mass is at `at`.
  const Case cases[] = {
      {{2, 0, 0}, 4.0f, 0.0f, 10.0f * (1 - 2.0f / 4.0f), false},  // linear falloff
      {{3, 0, 0}, 4.0f, 0.0f, 10.0f * (1 - 3.0f / 4.0f), false},
      {{5, 0, 0}, 4.0f, 0.0f, 0.0f, false},                       // outside the radius
      {{2, 0, 0}, 0.0f, 0.0f, 10.0f, false},                      // radius 0: no falloff
      {{2, 0, 0}, 4.0f, 1.0f, 10.0f * (1 - 2.0f / 4.0f), true},   // lowered centre lifts
  };
  for (const Case& c : cases) {
    PhysicsWorld pw(NoGravity());
    auto* body = pw.Ball("Ball", c.at).GetComponent<Rigidbody>();
    body->AddExplosionForce(10.0f, Vector3::Zero(), c.radius, c.upwards, ForceMode::Impulse);
    Vector3 v = body->Velocity();
    EXPECT_NEAR(v.Magnitude(), c.expectedSpeed, 1e-4f) << c.at.x << " r " << c.radius;
    if (c.expectedSpeed > 0) {
      EXPECT_GT(v.x, 0.0f);
    }
    if (c.lifts)
      EXPECT_NEAR(v.y / v.x, c.upwards / c.at.x, 1e-4f);
    else
      EXPECT_NEAR(v.y, 0.0f, 1e-5f);
  }
}

TEST(RigidbodyTest, KinematicBodyFollowsItsObjectAndPushesDynamicOnes) {
  PhysicsWorld pw;
  pw.Ground();
  SceneObject& crate = pw.DynamicBox("Crate", Vector3{0, 0.5f, 0}, Vector3{1, 1, 1});
  SceneObject& pusher = pw.DynamicBox("Pusher", Vector3{-3, 0.5f, 0}, Vector3{1, 1, 1}, 1.0f);
  auto* kin = pusher.GetComponent<Rigidbody>();
  kin->SetKinematic(true);
  pw.Step(20);
  EXPECT_NEAR(crate.GetTransform().Position().x, 0.0f, 1e-3f);
  // Drive the kinematic box through where the crate stands.
  for (int i = 0; i < 100; ++i) {
    kin->MovePosition(pusher.GetTransform().Position() + Vector3{0.04f, 0, 0});
    pw.Step();
  }
  EXPECT_NEAR(pusher.GetTransform().Position().x, 1.0f, 1e-4f);  // exactly where it was moved
  EXPECT_NEAR(pusher.GetTransform().Position().y, 0.5f, 1e-6f);  // gravity does not act on it
  EXPECT_GT(crate.GetTransform().Position().x, 1.5f);            // shoved ahead of it
  EXPECT_NEAR(kin->Velocity().x, 0.04f / kDt, 1e-2f);            // its motion as a velocity
}

TEST(RigidbodyTest, MovingTheObjectTeleportsADynamicBody) {
  PhysicsWorld pw(NoGravity());
  SceneObject& ball = pw.Ball("Ball", Vector3{0, 0, 0});
  auto* body = ball.GetComponent<Rigidbody>();
  body->SetVelocity(Vector3{1, 0, 0});
  pw.Step();
  ball.GetTransform().SetPosition(Vector3{50, 0, 0});
  pw.Step();
  EXPECT_NEAR(ball.GetTransform().Position().x, 50.0f + kDt, 1e-4f);
  EXPECT_NEAR(body->Velocity().x, 1.0f, 1e-5f);  // the velocity is kept
  RaycastHit hit;
  EXPECT_TRUE(pw.physics->Raycast(Vector3{50, 10, 0}, Vector3::Down(), hit));
  EXPECT_EQ(hit.object, &ball);
}

TEST(RigidbodyTest, RestingBodySleepsAndWakesOnDemand) {
  PhysicsWorld pw;
  pw.Ground();
  auto* body = pw.DynamicBox("Crate", Vector3{0, 0.5f, 0}, Vector3{1, 1, 1}).GetComponent<Rigidbody>();
  EXPECT_FALSE(body->IsSleeping());
  pw.Step(200);
  EXPECT_TRUE(body->IsSleeping());
  body->AddForce(Vector3{0, 500, 0});
  pw.Step();
  EXPECT_FALSE(body->IsSleeping());
  EXPECT_GT(body->Velocity().y, 0.0f);
  body->Sleep();
  EXPECT_TRUE(body->IsSleeping());
  body->WakeUp();
  EXPECT_FALSE(body->IsSleeping());
}

TEST(RigidbodyTest, MovingAStaticColliderWakesWhatSleepsOnIt) {
  PhysicsWorld pw;
  SceneObject& shelf = pw.StaticBox("Shelf", Vector3{0, -0.5f, 0}, Vector3{4, 1, 4});
  SceneObject& crate = pw.DynamicBox("Crate", Vector3{0, 0.5f, 0}, Vector3{1, 1, 1});
  pw.Step(200);
  ASSERT_TRUE(crate.GetComponent<Rigidbody>()->IsSleeping());
  shelf.GetTransform().SetPosition(Vector3{0, -5, 0});
  pw.Step(60);
  EXPECT_LT(crate.GetTransform().Position().y, -3.0f);  // it fell with the shelf gone from under it
}

TEST(RigidbodyTest, CentreOfMassFollowsCollidersOrTheField) {
  PhysicsWorld pw(NoGravity());
  SceneObject& o = pw.Object("Body", Vector3{1, 2, 3});
  o.AddComponent<BoxCollider>().SetCenter(Vector3{0, 1, 0});
  auto& body = o.AddComponent<Rigidbody>();
  EXPECT_EQ(body.WorldCenterOfMass(), (Vector3{1, 3, 3}));
  EXPECT_EQ(body.CenterOfMass(), (Vector3{0, 1, 0}));
  // Two equal boxes: the centre lies halfway.
  SceneObject& child = pw.Object("Child", Vector3{1, 2, 5}, &o);
  child.AddComponent<BoxCollider>();
  EXPECT_EQ(body.CenterOfMass(), (Vector3{0, 0.5f, 1}));
  body.SetCenterOfMass(Vector3{0, -1, 0});
  EXPECT_EQ(body.WorldCenterOfMass(), (Vector3{1, 1, 3}));
  // The object keeps its pose when the centre moves; only the pivot changes.
  body.AddTorque(Vector3{0, 0, 1}, ForceMode::VelocityChange);
  pw.Step();
  EXPECT_NEAR((body.WorldCenterOfMass() - Vector3{1, 1, 3}).Magnitude(), 0.0f, 1e-5f);
}

TEST(RigidbodyTest, CollidersOfChildrenJoinTheBodyAndReportIt) {
  PhysicsWorld pw(NoGravity());
  SceneObject& car = pw.Object("Car", Vector3{0, 0, 0});
  auto& body = car.AddComponent<Rigidbody>();
  SceneObject& left = pw.Object("Left", Vector3{-2, 0, 0}, &car);
  left.AddComponent<SphereCollider>();
  SceneObject& right = pw.Object("Right", Vector3{2, 0, 0}, &car);
  right.AddComponent<BoxCollider>();
  for (auto [x, expected] : {std::pair{-2.0f, &left}, std::pair{2.0f, &right}}) {
    RaycastHit hit;
    ASSERT_TRUE(pw.physics->Raycast(Vector3{x, 10, 0}, Vector3::Down(), hit));
    EXPECT_EQ(hit.object, expected);
    EXPECT_EQ(hit.rigidbody, &body);
    EXPECT_EQ(hit.root, &car);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);
  }
  // The whole body moves: both children come along.
  body.SetVelocity(Vector3{0, 1, 0});
  pw.Step(50);
  EXPECT_NEAR(left.GetTransform().Position().y, 1.0f, 1e-3f);
  EXPECT_NEAR(right.GetTransform().Position().y, 1.0f, 1e-3f);
  // Destroying the body leaves the colliders as static ones where they are.
  pw.world.Destroy(body);
  RaycastHit hit;
  ASSERT_TRUE(pw.physics->Raycast(Vector3{2, 10, 0}, Vector3::Down(), hit));
  EXPECT_EQ(hit.object, &right);
  EXPECT_EQ(hit.rigidbody, nullptr);
}

TEST(RigidbodyTest, BadValuesAreRefusedAndTheSimulationStaysFinite) {
  PhysicsWorld pw;
  pw.Ground();
  SceneObject& ball = pw.Ball("Ball", Vector3{0, 2, 0});
  auto* body = ball.GetComponent<Rigidbody>();
  const float nan = std::nanf("");
  LogCapture log;
  body->SetMass(-1.0f);
  body->SetMass(0.0f);
  EXPECT_FLOAT_EQ(body->mass, 1.0f);
  body->AddForce(Vector3{nan, 0, 0});
  body->AddForce(Vector3{INFINITY, 0, 0}, ForceMode::Impulse);
  body->AddTorque(Vector3{0, nan, 0});
  body->AddForceAtPosition(Vector3{1, 0, 0}, Vector3{nan, 0, 0});
  body->SetVelocity(Vector3{0, nan, 0});
  body->AddExplosionForce(nan, Vector3::Zero(), 5.0f);
  body->mass = -3.0f;  // written straight into the field
  pw.Step();
  EXPECT_TRUE(log.Contains("must be positive", LogLevel::Error));
  EXPECT_TRUE(log.Contains("not finite", LogLevel::Error));
  // A non-finite pose from game code: the object is put back where its body is.
  ball.GetTransform().SetPosition(Vector3{nan, 1, 0});
  pw.Step(100);
  EXPECT_TRUE(ball.GetTransform().Position().IsFinite());
  EXPECT_TRUE(body->Velocity().IsFinite());
  EXPECT_NEAR(ball.GetTransform().Position().y, 0.5f, 0.05f);  // came to rest on the ground
  EXPECT_FLOAT_EQ(body->mass, 1.0f);
}

}  // namespace
