#include "platform/anim/HumanoidPose.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/Transform.h"

namespace vk {

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// How fast the smoothed inputs follow: speed eases in (per second), crouch and death move linearly.
constexpr float kSpeedResponse = 10.0f;
constexpr float kCrouchPerSecond = 4.0f;   // a quarter second to crouch or stand
constexpr float kDeathPerSecond = 2.5f;    // 0.4 s to hit the ground
constexpr float kMaxAimPitch = 80.0f;
// Crouch: thighs forward and shins back (the feet stay under the body); the hips follow the feet down.
constexpr float kCrouchThigh = 70.0f;
constexpr float kCrouchKnee = 120.0f;
constexpr float kCrouchLean = 20.0f;
// Dead: the body lies on its back with the hips this high above the ground.
constexpr float kDeadHipsHeight = 0.15f;

float MoveTowards(float from, float to, float maxStep) {
  if (std::fabs(to - from) <= maxStep) return to;
  return from + (to > from ? maxStep : -maxStep);
}

float Clean(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; }

// A rotation about a body axis, expressed in the bone's own frame.
void Pose(HumanoidRigBone& b, const Quaternion& bodyDelta) {
  if (!b.transform) return;
  Quaternion local = Quaternion::Inverse(b.restRootRotation) * bodyDelta * b.restRootRotation;
  b.transform->SetLocalRotation((b.restRotation * local).Normalized());
}

Quaternion Pitch(float degrees) { return Quaternion::AngleAxis(degrees, Vector3::Right()); }
Quaternion Roll(float degrees) { return Quaternion::AngleAxis(degrees, Vector3::Forward()); }

}  // namespace

void ApplyHumanoidPose(const HumanoidPoseSettings& settings, HumanoidPoseState& st, const HumanoidPoseInputs& raw,
                       HumanoidRig& rig, const Transform& root, float dt) {
  HumanoidPoseInputs in;
  in.speed = Clean(raw.speed, 0, 100);
  in.crouch = Clean(raw.crouch, 0, 1);
  in.dead = Clean(raw.dead, 0, 1);
  in.aimPitch = Clean(raw.aimPitch, -kMaxAimPitch, kMaxAimPitch);
  dt = std::isfinite(dt) ? std::max(0.0f, dt) : 0.0f;

  if (!st.primed) {
    // A body that appears crouching or moving is so at once; death is always seen as a fall.
    st.primed = true;
    st.speed = in.speed;
    st.crouch = in.crouch;
    st.dead = MoveTowards(0, in.dead, dt * kDeathPerSecond);
  } else {
    st.speed += (in.speed - st.speed) * std::min(1.0f, dt * kSpeedResponse);
    st.crouch = MoveTowards(st.crouch, in.crouch, dt * kCrouchPerSecond);
    st.dead = MoveTowards(st.dead, in.dead, dt * kDeathPerSecond);
  }
  // One full cycle (a step with each foot) per stride length travelled.
  st.phase = std::fmod(st.phase + dt * st.speed / settings.strideLength * 360.0f, 360.0f);

  const float live = 1 - st.dead;
  const float gait = std::clamp(st.speed / settings.walkSpeed, 0.0f, 1.0f) * live;
  const float run = std::clamp((st.speed - settings.walkSpeed) / (settings.runSpeed - settings.walkSpeed), 0.0f, 1.0f);
  const float crouch = st.crouch * live;
  const float s = std::sin(st.phase * kDegToRad);

  const float legSwing = gait * (28 + 17 * run) * s;
  const float armSwing = gait * (18 + 27 * run) * s;
  const float kneeAmp = gait * (30 + 40 * run);
  // Each knee bends while its foot travels forward off the ground.
  const float kneeL = kneeAmp * std::max(0.0f, std::sin((st.phase - 60) * kDegToRad));
  const float kneeR = kneeAmp * std::max(0.0f, std::sin((st.phase + 120) * kDegToRad));
  const float elbow = gait * (12 + 63 * run);
  const float lean = gait * 12 * run + crouch * kCrouchLean;

  auto bone = [&](HumanBone b) -> HumanoidRigBone& { return rig[static_cast<size_t>(b)]; };

  // Legs: negative pitch swings a leg forward (down towards forward); positive bends a knee back.
  Pose(bone(HumanBone::LeftUpperLeg), Pitch(-legSwing - crouch * kCrouchThigh));
  Pose(bone(HumanBone::RightUpperLeg), Pitch(legSwing - crouch * kCrouchThigh));
  Pose(bone(HumanBone::LeftLowerLeg), Pitch(kneeL + crouch * kCrouchKnee));
  Pose(bone(HumanBone::RightLowerLeg), Pitch(kneeR + crouch * kCrouchKnee));
  // Arms swing against the legs; dead arms fall open.
  Pose(bone(HumanBone::LeftUpperArm), Roll(st.dead * 70) * Pitch(armSwing));
  Pose(bone(HumanBone::RightUpperArm), Roll(-st.dead * 70) * Pitch(-armSwing));
  Pose(bone(HumanBone::LeftLowerArm), Pitch(-elbow));
  Pose(bone(HumanBone::RightLowerArm), Pitch(-elbow));
  // Trunk: lean into a run or a crouch; the aim pitch bends the upper chest, the head follows a little.
  Pose(bone(HumanBone::Spine), Pitch(lean));
  Pose(bone(HumanBone::UpperChest), Pitch(in.aimPitch * 0.6f * live));
  Pose(bone(HumanBone::Head), Pitch(in.aimPitch * 0.4f * live));

  // Hips: planted feet while alive; on death the body tips over backwards to the ground.
  HumanoidRigBone& hips = bone(HumanBone::Hips);
  if (hips.transform) {
    hips.transform->SetLocalPosition(hips.restPosition);
    Pose(hips, Pitch(-90 * st.dead));
    // How far the lower foot (or shin, on a rig without feet) rose above its rest height.
    float lift = 0;
    bool found = false;
    for (auto [foot, shin] : {std::pair{HumanBone::LeftFoot, HumanBone::LeftLowerLeg},
                              std::pair{HumanBone::RightFoot, HumanBone::RightLowerLeg}}) {
      HumanoidRigBone& b = bone(foot).transform ? bone(foot) : bone(shin);
      if (!b.transform) continue;
      float rise = root.InverseTransformPoint(b.transform->Position()).y - b.restRootPosition.y;
      lift = found ? std::min(lift, rise) : rise;
      found = true;
    }
    float deadDrop = st.dead * std::max(0.0f, hips.restRootPosition.y - kDeadHipsHeight);
    float down = live * lift + deadDrop;  // in the animator object's frame
    Vector3 offset = Vector3{0, -down, 0};
    if (const Transform* parent = hips.transform->Parent())
      offset = parent->InverseTransformDirection(root.TransformDirection(offset));
    hips.transform->SetLocalPosition(hips.restPosition + offset);
  }
}

}  // namespace vk
