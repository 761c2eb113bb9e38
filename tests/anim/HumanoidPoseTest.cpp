// The procedural humanoid pose on the rig the characters ship with (content/templates/characters/
// player_rig.json, controller content/animation/characters/humanoid.json): still at rest when idle,
// legs in opposite phase whose swing grows from walking to running, a crouch that lowers the body
// over planted feet, a fall to the ground on death, an aim pitch that bends the upper body, and the
// IK pass whose bone rotation wins over the pose.
#include <algorithm>
#include <cmath>

#include "platform/render/RegisterRenderTypes.h"
#include "tests/anim/AnimTestSupport.h"

namespace vk::test {
namespace {

class HumanoidFixture : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    RegisterRenderTypes();
    std::string error;
    ASSERT_TRUE(world.Content().SetRoot(SourceDir() + "/content", &error)) << error;
    // Where the character templates place it: the rig's root at the body's centre.
    ASSERT_NE(world.Instantiate("characters/player_rig", Vector3{0, 0.9f, 0}, Quaternion::Identity(), object), nullptr);
    animator->controller = "characters/humanoid";
    ASSERT_NE(animator->Controller(), nullptr);
    restThigh = animator->GetBoneTransform(HumanBone::LeftUpperLeg)->LocalRotation();
    restFootY = World(HumanBone::LeftFoot).y;
    restHipsY = World(HumanBone::Hips).y;
  }
  float restHipsY = 0;
  Quaternion restThigh;
  float restFootY = 0;
  Vector3 World(HumanBone b) { return animator->GetBoneTransform(b)->Position(); }
  // Degrees between a bone's local rotation now and at rest.
  float FromRest(HumanBone b, const Quaternion& rest) {
    return Quaternion::Angle(animator->GetBoneTransform(b)->LocalRotation(), rest);
  }
  // Runs `seconds` in frames of 1/60 s, calling `each` after every frame.
  void Run(double seconds, const std::function<void()>& each = {}) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) {
      Step(1.0 / 60);
      if (each) each();
    }
  }
  float MaxThighSwing(float speed) {
    animator->SetFloat("MoveSpeed", speed);
    Run(0.5);  // let the speed settle
    float most = 0;
    Run(2.0, [&] { most = std::max(most, FromRest(HumanBone::LeftUpperLeg, restThigh)); });
    return most;
  }
};

TEST_F(HumanoidFixture, StandingStillKeepsTheRestPose) {
  Quaternion thigh = animator->GetBoneTransform(HumanBone::LeftUpperLeg)->LocalRotation();
  Quaternion arm = animator->GetBoneTransform(HumanBone::RightUpperArm)->LocalRotation();
  Vector3 hips = World(HumanBone::Hips);
  Run(1.0);
  EXPECT_LT(FromRest(HumanBone::LeftUpperLeg, thigh), 0.01f);
  EXPECT_LT(FromRest(HumanBone::RightUpperArm, arm), 0.01f);
  EXPECT_LT((World(HumanBone::Hips) - hips).Magnitude(), 1e-4f);
}

TEST_F(HumanoidFixture, WalkingSwingsTheLegsInOppositePhaseAndRunningSwingsThemFurther) {
  animator->SetFloat("MoveSpeed", 1.5f);
  Run(0.5);
  float leftAhead = 0, rightAhead = 0;
  Run(2.0, [&] {
    float d = World(HumanBone::LeftFoot).z - World(HumanBone::RightFoot).z;
    leftAhead = std::max(leftAhead, d);
    rightAhead = std::max(rightAhead, -d);
  });
  EXPECT_GT(leftAhead, 0.3f) << "the left foot steps ahead";
  EXPECT_GT(rightAhead, 0.3f) << "then the right one";
  float walk = MaxThighSwing(1.5f);
  float run = MaxThighSwing(5.0f);
  EXPECT_GT(walk, 20);
  EXPECT_LT(walk, 40);
  EXPECT_GT(run, walk + 10);
  // The body rides on the lower foot: it stays at its rest height while the other one lifts.
  animator->SetFloat("MoveSpeed", 1.5f);
  float highest = 0;
  Run(1.0, [&] {
    float l = World(HumanBone::LeftFoot).y, r = World(HumanBone::RightFoot).y;
    EXPECT_NEAR(std::min(l, r), restFootY, 0.01f);
    highest = std::max(highest, std::max(l, r) - restFootY);
  });
  EXPECT_GT(highest, 0.05f) << "the swinging foot clears the ground";
}

TEST_F(HumanoidFixture, CrouchingLowersTheBodyOverPlantedFeet) {
  float hips = World(HumanBone::Hips).y, head = World(HumanBone::Head).y;
  Run(0.1);
  animator->SetFloat("Crouch", 1);
  Step(1.0 / 60);
  EXPECT_GT(World(HumanBone::Hips).y, hips - 0.05f) << "the crouch is eased in, not snapped";
  Run(0.5);
  EXPECT_LT(World(HumanBone::Hips).y, hips - 0.35f);
  EXPECT_LT(World(HumanBone::Head).y, head - 0.3f);
  EXPECT_NEAR(World(HumanBone::LeftFoot).y, restFootY, 0.01f) << "the feet stay on the ground";
  EXPECT_LT(std::fabs(World(HumanBone::LeftFoot).z), 0.3f) << "the feet stay under the body";
  animator->SetFloat("Crouch", 0);
  Run(0.5);
  EXPECT_NEAR(World(HumanBone::Hips).y, hips, 1e-3);
}

TEST_F(HumanoidFixture, DeathLaysTheBodyOnTheGroundAndStopsTheGait) {
  animator->SetFloat("MoveSpeed", 4);
  Run(0.5);
  animator->SetFloat("Dead", 1);
  Run(1.0);
  EXPECT_LT(World(HumanBone::Head).y, 0.45f);
  EXPECT_LT(World(HumanBone::Hips).y, 0.3f);
  EXPECT_LT(World(HumanBone::Head).z, -0.5f) << "it falls on its back";
  Quaternion hipsToThigh = Quaternion::Inverse(animator->GetBoneTransform(HumanBone::Hips)->Rotation()) *
                           animator->GetBoneTransform(HumanBone::LeftUpperLeg)->Rotation();
  Run(0.5, [&] {
    Quaternion now = Quaternion::Inverse(animator->GetBoneTransform(HumanBone::Hips)->Rotation()) *
                     animator->GetBoneTransform(HumanBone::LeftUpperLeg)->Rotation();
    EXPECT_LT(Quaternion::Angle(now, hipsToThigh), 0.5f) << "dead legs do not walk";
  });
}

TEST_F(HumanoidFixture, AimPitchBendsTheUpperBodyForwardAndBack) {
  Run(0.1);
  Vector3 level = World(HumanBone::Head);
  animator->SetFloat("AimPitch", 40);  // looking down
  Run(0.1);
  Vector3 down = World(HumanBone::Head);
  animator->SetFloat("AimPitch", -40);
  Run(0.1);
  Vector3 up = World(HumanBone::Head);
  EXPECT_GT(down.z, level.z + 0.1f);
  EXPECT_LT(down.y, level.y);
  EXPECT_LT(up.z, level.z - 0.1f);
  EXPECT_NEAR(World(HumanBone::Hips).y, restHipsY, 1e-4) << "only the upper body moves";
}

TEST_F(HumanoidFixture, TheIKPassRunsPerLayerThatAsksAndItsBoneRotationWins) {
  // The character's pitch sync sets the upper chest to (0, 0, 90 - pitch): 90 is upright on this rig.
  float pitch = 0;
  log->onIK = [&](int layer) {
    EXPECT_EQ(layer, 0);
    animator->SetBoneLocalRotation(HumanBone::UpperChest, Quaternion::Euler(0, 0, 90 - pitch));
  };
  animator->SetFloat("AimPitch", -60);  // the pose alone would lean the chest far back
  Run(0.1);
  EXPECT_EQ(log->ikLayers, std::vector<int>(6, 0)) << "once a frame, for the one layer with an IK pass";
  Vector3 upright = World(HumanBone::Head);
  EXPECT_NEAR(upright.z, World(HumanBone::Hips).z, 0.05f) << "the IK rotation replaced the pose's";
  pitch = 30;
  Run(1.0 / 60);
  EXPECT_GT(World(HumanBone::Head).z, upright.z + 0.1f) << "a positive pitch bends forward";
  EXPECT_LT(Quaternion::Angle(animator->GetBoneTransform(HumanBone::UpperChest)->LocalRotation(), Quaternion::Euler(0, 0, 60)), 0.01f);
}

}  // namespace
}  // namespace vk::test
