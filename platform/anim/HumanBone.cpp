/*
 * Converts humanoid bones to names and back through one table indexed by the enum's value.
 */
#include "platform/anim/HumanBone.h"

#include <array>

namespace vk {

namespace {
// Entries must keep the order of HumanBone, since both functions cast between index and enum; a
// name left out would shift or empty later entries and still compile.
constexpr std::array<std::string_view, kHumanBoneCount> kNames = {
    "Hips",          "Spine",         "Chest",        "UpperChest",    "Neck",          "Head",
    "LeftUpperArm",  "LeftLowerArm",  "LeftHand",     "RightUpperArm", "RightLowerArm", "RightHand",
    "LeftUpperLeg",  "LeftLowerLeg",  "LeftFoot",     "RightUpperLeg", "RightLowerLeg", "RightFoot"};
}

std::string_view HumanBoneName(HumanBone bone) {
  auto i = static_cast<size_t>(bone);
  return i < kNames.size() ? kNames[i] : std::string_view();
}

bool ParseHumanBone(std::string_view name, HumanBone& out) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) {
      out = static_cast<HumanBone>(i);
      return true;
    }
  return false;
}

}  // namespace vk
