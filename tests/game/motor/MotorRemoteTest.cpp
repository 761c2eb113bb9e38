// A copy that does not simulate its character (a remote player's): only the ground flag, from a
// short ray against the ground layer that ignores the character's own hierarchy.
#include <gtest/gtest.h>

#include "platform/physics/BoxCollider.h"
#include "tests/game/motor/MotorTestWorld.h"

using namespace vk;
using namespace vk::test;

namespace {

TEST(MotorRemoteTest, GroundFlagComesFromTheRayOnTheGroundLayer) {
  struct Case {
    const char* what;
    float height;      // of the character's feet above the ground
    int groundLayer;
    bool ownHitBox;    // a layer-8 box of its own at its feet
    int layerMask;
    bool grounded;
  };
  const Case cases[] = {
      {"standing on layer-8 ground", 0.02f, 8, false, 8, true},
      {"a step's height above it", 0.25f, 8, false, 8, true},
      {"higher than the ray reaches", 0.5f, 8, false, 8, false},
      {"ground on another layer", 0.02f, 0, false, 8, false},
      {"ray on another layer", 0.02f, 8, false, 3, false},
      {"layer number out of range", 0.02f, 8, false, 40, false},
      {"in the air over its own hit box", 0.5f, 8, true, 8, false},
      {"on the ground behind its own hit box", 0.02f, 8, true, 8, true},
  };
  for (const Case& c : cases) {
    MotorWorld w;
    ASSERT_TRUE(w.loaded) << w.error;
    SceneObject& walker = w.Object("Walker");
    CharacterMotor& m = w.Motor("Walker");
    w.Seconds(0.1f);
    m.isEnabled = false;
    m.layerMask = c.layerMask;
    w.Object("Ground").SetLayer(c.groundLayer);
    walker.GetTransform().SetPosition(Vector3{0, c.height, 0});
    if (c.ownHitBox) {
      SceneObject& box = w.world->CreateObject("Shin", &walker);
      box.SetLayer(8);
      box.GetTransform().SetLocalPosition(Vector3{0, 0.1f, 0});  // inside the capsule, on the ray
      box.AddComponent<BoxCollider>().SetSize(Vector3{0.3f, 0.2f, 0.3f});
    }
    m.grounded = !c.grounded;
    w.Step(2);
    EXPECT_EQ(m.IsGrounded(), c.grounded) << c.what;
    w.Seconds(0.5f);
    EXPECT_EQ(m.IsGrounded(), c.grounded) << c.what;
    EXPECT_NEAR(walker.GetTransform().Position().y, c.height, 1e-5f) << c.what << ": a remote copy is not moved";
  }
}

TEST(MotorRemoteTest, SimulationResumesWhenEnabledAgain) {
  MotorWorld w;
  ASSERT_TRUE(w.loaded) << w.error;
  CharacterMotor& m = w.Motor("Walker");
  m.isEnabled = false;
  w.Object("Walker").GetTransform().SetPosition(Vector3{0, 3, 0});
  w.Seconds(0.5f);
  EXPECT_NEAR(w.Position("Walker").y, 3.0f, 1e-5f);
  EXPECT_FALSE(m.IsGrounded());
  m.isEnabled = true;
  w.Seconds(1.5f);
  EXPECT_TRUE(m.IsGrounded());
  EXPECT_NEAR(w.Position("Walker").y, 0.0f, 0.03f);
}

}  // namespace
