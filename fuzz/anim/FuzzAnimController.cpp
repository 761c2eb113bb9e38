// Fuzz target for animation controllers: any bytes as a controller file. A refused file must come
// back with an error; an accepted one is played on a small rig (humanoid bones and a child chain)
// for frames of many lengths with parameters taken from the input, which must never crash, hang or
// leave a non-finite pose.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "platform/anim/HumanBone.h"
#include "platform/anim/RegisterAnimTypes.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vk;
  static bool once = [] {
    Log::SetStderr(false);
    RegisterAnimTypes();
    return true;
  }();
  (void)once;
  std::string text(reinterpret_cast<const char*>(data), size);
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return 0;
  std::string error;
  auto controller = AnimatorController::Parse(json, "fuzz", "fuzz.json", &error);
  if (!controller) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }

  World world;
  SceneObject& root = world.CreateObject("Root");
  SceneObject* parent = &root;
  for (int i = 0; i < kHumanBoneCount; ++i)
    parent = &world.CreateObject(std::string(HumanBoneName(static_cast<HumanBone>(i))), i % 3 == 0 ? &root : parent);
  world.CreateObject("B", &world.CreateObject("A", &root));
  if (!AnimationSystem::Of(world).AddController("fuzz", json, &error)) std::abort();  // same JSON, same verdict
  Animator& a = root.AddComponent<Animator>();
  a.controller = "fuzz";
  world.MutableTime().maximumDeltaTime = 100;
  const float frames[] = {0.0f, 1.0f / 60, 0.5f, 7.25f, 0.001f, 33.0f};
  for (int f = 0; f < 12; ++f) {
    for (const AnimParameter& p : controller->parameters) {
      float v = size ? static_cast<float>(static_cast<int8_t>(data[(f * 7 + p.name.size()) % size])) : 0.0f;
      switch (p.type) {
        case AnimParamType::Int: a.SetInteger(p.name, static_cast<int>(v)); break;
        case AnimParamType::Float: a.SetFloat(p.name, v); break;
        case AnimParamType::Bool: a.SetBool(p.name, v > 0); break;
        case AnimParamType::Trigger: if (v > 0) a.SetTrigger(p.name); break;
      }
    }
    world.SetFixedFrameTime(frames[f % 6]);
    world.Frame();
    for (Transform* t = &root.GetTransform(); t; t = t->ChildCount() ? t->GetChild(0) : nullptr) {
      Vector3 p = t->LocalPosition();
      Quaternion q = t->LocalRotation();
      if (!std::isfinite(p.x + p.y + p.z + q.x + q.y + q.z + q.w)) std::abort();
    }
  }
  return 0;
}
