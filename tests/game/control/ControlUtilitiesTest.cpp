// The small camera utilities, in a bare world with the input system's scripted source.
#include <gtest/gtest.h>

#include <cmath>

#include "control/CameraSwing.h"
#include "control/FPSFlyCamera.h"
#include "control/MouseLooking.h"
#include "control/Rotation.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/input/InputSystem.h"

namespace vk {
namespace {

// At a tenth of a second per frame, per-second rates give round numbers: 90 degrees per second
// over five frames is 45.
constexpr float kDt = 0.1f;

class Utilities : public ::testing::Test {
 protected:
  void SetUp() override {
    world.SetFixedFrameTime(kDt);
    input = &world.AddSystem<InputSystem>();
  }
  World world;
  InputSystem* input = nullptr;
};

// Heading in degrees from the forward vector: 0 along +Z, positive toward +X. atan2 wraps at 180,
// so expected angles have to stay within that range.
float Yaw(const Transform& t) {
  const Vector3 f = t.Forward();
  return std::atan2(f.x, f.z) * 57.29578f;
}

TEST_F(Utilities, FlyCameraTurnsWithTheMouseAndFliesAlongItsView) {
  FPSFlyCamera& fly = world.CreateObject("Fly").AddComponent<FPSFlyCamera>();
  world.Frame();
  input->Scripted().MoveMouse({60, 0});  // Mouse X = 6
  world.Frame();
  EXPECT_NEAR(Yaw(fly.GetTransform()), 6 * fly.sensitivity, 1e-3f);
  // Position and heading are taken after the turn and before the axis is set, so the difference
  // covers just the five flying frames.
  const Vector3 start = fly.GetTransform().Position();
  const Vector3 ahead = fly.GetTransform().Forward();
  input->Scripted().SetAxis("Vertical", 1);
  world.Frames(5);
  const Vector3 moved = fly.GetTransform().Position() - start;
  EXPECT_NEAR(moved.Magnitude(), fly.speed * kDt * 5, 1e-3f);
  // A dot product above 0.999 allows about 2.5 degrees between the path and the view.
  EXPECT_GT(Vector3::Dot(moved.Normalized(), ahead), 0.999f);
}

TEST_F(Utilities, MouseLookEasesByItsDelayAndClampsThePitch) {
  MouseLooking& look = world.CreateObject("Look").AddComponent<MouseLooking>();
  look.delayMouse = 4;
  world.Frame();
  input->Scripted().MoveMouse({80, 0});  // wanted yaw: 8 x 15 = 120
  world.Frame();
  EXPECT_NEAR(look.Yaw(), 120.0f / 4, 1e-3f) << "a quarter of the way in the first frame";
  world.Frame();
  // The second frame covers a quarter of the remaining 90 degrees, 22.5, which gives 52.5.
  EXPECT_NEAR(look.Yaw(), 30 + 90.0f / 4, 1e-3f);
  input->Scripted().MoveMouse({0, 1000});
  // Easing only approaches its target, so the clamp is checked after many frames and with a looser
  // tolerance.
  world.Frames(60);
  EXPECT_NEAR(look.Pitch(), look.maximumY, 1e-2f);
  // A stun throws the view up and fades at stunFade per second.
  look.Stun(10);
  world.Frame();
  EXPECT_NEAR(look.stun, 10 - look.stunFade * kDt, 1e-4f);
}

TEST_F(Utilities, RotationSpinsByItsAxisPerSecondAndSwingFollowsTheSine) {
  Rotation& spin = world.CreateObject("Spin").AddComponent<Rotation>();
  spin.Axis = {0, 90, 0};
  world.Frames(5);
  EXPECT_NEAR(Yaw(spin.GetTransform()), 90 * kDt * 5, 1e-2f);
  CameraSwing& swing = world.CreateObject("Swing").AddComponent<CameraSwing>();
  swing.Speed = {0, 10, 0};
  world.Frame();
  // The sine runs on world time, not on the swing's age, so the five frames spent on the spin
  // count too.
  const double t = world.Time().time;
  EXPECT_NEAR(Yaw(swing.GetTransform()), 10 * std::sin(t), 1e-2f);
}

}  // namespace
}  // namespace vk
