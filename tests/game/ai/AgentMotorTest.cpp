// A character with a motor and a navigation agent joined by AgentMotorBridge, on the nav_test
// scene: the motor moves the body up the stairs and down the ramp along the agent's path, the agent
// follows the body and never writes the transform, and a body off the mesh is steered back.
#include <gtest/gtest.h>

#include "ai/AgentMotorBridge.h"
#include "characters/CharacterMotor.h"
#include "core/RegisterAllTypes.h"
#include "platform/physics/CharacterController.h"
#include "tests/nav/NavTestWorld.h"

namespace vk::test {
namespace {

class AgentMotorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllTypes();
    ASSERT_TRUE(w.Load(content.Root())) << w.error;
  }
  // A character (the motor's standing capsule: 1.8 m, radius 0.3, object at the feet) at `feet`.
  void Spawn(const Vector3& feet) {
    SceneObject& o = w.world->CreateObject("Bot");
    o.GetTransform().SetPosition(feet + Vector3{0, 0.05f, 0});  // just above, as characters are placed
    o.AddComponent<CharacterController>();
    motor = &o.AddComponent<CharacterMotor>();
    agent = &o.AddComponent<NavMeshAgent>();
    agent->speed = 3.0f;
    bridge = &o.AddComponent<AgentMotorBridge>();
    body = &o;
    w.Frames(2);  // settle on the ground
  }
  Vector3 Feet() const { return body->GetTransform().Position(); }

  // Walks to the destination, checking every frame that the motor alone moves the body and that
  // the agent stays with it; returns the feet positions seen.
  std::vector<Vector3> WalkTo(const Vector3& goal, float seconds) {
    EXPECT_TRUE(agent->SetDestination(goal));
    std::vector<Vector3> seen;
    Vector3 last = Feet();
    for (int f = 0; f < static_cast<int>(seconds / kFrame); ++f) {
      w.Frames(1);
      Vector3 feet = Feet();
      EXPECT_LT(Flat(feet, last), agent->speed * kFrame * 1.35f) << "the body jumped at frame " << f;
      EXPECT_LT(Flat(feet, agent->NextPosition()), 0.3f) << "the agent lost the body at frame " << f;
      NavHit hit;
      EXPECT_TRUE(w.nav->Mesh()->SamplePosition(feet, 0.6f, hit)) << "the body left the mesh at frame " << f;
      EXPECT_FALSE(agent->updatePosition);
      seen.push_back(feet);
      last = feet;
      if (::testing::Test::HasFailure()) break;
    }
    return seen;
  }

  TempContent content;
  NavWorld w;
  SceneObject* body = nullptr;
  CharacterMotor* motor = nullptr;
  NavMeshAgent* agent = nullptr;
  AgentMotorBridge* bridge = nullptr;
};

TEST_F(AgentMotorTest, MotorCarriesTheBodyUpTheStairsAndDownTheRampAlongThePath) {
  Spawn({-12, 0, -9});
  EXPECT_NEAR(agent->baseOffset, 0.0f, 1e-6f) << "the object is at the capsule's foot";

  WalkTo({-12, 1.2f, -1.3f}, 6.0f);
  EXPECT_LT(Flat(Feet(), {-12, 0, -1.3f}), 0.6f) << "reached the landing";
  EXPECT_NEAR(Feet().y, 1.2f, 0.1f) << "on top of it, having climbed the steps";

  std::vector<Vector3> down = WalkTo({-12, 0, 7}, 6.0f);
  EXPECT_LT(Flat(Feet(), {-12, 0, 7}), 0.6f);
  EXPECT_NEAR(Feet().y, 0.0f, 0.1f);
  bool onTheRamp = false;
  for (const Vector3& p : down) {
    // Halfway down the 15° ramp (z 0.2 .. 4.68) the ground is about 0.6 m up.
    if (p.z > 2.0f && p.z < 2.9f) onTheRamp |= p.y > 0.35f && p.y < 0.85f;
    if (p.y > 0.3f) EXPECT_LT(std::abs(p.x + 12.0f), 0.6f) << "kept to the raised walkway at z " << p.z;
  }
  EXPECT_TRUE(onTheRamp) << "walked down the ramp, not off the side of the landing";
}

TEST_F(AgentMotorTest, BodyOffTheMeshIsSteeredBackAndAStoppedBridgeLeavesTheBodyAlone) {
  // Beside the wall, inside the strip the mesh keeps clear for the agent's radius.
  Spawn({0.55f, 0, 3});
  NavHit hit;
  ASSERT_FALSE(w.nav->Mesh()->SamplePosition(Feet(), 0.05f, hit)) << "starts off the mesh";
  w.Seconds(1.0f);
  EXPECT_LT(Flat(Feet(), agent->NextPosition()), 0.06f) << "pulled back onto the mesh";
  EXPECT_TRUE(w.nav->Mesh()->SamplePosition(Feet(), 0.2f, hit));

  // With the bridge off, the agent plans but nothing moves the body: the agent never does.
  bridge->SetEnabled(false);
  ASSERT_TRUE(agent->SetDestination({8, 0, 3}));
  w.Seconds(1.0f);
  Vector3 held = Feet();
  w.Seconds(1.0f);
  EXPECT_LT(Flat(Feet(), held), 0.01f);
  EXPECT_TRUE(agent->HasPath());
  EXPECT_GT(agent->DesiredVelocity().Magnitude(), 0.5f) << "it still says where it wants to go";

  bridge->SetEnabled(true);
  w.Seconds(4.0f);
  EXPECT_LT(Flat(Feet(), {8, 0, 3}), 0.6f);
}

TEST(AgentMotorInputTest, InputIsTheShareOfTheMotorsTopSpeed) {
  NavWorld w;
  RegisterAllTypes();
  SceneObject& o = w.world->CreateObject("Body");
  o.AddComponent<CharacterController>();
  CharacterMotor& m = o.AddComponent<CharacterMotor>();
  m.maxForwardSpeed = 6;
  m.maxSidewaysSpeed = 4;
  m.maxBackwardsSpeed = 2;
  struct Case {
    Vector3 velocity;
    Vector3 input;
  };
  const Case cases[] = {
      {{0, 0, 3}, {0, 0, 0.5f}},     // half of forward 6
      {{0, 0, -3}, {0, 0, -1}},      // more than backwards 2: full input
      {{2, 0, 0}, {0.5f, 0, 0}},     // half of sideways 4
      {{0, 5, 0}, {0, 0, 0}},        // vertical only: nothing to walk
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Vector3 in = AgentMotorBridge::MotorInputFor(m, c.velocity);
    EXPECT_NEAR(in.x, c.input.x, 1e-4f);
    EXPECT_NEAR(in.y, c.input.y, 1e-4f);
    EXPECT_NEAR(in.z, c.input.z, 1e-4f);
  }
  // Turned half round, "forward" in the world is the body's back.
  o.GetTransform().SetRotation(Quaternion::Euler(0, 180, 0));
  EXPECT_NEAR(AgentMotorBridge::MotorInputFor(m, {0, 0, 1}).z, 0.5f, 1e-4f);
}

}  // namespace
}  // namespace vk::test
