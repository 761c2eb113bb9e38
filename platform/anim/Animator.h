#pragma once
// Animator: plays an animation controller (AnimatorController.h, docs/animation.md) on its object.
//
// Game code drives it through parameters (integers, floats, booleans and triggers by name). Once a
// frame, in the frame's animation step, the AnimationSystem evaluates every enabled animator:
//   1. each layer takes at most one condition transition (any-state ones first), then advances its
//      state by the frame time; transitions with an exit time fire at the exact moment the state's
//      time crosses it, and the rest of the frame is played in the new state;
//   2. the pose is rebuilt from the rest pose: per layer the procedural humanoid pose, then the
//      current state's clip curves;
//   3. the IK pass: "OnAnimatorIK" (int layer index) is sent to the object for every layer that has
//      an IK pass; receivers may call SetBoneLocalRotation;
//   4. the clip events crossed this frame are sent as named messages to the object, in time order.
// An event fires exactly once per pass of its clip over its time, however long the frame: a frame
// that jumps over an event (or over several loops of a clip) still sends it once for every pass.
// A disabled animator (or one on an inactive object) does nothing; its state waits where it was.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/AnimatorController.h"
#include "platform/anim/HumanBone.h"
#include "platform/anim/HumanoidPose.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeBuilder.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace vk {

class SceneObject;
class Transform;

class Animator : public Behaviour {
  VK_COMPONENT(Animator, Behaviour)
 public:
  std::string controller;  // controller id: content/animation/<id>.json, or one added at run time
  float speed = 1.0f;      // multiplies the frame time; below 0 counts as 0
  // Plays on real (unscaled) frame time, so that it runs while the game is paused or slowed
  // (interface pages); otherwise on game time.
  bool unscaledTime = false;

  static void Reflect(TypeBuilder<Animator>& t) {
    t.Field("controller", &Animator::controller)
        .Field("speed", &Animator::speed)
        .Field("unscaledTime", &Animator::unscaledTime);
  }

  // ---- parameters ----
  void SetInteger(std::string_view name, int value) { Put(ints, name, value); }
  void SetFloat(std::string_view name, float value) { Put(floats, name, value); }
  void SetBool(std::string_view name, bool value) { Put(bools, name, value); }
  // A trigger stays set until a transition that tests it fires (or ResetTrigger).
  void SetTrigger(std::string_view name) { Put(triggers, name, true); }
  void ResetTrigger(std::string_view name) { Put(triggers, name, false); }

  int GetInteger(std::string_view name) const { return Find(ints, name, 0); }
  float GetFloat(std::string_view name) const { return Find(floats, name, 0.0f); }
  bool GetBool(std::string_view name) const { return Find(bools, name, false); }
  bool IsTriggerSet(std::string_view name) const { return Find(triggers, name, false); }
  // Reads and clears a trigger (what a transition does when it fires).
  bool ConsumeTrigger(std::string_view name);

  // ---- state ----
  // The controller in use (loaded on first need; null when it is missing or was refused).
  const AnimatorController* Controller();
  int LayerCount();
  // Name of the current state of a layer ("" without a controller or for a bad layer).
  std::string CurrentStateName(int layer = 0);
  bool IsInState(std::string_view state, int layer = 0) { return CurrentStateName(layer) == state; }
  // Time in the current state in passes of its clip (1.5 = halfway through the second pass).
  float NormalizedTime(int layer = 0);
  // Jumps to a state at a normalised time; events before that time do not fire. False when unknown.
  bool Play(std::string_view state, int layer = 0, float normalizedTime = 0);
  // Forgets the bound controller: the next evaluation binds it afresh (default states, rest pose
  // taken from the objects as they are then). Parameters are kept.
  void Rebind();

  // ---- humanoid bones ----
  // The bone's transform (first descendant named after it), or null.
  Transform* GetBoneTransform(HumanBone bone);
  // Sets a bone's local rotation now; meant for OnAnimatorIK (the next evaluation rebuilds the pose).
  // False when the rig has no such bone.
  bool SetBoneLocalRotation(HumanBone bone, const Quaternion& rotation);

  // One evaluation step of `dt` game seconds (the AnimationSystem calls it once a frame; tests may
  // call it directly). Does nothing while disabled or inactive.
  void Evaluate(float dt);

  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Binding {
    // The bound object. Resolved once per evaluation into `live` (null once it is destroyed); the id
    // of a live object is only ever that object's, so no type check is needed after resolving.
    Ref<Object> object;
    Transform* live = nullptr;
    SceneObject* Resolve() const;
    Vector3 restPosition;
    Quaternion restRotation;
    Vector3 restEuler;
    Vector3 restScale;
    Quaternion restRootRotation;  // rest rotation relative to the animator's object
    Vector3 restRootPosition;     // rest position relative to the animator's object
    // Working values while one clip is applied.
    Vector3 position, euler, scale;
    uint8_t touched = 0;  // bit per AnimProperty
  };
  struct LayerState {
    int state = 0;
    double time = 0;           // seconds of the current state's clip since it was entered
    bool justEntered = true;   // the next advance includes time 0 (events and exit times at 0)
    HumanoidPoseState pose;
    // Cross-fade from the state left (-1 = none): its clip time, and the fade's progress.
    int fadeState = -1;
    double fadeTime = 0;
    float fadeElapsed = 0;
    float fadeDuration = 0;
  };
  struct LocalPose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
  };
  struct PendingEvent {
    const AnimEvent* event;
  };

  template <typename M, typename V>
  static void Put(M& map, std::string_view name, V value) {
    auto it = map.find(name);
    if (it == map.end()) map.emplace(std::string(name), value);
    else it->second = value;
  }
  template <typename M, typename V>
  static V Find(const M& map, std::string_view name, V def) {
    auto it = map.find(name);
    return it == map.end() ? def : it->second;
  }

  bool EnsureBound();
  void Bind(AnimatorControllerPtr c);
  int BindTransform(Transform& t);
  float ParameterValue(int index) const;
  bool ConditionsHold(const AnimTransition& t) const;
  void Fire(const AnimTransition& t, LayerState& layer);
  void Enter(LayerState& layer, int state);
  float StateRate(const AnimState& s) const;
  float StateDuration(const AnimState& s) const;
  void StepLayer(int index, float dt);
  void CollectEvents(const AnimState& s, double from, double to, bool includeFrom);
  void ApplyPose(float dt);
  void ApplyClip(const AnimClip& clip, double time);
  void ApplyBlendedLayer(const AnimLayer& def, const LayerState& layer);
  void Snapshot(std::vector<LocalPose>& out) const;
  void Restore(const std::vector<LocalPose>& pose);
  void DispatchEvents();

  std::map<std::string, int, std::less<>> ints;
  std::map<std::string, float, std::less<>> floats;
  std::map<std::string, bool, std::less<>> bools;
  std::map<std::string, bool, std::less<>> triggers;

  AnimatorControllerPtr bound;
  std::string boundId;
  bool bindFailed = false;
  std::vector<LayerState> layers;
  std::vector<Binding> bindings;
  std::vector<std::vector<int>> clipBindings;  // per clip, per curve: binding index or -1
  std::array<int, kHumanBoneCount> humanBones{};
  std::vector<PendingEvent> pending;
  // Scratch for blended layers: the bindings involved and their poses.
  std::vector<int> blendSet;
  std::vector<uint8_t> inBlendSet;
  std::vector<LocalPose> blendBase, blendFrom, blendTo;
  std::vector<std::string> missingReceivers;  // event methods already reported as unanswered
  bool registered = false;
};

}  // namespace vk
