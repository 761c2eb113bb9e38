// The animation step: one frame of 100 animators, each playing a looping clip with 12 rotation
// curves (one per bone of a 12-bone chain) and one timed event, beside a plain loop that evaluates
// the same curves and writes the same bone rotations by hand; the ratio is the animator's overhead
// (state machine, parameter look-ups, rest-pose reset, event bookkeeping). A third case is 100
// humanoid rigs under the procedural pose.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "platform/anim/HumanBone.h"
#include "platform/anim/RegisterAnimTypes.h"
#include "platform/core/World.h"
#include "platform/math/Curve.h"

namespace {
using namespace vk;

constexpr int kAnimators = 100;
constexpr int kBones = 12;
constexpr float kFrame = 1.0f / 60;

// Bone i sits at path Bone0/Bone1/.../Bone<i> below the animator.
std::string BonePath(int i) {
  std::string p;
  for (int k = 0; k <= i; ++k) p += (k ? "/Bone" : "Bone") + std::to_string(k);
  return p;
}

Curve BoneCurve(int i) {
  Curve c;
  c.AddKey(0, 0);
  c.AddKey(0.25f, 10.0f + i);
  c.AddKey(0.5f, -5.0f - i);
  c.AddKey(1.0f, 0);
  return c;
}

Json ChainController() {
  Json curves = Json::array();
  for (int i = 0; i < kBones; ++i) {
    Json keys = Json::array();
    Curve curve = BoneCurve(i);
    for (const auto& k : curve.Keys()) keys.push_back({k.time, k.value});
    curves.push_back({{"path", BonePath(i)}, {"property", "rotation"}, {"axis", "x"}, {"keys", keys}});
  }
  return {{"parameters", {{{"name", "Speed"}, {"type", "float"}, {"default", 1}}}},
          {"clips", {{{"name", "wave"}, {"duration", 1}, {"loop", true}, {"curves", curves},
                      {"events", {{{"time", 0.5}, {"method", "Nobody"}}}}}}},
          {"layers", {{{"name", "Base"}, {"states", {{{"name", "Wave"}, {"clip", "wave"}, {"speedParameter", "Speed"}}}}}}}};
}

std::vector<SceneObject*> BuildChains(World& world, const char* controller) {
  std::vector<SceneObject*> roots;
  for (int a = 0; a < kAnimators; ++a) {
    SceneObject& root = world.CreateObject("Animated" + std::to_string(a));
    SceneObject* parent = &root;
    for (int i = 0; i < kBones; ++i) parent = &world.CreateObject("Bone" + std::to_string(i), parent);
    if (controller) root.AddComponent<Animator>().controller = controller;
    roots.push_back(&root);
  }
  return roots;
}

void BM_AnimatorFrame100(benchmark::State& state) {
  RegisterAnimTypes();
  World world;
  world.SetFixedFrameTime(kFrame);
  AnimationSystem& sys = AnimationSystem::Of(world);
  sys.AddController("chain", ChainController());
  BuildChains(world, "chain");
  // The missing receiver is reported on the first pass only; get it out of the way.
  for (int i = 0; i < 60; ++i) sys.Animate(world);
  for (auto _ : state) sys.Animate(world);
  state.counters["animators"] = kAnimators;
  state.counters["curves"] = kAnimators * kBones;
}
BENCHMARK(BM_AnimatorFrame100);

// The same curves evaluated and written by hand: per rig, the clip time advances and each bone gets
// its rotation; no state machine, no events, no rest pose.
void BM_PlainCurveLoop100(benchmark::State& state) {
  World world;
  std::vector<SceneObject*> roots = BuildChains(world, nullptr);
  std::vector<Curve> curves;
  for (int i = 0; i < kBones; ++i) curves.push_back(BoneCurve(i));
  std::vector<std::vector<Transform*>> bones;
  for (SceneObject* r : roots) {
    std::vector<Transform*> b;
    for (int i = 0; i < kBones; ++i) b.push_back(r->GetTransform().Find(BonePath(i)));
    bones.push_back(b);
  }
  std::vector<double> times(kAnimators, 0);
  for (auto _ : state) {
    for (int a = 0; a < kAnimators; ++a) {
      times[a] = std::fmod(times[a] + kFrame, 1.0);
      float t = static_cast<float>(times[a]);
      for (int i = 0; i < kBones; ++i) bones[a][i]->SetLocalRotation(Quaternion::Euler(curves[i].Evaluate(t), 0, 0));
    }
    benchmark::ClobberMemory();
  }
  state.counters["animators"] = kAnimators;
  state.counters["curves"] = kAnimators * kBones;
}
BENCHMARK(BM_PlainCurveLoop100);

// 100 humanoid rigs (18 bones each) walking under the procedural pose.
void BM_HumanoidPoseFrame100(benchmark::State& state) {
  RegisterAnimTypes();
  World world;
  world.SetFixedFrameTime(kFrame);
  AnimationSystem& sys = AnimationSystem::Of(world);
  sys.AddController("walker", Json::parse(R"({
    "parameters": [{"name": "MoveSpeed", "type": "float", "default": 2}],
    "layers": [{"name": "Body", "humanoidPose": {"speed": "MoveSpeed"}, "states": [{"name": "Pose"}]}]})"));
  for (int a = 0; a < kAnimators; ++a) {
    SceneObject& root = world.CreateObject("Walker" + std::to_string(a));
    // A flat rig: every bone directly below its parent bone in the usual humanoid tree.
    auto bone = [&](HumanBone b, SceneObject* parent, Vector3 at) -> SceneObject* {
      SceneObject& o = world.CreateObject(std::string(HumanBoneName(b)), parent);
      o.GetTransform().SetLocalPosition(at);
      return &o;
    };
    SceneObject* hips = bone(HumanBone::Hips, &root, {0, 0.95f, 0});
    SceneObject* spine = bone(HumanBone::Spine, hips, {0, 0.1f, 0});
    SceneObject* chest = bone(HumanBone::UpperChest, spine, {0, 0.2f, 0});
    bone(HumanBone::Head, bone(HumanBone::Neck, chest, {0, 0.3f, 0}), {0, 0.1f, 0});
    for (float side : {-1.0f, 1.0f}) {
      bool left = side < 0;
      SceneObject* ua = bone(left ? HumanBone::LeftUpperArm : HumanBone::RightUpperArm, chest, {0.25f * side, 0.3f, 0});
      SceneObject* la = bone(left ? HumanBone::LeftLowerArm : HumanBone::RightLowerArm, ua, {0, -0.28f, 0});
      bone(left ? HumanBone::LeftHand : HumanBone::RightHand, la, {0, -0.26f, 0});
      SceneObject* ul = bone(left ? HumanBone::LeftUpperLeg : HumanBone::RightUpperLeg, hips, {0.11f * side, -0.05f, 0});
      SceneObject* ll = bone(left ? HumanBone::LeftLowerLeg : HumanBone::RightLowerLeg, ul, {0, -0.45f, 0});
      bone(left ? HumanBone::LeftFoot : HumanBone::RightFoot, ll, {0, -0.42f, 0});
    }
    root.AddComponent<Animator>().controller = "walker";
  }
  for (auto _ : state) sys.Animate(world);
  state.counters["animators"] = kAnimators;
}
BENCHMARK(BM_HumanoidPoseFrame100);

}  // namespace
