// Wheels: a four-wheeled car on flat ground rests on its springs, accelerates over a measured
// distance, brakes to a stop, steers, and reports its ground contact.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/Scalar.h"
#include "platform/physics/WheelCollider.h"
#include "tests/physics/PhysicsTestWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

constexpr float kMass = 1200.0f;
constexpr float kRadius = 0.35f;

struct Car {
  SceneObject* root = nullptr;
  Rigidbody* body = nullptr;
  WheelCollider* wheels[4] = {};  // front left, front right, rear left, rear right

  float Speed() const { return body->Velocity().Magnitude(); }
  Vector3 Position() const { return root->GetTransform().Position(); }
  void Drive(float rearTorque, float brake = 0.0f, float steer = 0.0f) {
    for (int i = 0; i < 4; ++i) {
      wheels[i]->motorTorque = i >= 2 ? rearTorque : 0.0f;
      wheels[i]->brakeTorque = brake;
      wheels[i]->steerAngle = i < 2 ? steer : 0.0f;
    }
  }
};

Car BuildCar(PhysicsWorld& pw, const Vector3& at) {
  Car car;
  car.root = &pw.Object("Car", at);
  car.body = &car.root->AddComponent<Rigidbody>();
  car.body->mass = kMass;
  car.body->SetCenterOfMass(Vector3{0, -0.2f, 0});
  pw.Object("Chassis", at, car.root).AddComponent<BoxCollider>().SetSize(Vector3{1.8f, 0.5f, 4.0f});
  const Vector3 mounts[4] = {{-0.8f, -0.1f, 1.4f}, {0.8f, -0.1f, 1.4f}, {-0.8f, -0.1f, -1.4f}, {0.8f, -0.1f, -1.4f}};
  for (int i = 0; i < 4; ++i) {
    auto& w = pw.Object("Wheel" + std::to_string(i), at + mounts[i], car.root).AddComponent<WheelCollider>();
    w.radius = kRadius;
    w.suspensionDistance = 0.3f;
    w.spring = 35000.0f;
    w.damper = 4500.0f;
    w.targetPosition = 0.5f;
    car.wheels[i] = &w;
  }
  return car;
}

TEST(WheelColliderTest, CarRestsOnItsSprings) {
  PhysicsWorld pw;
  SceneObject& ground = pw.Ground(0, 400);
  Car car = BuildCar(pw, Vector3{0, 1.0f, 0});
  pw.Step(150);
  // Each spring carries a quarter of the weight above its rest point (half the travel).
  const float compression = 0.15f + kMass * 9.81f / 4 / 35000.0f;
  for (WheelCollider* w : car.wheels) {
    EXPECT_TRUE(w->IsGrounded());
    EXPECT_NEAR(w->Compression(), compression, 0.01f);
    WheelHit hit;
    ASSERT_TRUE(w->GetGroundHit(hit));
    EXPECT_EQ(hit.collider, ground.GetComponent<Collider>());
    EXPECT_EQ(hit.normal, Vector3::Up());
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.force, kMass * 9.81f / 4, 60.0f);
    EXPECT_NEAR(std::fabs(w->Rpm()), 0.0f, 1.0f);
  }
  // Mount height = ray reach - compression; the car's origin is 0.1 above the mounts.
  EXPECT_NEAR(car.Position().y, 0.65f - compression + 0.1f, 0.01f);
  EXPECT_NEAR(car.Position().x, 0.0f, 0.01f);
  EXPECT_NEAR(car.Position().z, 0.0f, 0.01f);
  EXPECT_LT(car.Speed(), 0.01f);
  // The wheel is drawn on the ground.
  Vector3 p;
  Quaternion q;
  car.wheels[0]->GetWorldPose(p, q);
  EXPECT_NEAR(p.y - kRadius, 0.0f, 1e-3f);
}

float DistanceAfterDriving(float seconds, float torque, float* rpmRatio = nullptr) {
  PhysicsWorld pw;
  pw.Ground(0, 400);
  Car car = BuildCar(pw, Vector3{0, 0.6f, 0});
  pw.Step(50);
  const Vector3 start = car.Position();
  car.Drive(torque);
  pw.Step(static_cast<int>(std::lround(seconds / kDt)));
  if (rpmRatio) {
    // A rolling front wheel turns at v / (2 pi r) revolutions per second.
    float expected = car.body->Velocity().z / (2 * math::kPi * kRadius) * 60.0f;
    *rpmRatio = car.wheels[0]->Rpm() / expected;
  }
  return (car.Position() - start).Magnitude();
}

TEST(WheelColliderTest, CarCoversAMeasuredDistanceInAFixedTime) {
  // Two driven wheels of 600 N·m at r = 0.35 push with 3429 N; rolling resistance takes 1.5 % of
  // the weight: a = (3429 - 177) / 1200 = 2.71 m/s^2, so 4 s cover about 21.7 m.
  float rpmRatio = 0.0f;
  const float distance = DistanceAfterDriving(4.0f, 600.0f, &rpmRatio);
  EXPECT_NEAR(distance, 0.5f * 2.71f * 16.0f, 1.5f);
  EXPECT_NEAR(rpmRatio, 1.0f, 0.03f);
  // The same drive gives the same distance on every run.
  EXPECT_EQ(DistanceAfterDriving(4.0f, 600.0f), distance);
  // Twice the torque goes further (grip still holds).
  EXPECT_GT(DistanceAfterDriving(4.0f, 1200.0f), distance * 1.7f);
}

TEST(WheelColliderTest, CarBrakesToAStopAndStays) {
  PhysicsWorld pw;
  pw.Ground(0, 400);
  Car car = BuildCar(pw, Vector3{0, 0.6f, 0});
  pw.Step(50);
  car.Drive(1000.0f);
  pw.Step(150);
  const float speed = car.Speed();
  ASSERT_GT(speed, 10.0f);
  const Vector3 braking = car.Position();
  car.Drive(0.0f, 4000.0f);  // far more than the tyres can hold: they lock
  pw.Step(5);
  WheelHit hit;
  ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
  EXPECT_LT(hit.forwardSlip, -0.5f);  // locked and sliding
  pw.Step(200);
  EXPECT_LT(car.Speed(), 0.05f);
  // Sliding on locked wheels decelerates at about g (friction coefficient 1): v^2 / 2g.
  const float stopping = (car.Position() - braking).Magnitude();
  EXPECT_NEAR(stopping, speed * speed / (2 * 9.81f), 2.0f);
  const Vector3 stopped = car.Position();
  pw.Step(100);
  EXPECT_LT((car.Position() - stopped).Magnitude(), 0.01f);
  for (WheelCollider* w : car.wheels) EXPECT_NEAR(w->Rpm(), 0.0f, 1.0f);
}

TEST(WheelColliderTest, CarSteersToTheRightWithAPositiveAngle) {
  PhysicsWorld pw;
  pw.Ground(0, 400);
  Car car = BuildCar(pw, Vector3{0, 0.6f, 0});
  pw.Step(50);
  car.Drive(400.0f, 0.0f, 20.0f);
  pw.Step(200);
  Vector3 forward = car.root->GetTransform().Forward();
  EXPECT_GT(forward.x, 0.5f);  // turned well to the right of +Z
  EXPECT_GT(car.Position().x, 3.0f);
  // Cornering grip keeps the sideways slip small while it turns.
  WheelHit hit;
  ASSERT_TRUE(car.wheels[2]->GetGroundHit(hit));
  EXPECT_LT(std::fabs(hit.sidewaysSlip), 0.2f);
  EXPECT_GT(Vector3::Dot(hit.forwardDir, forward), 0.99f);
}

TEST(WheelColliderTest, WheelsInTheAirAndBadFields) {
  PhysicsWorld pw;
  pw.Ground(0, 400);
  Car car = BuildCar(pw, Vector3{0, 20, 0});
  car.Drive(300.0f);
  pw.Step(5);
  for (WheelCollider* w : car.wheels) {
    EXPECT_FALSE(w->IsGrounded());
    WheelHit hit;
    EXPECT_FALSE(w->GetGroundHit(hit));
  }
  EXPECT_GT(car.wheels[2]->Rpm(), 10.0f);  // driven wheels spin up freely
  EXPECT_NEAR(car.wheels[0]->Rpm(), 0.0f, 1e-3f);
  LogCapture log;
  car.wheels[1]->radius = -1.0f;
  car.wheels[3]->spring = std::nanf("");
  pw.Step(200);
  EXPECT_EQ(log.Count("WheelCollider on"), 2u);  // each reported once
  EXPECT_TRUE(car.Position().IsFinite());
  EXPECT_FALSE(car.wheels[1]->IsGrounded());
  EXPECT_TRUE(car.wheels[0]->IsGrounded());
}

}  // namespace
