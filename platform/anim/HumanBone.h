#pragma once
// The bones of a humanoid rig. An animator finds each one as the first object below it (depth first,
// itself excluded) whose name is the bone's name ("Hips", "UpperChest", "LeftLowerLeg", ...), so a
// rig needs no separate bone map: name the objects after the bones.
#include <cstdint>
#include <string_view>

namespace vk {

enum class HumanBone : uint8_t {
  Hips,
  Spine,
  Chest,
  UpperChest,
  Neck,
  Head,
  LeftUpperArm,
  LeftLowerArm,
  LeftHand,
  RightUpperArm,
  RightLowerArm,
  RightHand,
  LeftUpperLeg,
  LeftLowerLeg,
  LeftFoot,
  RightUpperLeg,
  RightLowerLeg,
  RightFoot,
  Count
};

constexpr int kHumanBoneCount = static_cast<int>(HumanBone::Count);

// "Hips", "UpperChest", ...; "" for Count.
std::string_view HumanBoneName(HumanBone bone);
// False when the name is not a bone's.
bool ParseHumanBone(std::string_view name, HumanBone& out);

}  // namespace vk
