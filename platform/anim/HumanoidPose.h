#pragma once
// A procedural humanoid pose: a walk/run cycle from the ground speed, crouching, an aim pitch bent
// into the upper body and a fall to the ground on death, computed from a handful of inputs and laid
// over the rig's rest pose. It is how a character without authored clips still visibly moves.
//
// Rotations are chosen in body space (the animator object's right, up and forward) and turned into
// each bone's own frame through the rest pose, so any rig whose bones are named after HumanBone and
// whose rest pose stands upright facing +Z works, whatever the axes of its bones.
#include <array>

#include "platform/anim/AnimatorController.h"
#include "platform/anim/HumanBone.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace vk {

class Transform;

struct HumanoidPoseInputs {
  float speed = 0;     // units per second over the ground
  float crouch = 0;    // 0 standing .. 1 crouched
  float dead = 0;      // 0 alive .. 1 dead
  float aimPitch = 0;  // degrees, positive looks down
};

// What the pose keeps between frames: the gait phase and the smoothed inputs.
struct HumanoidPoseState {
  bool primed = false;  // the first application takes the inputs as they are
  float phase = 0;      // gait phase, degrees in [0, 360)
  float speed = 0;
  float crouch = 0;
  float dead = 0;
};

struct HumanoidRigBone {
  Transform* transform = nullptr;  // null: the rig has no such bone
  Vector3 restPosition;
  Quaternion restRotation;      // local rest rotation
  Quaternion restRootRotation;  // rest rotation relative to the animator's object
  Vector3 restRootPosition;     // rest position relative to the animator's object
};
using HumanoidRig = std::array<HumanoidRigBone, kHumanBoneCount>;

// Advances `state` by dt and poses the rig's bones (local rotations; the hips' local position too).
// `root` is the animator's object: the hips are raised or lowered so that the lower foot stays at
// its rest height (feet planted while walking and crouching) until the body falls on death.
void ApplyHumanoidPose(const HumanoidPoseSettings& settings, HumanoidPoseState& state, const HumanoidPoseInputs& in,
                       HumanoidRig& rig, const Transform& root, float dt);

}  // namespace vk
