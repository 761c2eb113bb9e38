// The motor on flat ground: standing, walking, the speed ellipse, turning round, jumps of both
// heights, the fall speed limit, walking off a ledge, thrown characters, and the capsule shape per
// body state.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/PhysicsTypes.h"
#include "tests/game/motor/MotorTestWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

class MotorMovementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w.loaded) << w.error;
    w.Seconds(0.2f);  // everyone settles onto the ground
  }
  MotorWorld w;
};

TEST_F(MotorMovementTest, StandingStillStaysGroundedWithZeroVelocity) {
  CharacterMotor& m = w.Motor("Walker");
  MotorMessageListener& heard = w.Listen("Walker");
  const Vector3 start = w.Position("Walker");
  for (int i = 0; i < Steps(2.0f); ++i) {
    w.Step();
    ASSERT_TRUE(m.IsGrounded()) << "step " << i;
    ASSERT_LT(m.movement.velocity.Magnitude(), 1e-4f) << "step " << i;
  }
  EXPECT_LT(Vector3::Distance(w.Position("Walker"), start), 1e-4f);
  EXPECT_EQ(m.groundNormal, Vector3::Up());
  EXPECT_FALSE(m.ongroundtest) << "the contact flag lives for one update";
  EXPECT_TRUE(heard.heard.empty());
  EXPECT_EQ(m.movement.collisionFlags & CollisionBelow, CollisionBelow);
}

TEST_F(MotorMovementTest, WalksAtTheEllipticSpeedInEachDirection) {
  struct Case {
    const char* what;
    Vector3 input;  // character space; the walker faces +Z
    float expected;
  };
  const Case cases[] = {
      {"forward", {0, 0, 1}, 6.0f},
      {"backward", {0, 0, -1}, 3.0f},
      {"sideways", {1, 0, 0}, 4.0f},
      {"diagonal forward", Vector3{1, 0, 1}.Normalized(), 1.0f / std::sqrt(0.5f / 16 + 0.5f / 36)},
      {"half stick", {0, 0, 0.5f}, 3.0f},
  };
  for (const Case& c : cases) {
    MotorWorld fresh;
    ASSERT_TRUE(fresh.loaded) << fresh.error;
    CharacterMotor& m = fresh.Motor("Walker");
    m.maxForwardSpeed = 6;
    m.maxBackwardsSpeed = 3;
    m.maxSidewaysSpeed = 4;
    fresh.Seconds(0.2f);
    m.inputMoveDirection = c.input;
    fresh.Seconds(1.0f);
    const Vector3 v = m.movement.velocity;
    const Vector3 flat{v.x, 0.0f, v.z};
    EXPECT_NEAR(flat.Magnitude(), c.expected, 0.01f) << c.what;
    EXPECT_NEAR(Vector3::Angle(flat, c.input), 0.0f, 0.5f) << c.what;
    EXPECT_TRUE(m.IsGrounded()) << c.what;
  }
}

TEST(MotorSpeedTest, MaxSpeedInDirectionIsAnEllipseScaledOnceByTheBoost) {
  struct Case {
    const char* what;
    float forward, backward, sideways, boost;
    Vector3 direction;
    float expected;
  };
  const float diagonal = 1.0f / std::sqrt(0.5f / 16 + 0.5f / 36);  // forward 6, sideways 4, at 45 degrees
  const Case cases[] = {
      {"default forward", 5, 5, 5, 1, {0, 0, 1}, 5},
      {"default, any direction", 5, 5, 5, 1, {0.3f, 0, -0.7f}, 5},
      {"forward axis", 6, 3, 4, 1, {0, 0, 1}, 6},
      {"backward axis", 6, 3, 4, 1, {0, 0, -2}, 3},
      {"sideways axis", 6, 3, 4, 1, {-1, 0, 0}, 4},
      {"diagonal", 6, 3, 4, 1, {1, 0, 1}, diagonal},
      {"length does not matter", 6, 3, 4, 1, {0.01f, 0, 0.01f}, diagonal},
      {"vertical part ignored", 6, 3, 4, 1, {1, 5, 1}, diagonal},
      {"boost scales forward once", 6, 3, 4, 2, {0, 0, 1}, 12},
      {"boost scales sideways once", 6, 3, 4, 2, {1, 0, 0}, 8},
      {"boost scales backward once", 6, 3, 4, 1.5f, {0, 0, -1}, 4.5f},
      {"boost scales diagonal once", 6, 3, 4, 2, {1, 0, 1}, 2 * diagonal},
      {"no direction", 6, 3, 4, 1, {0, 0, 0}, 0},
      {"straight up is no direction", 6, 3, 4, 1, {0, 1, 0}, 0},
      {"no sideways speed: forward still goes", 6, 3, 0, 1, {0, 0, 1}, 6},
      {"no sideways speed: sideways stops", 6, 3, 0, 1, {1, 0, 0}, 0},
      {"no sideways speed: diagonal stops", 6, 3, 0, 1, {1, 0, 1}, 0},
      {"negative sideways speed", 6, 3, -2, 1, {1, 0, 1}, 0},
      {"no forward speed", 0, 3, 4, 1, {0, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    CharacterMotor m;
    m.maxForwardSpeed = c.forward;
    m.maxBackwardsSpeed = c.backward;
    m.maxSidewaysSpeed = c.sideways;
    m.boostMults = c.boost;
    const float s = m.MaxSpeedInDirection(c.direction);
    EXPECT_TRUE(std::isfinite(s)) << c.what;
    EXPECT_NEAR(s, c.expected, 1e-4f) << c.what;
  }
}

TEST_F(MotorMovementTest, TurningRoundHalvesTheGapBeforeTheAccelerationLimit) {
  CharacterMotor& m = w.Motor("Walker");
  m.inputMoveDirection = Vector3::Forward();
  w.Seconds(1.0f);
  ASSERT_NEAR(m.movement.velocity.z, 5.0f, 1e-3f);
  m.inputMoveDirection = Vector3::Back();
  w.Step();
  // 5 -> lerp halfway to -5 gives 0, then at most 30 * 0.02 = 0.6 more towards -5.
  EXPECT_NEAR(m.movement.velocity.z, -0.6f, 1e-3f);
  w.Step();
  // -0.6 already points along -5: from here only the acceleration limit applies.
  EXPECT_NEAR(m.movement.velocity.z, -1.2f, 1e-3f);
  w.Seconds(1.0f);
  EXPECT_NEAR(m.movement.velocity.z, -5.0f, 1e-3f);
}

TEST_F(MotorMovementTest, DirectionSmoothingNeverOvershootsTheDesiredVelocity) {
  // A desired speed within one step's acceleration: the half-way jump plus the rest of the gap
  // must land exactly on it, not beyond.
  CharacterMotor& m = w.Motor("Walker");
  m.maxForwardSpeed = 0.4f;
  m.inputMoveDirection = Vector3::Forward();
  w.Step();
  EXPECT_NEAR(m.movement.velocity.z, 0.4f, 1e-4f);
  // A right-angle turn at that speed ends on the new heading with no drift along the old one.
  m.maxSidewaysSpeed = 0.4f;
  m.inputMoveDirection = Vector3::Right();
  w.Step();
  EXPECT_NEAR(m.movement.velocity.x, 0.4f, 1e-4f);
  EXPECT_NEAR(m.movement.velocity.z, 0.0f, 1e-4f);
}

// Highest point above the start of a jump and the messages heard, for a button held this many
// physics steps.
struct JumpResult {
  float firstSpeed = 0;
  float apex = 0;
  bool landed = false;
};

JumpResult Jump(MotorWorld& w, int holdSteps) {
  CharacterMotor& m = w.Motor("Walker");
  const float start = w.Position("Walker").y;
  JumpResult r;
  m.inputJump = true;
  w.Step();
  r.firstSpeed = m.movement.velocity.y;
  for (int i = 1; i < Steps(3.0f) && !r.landed; ++i) {
    if (i >= holdSteps) m.inputJump = false;
    w.Step();
    r.apex = std::max(r.apex, w.Position("Walker").y - start);
    r.landed = m.IsGrounded();
  }
  m.inputJump = false;
  return r;
}

TEST_F(MotorMovementTest, JumpStartsAtTheComputedSpeedAndHoldingJumpsHigher) {
  CharacterMotor& m = w.Motor("Walker");
  MotorMessageListener& heard = w.Listen("Walker");
  const JumpResult tap = Jump(w, 1);
  EXPECT_NEAR(tap.firstSpeed, std::sqrt(2.0f * 1.6f * 10.0f), 1e-3f);
  EXPECT_EQ(m.jumping.jumpDir, Vector3::Up()) << "flat ground jumps straight up";
  EXPECT_TRUE(tap.landed);
  EXPECT_FALSE(m.IsJumping()) << "landing ends the jump";
  EXPECT_EQ(heard.heard, (std::vector<std::string>{"OnJump", "OnLand"}));
  // Air gravity is twice the ground value: a tap rises v^2 / (2 * 20) = 0.8 (plus one step).
  EXPECT_NEAR(tap.apex, 0.8f, 0.08f);

  w.Seconds(0.3f);
  const JumpResult held = Jump(w, Steps(3.0f));
  EXPECT_NEAR(held.firstSpeed, tap.firstSpeed, 1e-3f);
  // Held, gravity is halved for extraHeight / v0 seconds: 1.2 m in that time, then 0.2 m more.
  EXPECT_NEAR(held.apex, 1.4f, 0.08f);
  EXPECT_NEAR(held.apex - tap.apex, 0.6f, 0.05f);
  EXPECT_EQ(heard.Count("OnJump"), 2);
  EXPECT_EQ(heard.Count("OnLand"), 2);
  EXPECT_EQ(heard.Count("OnFall"), 0) << "a jump is not a fall";
}

TEST_F(MotorMovementTest, JumpNeedsControlAndAFreshPress) {
  CharacterMotor& m = w.Motor("Walker");
  m.SetControllable(false);
  m.inputJump = true;
  m.inputMoveDirection = Vector3::Forward();
  w.Seconds(0.5f);
  EXPECT_TRUE(m.IsGrounded());
  EXPECT_FALSE(m.IsJumping());
  EXPECT_EQ(m.inputMoveDirection, Vector3::Zero()) << "input is cleared without control";
  EXPECT_LT(m.movement.velocity.Magnitude(), 1e-4f);

  // Control back with the button still held: that counts as a press now, so it jumps once ...
  m.SetControllable(true);
  w.Step();
  EXPECT_TRUE(m.IsJumping());
  w.Seconds(1.5f);
  ASSERT_TRUE(m.IsGrounded());
  // ... and holding on does not jump again after landing.
  w.Seconds(0.5f);
  EXPECT_TRUE(m.IsGrounded());
  EXPECT_FALSE(m.IsJumping());

  m.jumping.enabled = false;
  m.inputJump = false;
  w.Step();
  m.inputJump = true;
  w.Seconds(0.3f);
  EXPECT_FALSE(m.IsJumping()) << "jumping disabled";
}

TEST_F(MotorMovementTest, FallingNeverExceedsTheFallSpeedLimit) {
  CharacterMotor& m = w.Motor("Walker");
  MotorMessageListener& heard = w.Listen("Walker");
  w.Object("Walker").GetTransform().SetPosition(Vector3{0, 60, 0});
  float fastest = 0;
  for (int i = 0; i < Steps(2.5f); ++i) {
    w.Step();
    fastest = std::min(fastest, m.movement.velocity.y);
    ASSERT_GE(m.movement.velocity.y, -20.0f - 1e-4f) << "step " << i;
  }
  EXPECT_NEAR(fastest, -20.0f, 1e-4f) << "the limit is reached";
  EXPECT_FALSE(m.IsGrounded());
  EXPECT_EQ(heard.Count("OnFall"), 1);
  w.Seconds(2.5f);
  EXPECT_TRUE(m.IsGrounded());
  EXPECT_EQ(heard.Count("OnLand"), 1);
  EXPECT_NEAR(w.Position("Walker").y, 0.0f, 0.03f);
}

TEST_F(MotorMovementTest, ClimbsTheStairsAndFallsOffTheLanding) {
  CharacterMotor& m = w.Motor("StairWalker");
  MotorMessageListener& heard = w.Listen("StairWalker");
  m.inputMoveDirection = Vector3::Forward();
  float highest = 0;
  bool fell = false;
  for (int i = 0; i < Steps(5.0f); ++i) {
    w.Step();
    highest = std::max(highest, w.Position("StairWalker").y);
    // On the way up the walker stays on the steps: no fall until it walks off the far edge.
    if (!fell && w.Position("StairWalker").z < 13.5f) {
      ASSERT_EQ(heard.Count("OnFall"), 0) << "step " << i;
    }
    fell = heard.Count("OnFall") > 0;
  }
  EXPECT_NEAR(highest, 2.0f, 0.05f) << "up onto the landing";
  EXPECT_EQ(heard.Count("OnFall"), 1);
  EXPECT_EQ(heard.Count("OnLand"), 1);
  EXPECT_TRUE(m.IsGrounded());
  EXPECT_NEAR(w.Position("StairWalker").y, 0.0f, 0.03f) << "down on the ground behind the stairs";
  EXPECT_GT(w.Position("StairWalker").z, 14.0f);
}

TEST_F(MotorMovementTest, ThrownCharacterFliesAndLands) {
  CharacterMotor& m = w.Motor("Walker");
  MotorMessageListener& heard = w.Listen("Walker");
  m.SetVelocitys(Vector3{3, 6, 0});
  EXPECT_FALSE(m.IsGrounded());
  EXPECT_EQ(heard.heard, std::vector<std::string>{"OnExternalVelocity"});
  const Vector3 start = w.Position("Walker");
  float apex = 0;
  for (int i = 0; i < Steps(2.0f); ++i) {
    w.Step();
    apex = std::max(apex, w.Position("Walker").y - start.y);
  }
  // Up at 6 against the air gravity of 20: about 6^2 / 40 = 0.9. Air control with no input takes
  // the sideways part away within a few steps, so it drifts a little that way.
  EXPECT_NEAR(apex, 0.9f, 0.1f);
  EXPECT_GT(w.Position("Walker").x - start.x, 0.01f);
  EXPECT_TRUE(m.IsGrounded());
  EXPECT_EQ(heard.Count("OnLand"), 1);
  EXPECT_EQ(heard.Count("OnFall"), 0) << "it was already airborne";
}

TEST_F(MotorMovementTest, CapsuleFollowsTheBodyStateAndKeepsItsShapePastTheTable) {
  CharacterMotor& m = w.Motor("Walker");
  CharacterController& cc = w.Controller("Walker");
  m.MotorPreset.resize(2);  // standing and crouching only
  struct Case {
    int index;
    float height;
    float centerY;
  };
  const Case cases[] = {{1, 1.2f, 0.6f}, {2, 1.2f, 0.6f}, {-1, 1.2f, 0.6f}, {0, 1.8f, 0.9f}, {5, 1.8f, 0.9f}};
  for (const Case& c : cases) {
    m.MovementIndex = c.index;
    w.Step();
    EXPECT_FLOAT_EQ(cc.height, c.height) << "index " << c.index;
    EXPECT_FLOAT_EQ(cc.center.y, c.centerY) << "index " << c.index;
    EXPECT_FLOAT_EQ(cc.radius, 0.3f) << "index " << c.index;
    EXPECT_TRUE(m.IsGrounded()) << "index " << c.index;
  }
  // A disabled capsule (seated in a vehicle) is left alone, and the motor does not move it.
  const Vector3 at = w.Position("Walker");
  cc.SetEnabled(false);
  m.MovementIndex = 1;
  m.inputMoveDirection = Vector3::Forward();
  w.Seconds(0.2f);
  EXPECT_FLOAT_EQ(cc.height, 1.8f);
  EXPECT_EQ(w.Position("Walker"), at);
}

TEST_F(MotorMovementTest, FrameModeMovesOncePerFrame) {
  CharacterMotor& m = w.Motor("Walker");
  m.useFixedUpdate = false;
  w.world->SetFixedFrameTime(0.05f);  // frames longer than the physics step
  m.inputMoveDirection = Vector3::Forward();
  w.Step(40);
  const float z0 = w.Position("Walker").z;
  w.Step(20);
  EXPECT_NEAR(w.Position("Walker").z - z0, 5.0f * 20 * 0.05f, 0.01f);
  EXPECT_NEAR(m.movement.velocity.z, 5.0f, 1e-3f);
}

}  // namespace
