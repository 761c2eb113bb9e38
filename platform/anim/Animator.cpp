/*
 * Plays a controller on the object and the transforms below it. EnsureBound fetches the controller
 * when its id changes, and Bind resolves curves and bones to indices into one shared list of
 * bindings, each with its rest pose. Each frame Evaluate steps the state machine of every layer,
 * which moves times and queues events, then ApplyPose resets the bindings to rest and applies the
 * layers in order. After that come the OnAnimatorIK messages and last the queued events, so game
 * code called from them sees the finished pose.
 */
#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/AnimationSystem.h"
#include "platform/core/Messages.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {

namespace {
// Exit-time switches one layer may make in one frame (a chain of zero-length states ends here).
constexpr int kMaxSwitchesPerFrame = 16;
// Loops of one clip whose events one frame may send (a tiny clip at a huge speed stops here).
constexpr double kMaxPassesPerFrame = 1000;
// Slack for comparing event and exit times, so that rounding at a frame boundary neither loses an
// event nor sends it twice.
constexpr double kEpsilon = 1e-9;

// Searches depth first: a child's whole subtree is searched before the next sibling, and the first
// match wins when names repeat. The starting transform itself is not tested.
Transform* FindDescendant(Transform& t, std::string_view name) {
  for (Transform* c : t.Children()) {
    if (c->Owner().Name() == name) return c;
    if (Transform* d = FindDescendant(*c, name)) return d;
  }
  return nullptr;
}
}  // namespace

// The cast holds because BindTransform stores nothing but scene objects here.
SceneObject* Animator::Binding::Resolve() const { return static_cast<SceneObject*>(object.Get()); }

// Gives true once for each time the trigger is set; the name stays in the map with the value
// false.
bool Animator::ConsumeTrigger(std::string_view name) {
  auto it = triggers.find(name);
  if (it == triggers.end() || !it->second) return false;
  it->second = false;
  return true;
}

void Animator::OnEnable() {
  AnimationSystem::Of(GetWorld()).Register(*this);
  registered = true;
  // The rest pose is the pose the object wakes with (before game code moves any bone).
  EnsureBound();
}

void Animator::OnDisable() {
  // Uses GetSystem and not Of, so that disabling an animator does not add a system to a world that
  // has none.
  if (registered)
    if (auto* system = GetWorld().GetSystem<AnimationSystem>()) system->Unregister(*this);
  registered = false;
}

const AnimatorController* Animator::Controller() { return EnsureBound() ? bound.get() : nullptr; }

int Animator::LayerCount() { return EnsureBound() ? static_cast<int>(layers.size()) : 0; }

// During a cross-fade this is already the state being entered, because Fire switches the state at
// once and keeps the old one just for mixing.
std::string Animator::CurrentStateName(int layer) {
  if (!EnsureBound() || layer < 0 || layer >= static_cast<int>(layers.size())) return {};
  return bound->layers[layer].states[layers[layer].state].name;
}

float Animator::NormalizedTime(int layer) {
  if (!EnsureBound() || layer < 0 || layer >= static_cast<int>(layers.size())) return 0;
  const AnimState& s = bound->layers[layer].states[layers[layer].state];
  // The time is not wrapped, so the result passes 1 as a clip repeats: 3 seconds into a 2-second
  // clip gives 1.5.
  return static_cast<float>(layers[layer].time / StateDuration(s));
}

bool Animator::Play(std::string_view state, int layer, float normalizedTime) {
  if (!EnsureBound() || layer < 0 || layer >= static_cast<int>(layers.size())) return false;
  int s = bound->FindState(layer, state);
  if (s < 0) return false;
  // Enter also drops a fade under way, so Play is a hard cut.
  Enter(layers[layer], s);
  if (std::isfinite(normalizedTime) && normalizedTime > 0) {
    // Starting part-way clears justEntered, so events at or before the start point are not sent.
    // At 0.5 of a 2-second clip, an event at 1.0 s is skipped and one at 1.2 s is sent.
    layers[layer].time = normalizedTime * StateDuration(bound->layers[layer].states[s]);
    layers[layer].justEntered = false;
  }
  return true;
}

void Animator::Rebind() {
  // The bindings stay, because the next Bind needs them to put the bones back to rest. Parameters
  // keep their values, and a remembered failure is forgotten so the controller is asked for again.
  bound.reset();
  boundId.clear();
  bindFailed = false;
}

Transform* Animator::GetBoneTransform(HumanBone bone) {
  int i = static_cast<int>(bone);
  if (i < 0 || i >= kHumanBoneCount) return nullptr;
  // The indices are filled in under a humanoid layer alone; the search by name also serves other
  // controllers and a bound object that is gone.
  if (EnsureBound() && humanBones[i] >= 0)
    if (SceneObject* o = bindings[humanBones[i]].Resolve()) return &o->GetTransform();
  // Without a controller the bone is still found by name.
  return FindDescendant(GetTransform(), HumanBoneName(bone));
}

bool Animator::SetBoneLocalRotation(HumanBone bone, const Quaternion& rotation) {
  Transform* t = GetBoneTransform(bone);
  if (!t) return false;
  // ApplyPose returns bound bones to rest every frame, so for those the rotation lasts until the
  // next pose. Setting it from OnAnimatorIK, after the pose, makes it show in each frame.
  t->SetLocalRotation(rotation.Normalized());
  return true;
}

// ---- binding ----

bool Animator::EnsureBound() {
  // The binding is checked against the id on every use, so assigning a new id is enough to switch
  // controllers. An empty id reports false and leaves the earlier binding and pose as they are.
  if (bound && boundId == controller) return true;
  if (controller.empty()) return false;
  // Remembers the failure for this id, so the system is not asked again on every frame.
  if (bindFailed && boundId == controller) return false;
  boundId = controller;
  AnimatorControllerPtr c = AnimationSystem::Of(GetWorld()).GetController(controller);
  if (!c) {
    bindFailed = true;
    bound.reset();
    // The old bindings are kept here, so the next successful Bind can still return their bones to
    // rest.
    layers.clear();
    return false;
  }
  bindFailed = false;
  Bind(std::move(c));
  return true;
}

int Animator::BindTransform(Transform& t) {
  // One binding for each object, shared by all curves and bones that name it; a second one would
  // reset and blend the same transform twice. Indices stay valid until the next Bind, since the
  // list just grows in between.
  for (size_t i = 0; i < bindings.size(); ++i)
    if (bindings[i].Resolve() == &t.Owner()) return static_cast<int>(i);
  Binding b;
  b.object = static_cast<Object*>(&t.Owner());
  b.restPosition = t.LocalPosition();
  b.restRotation = t.LocalRotation();
  // Clips write Euler axes one by one, so the rest angles are kept in that form too, to fill the
  // axes a clip omits.
  b.restEuler = t.LocalEulerAngles();
  b.restScale = t.LocalScale();
  bindings.push_back(b);
  return static_cast<int>(bindings.size()) - 1;
}

void Animator::Bind(AnimatorControllerPtr c) {
  // Put the previous controller's bones back to rest before taking a new rest pose.
  for (Binding& b : bindings)
    if (SceneObject* o = b.Resolve()) {
      o->GetTransform().SetLocalPosition(b.restPosition);
      o->GetTransform().SetLocalRotation(b.restRotation);
      o->GetTransform().SetLocalScale(b.restScale);
    }
  bindings.clear();
  clipBindings.clear();
  humanBones.fill(-1);
  bound = std::move(c);

  Transform& self = GetTransform();
  for (const AnimClip& clip : bound->clips) {
    // One entry for each curve, in curve order, with -1 for a missing target. ApplyClip reads
    // curves and entries by the same index, so a missing target must still add an entry.
    std::vector<int> per;
    for (const AnimCurve& curve : clip.curves) {
      Transform* t = curve.path.empty() ? &self : self.Find(curve.path);
      if (!t) Log::Warning("{}: animator \"{}\": clip \"{}\" animates \"{}\", which is not below it; that curve is ignored",
                           Owner().Path(), bound->id, clip.name, curve.path);
      per.push_back(t ? BindTransform(*t) : -1);
    }
    clipBindings.push_back(std::move(per));
  }
  // The humanoid bones are posed (and so reset to rest every frame) only under a humanoid layer.
  bool humanoid = std::any_of(bound->layers.begin(), bound->layers.end(),
                              [](const AnimLayer& l) { return l.humanoid.enabled; });
  if (humanoid)
    for (int i = 0; i < kHumanBoneCount; ++i)
      if (Transform* t = FindDescendant(self, HumanBoneName(static_cast<HumanBone>(i)))) humanBones[i] = BindTransform(*t);
  // Rest rotations relative to this object (everything is at rest now).
  for (Binding& b : bindings) {
    SceneObject* o = b.Resolve();
    Quaternion q = b.restRotation;
    // Multiplies in the local rotation of each parent up to this object: for a bone under A under
    // this object, the result is A's rotation times the bone's own.
    if (o && &o->GetTransform() != &self)
      for (Transform* p = o->GetTransform().Parent(); p && p != &self; p = p->Parent()) q = p->LocalRotation() * q;
    b.restRootRotation = q;
    b.restRootPosition = o ? self.InverseTransformPoint(o->GetTransform().Position()) : Vector3::Zero();
  }

  // Declared defaults for parameters the game has not set yet.
  for (const AnimParameter& p : bound->parameters) {
    switch (p.type) {
      case AnimParamType::Int:
        // A value set before the controller loaded, or kept from an earlier controller, wins over
        // the default.
        if (!ints.contains(p.name)) ints.emplace(p.name, static_cast<int>(p.defaultValue));
        break;
      case AnimParamType::Float:
        if (!floats.contains(p.name)) floats.emplace(p.name, p.defaultValue);
        break;
      case AnimParamType::Bool:
        if (!bools.contains(p.name)) bools.emplace(p.name, p.defaultValue != 0);
        break;
      // Triggers need no entry; ConsumeTrigger takes a missing name as not set.
      case AnimParamType::Trigger: break;
    }
  }
  layers.assign(bound->layers.size(), LayerState{});
  for (size_t i = 0; i < layers.size(); ++i) Enter(layers[i], bound->layers[i].defaultState);
}

// ---- state machine ----

float Animator::ParameterValue(int index) const {
  // Puts every type on one float scale for the threshold tests: a bool or trigger reads as 1 or 0.
  const AnimParameter& p = bound->parameters[index];
  switch (p.type) {
    case AnimParamType::Int: return static_cast<float>(GetInteger(p.name));
    case AnimParamType::Float: return GetFloat(p.name);
    case AnimParamType::Bool: return GetBool(p.name) ? 1.0f : 0.0f;
    case AnimParamType::Trigger: return IsTriggerSet(p.name) ? 1.0f : 0.0f;
  }
  return 0;
}

bool Animator::ConditionsHold(const AnimTransition& t) const {
  // All conditions must hold, and an empty list holds, so an exit-time transition without
  // conditions fires on time alone.
  for (const AnimCondition& c : t.conditions) {
    const AnimParameter& p = bound->parameters[c.parameter];
    bool ok = false;
    switch (c.mode) {
      case AnimConditionMode::If: ok = ParameterValue(c.parameter) != 0; break;
      case AnimConditionMode::IfNot: ok = ParameterValue(c.parameter) == 0; break;
      case AnimConditionMode::Greater: ok = ParameterValue(c.parameter) > c.threshold; break;
      case AnimConditionMode::Less: ok = ParameterValue(c.parameter) < c.threshold; break;
      case AnimConditionMode::Equals:
        // Integers are compared as integers because a float is exact for whole numbers just up to
        // 16,777,216. The threshold is cut to a whole number, so 2.7 tests for 2.
        ok = p.type == AnimParamType::Int ? GetInteger(p.name) == static_cast<int>(c.threshold)
                                          : ParameterValue(c.parameter) == c.threshold;
        break;
      case AnimConditionMode::NotEqual:
        ok = p.type == AnimParamType::Int ? GetInteger(p.name) != static_cast<int>(c.threshold)
                                          : ParameterValue(c.parameter) != c.threshold;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

void Animator::Fire(const AnimTransition& t, LayerState& layer) {
  // Uses up just the triggers this transition tests. Parameters are shared by the layers, so a
  // trigger taken by a lower layer is gone for the layers stepped after it.
  for (const AnimCondition& c : t.conditions)
    if (bound->parameters[c.parameter].type == AnimParamType::Trigger) ResetTrigger(bound->parameters[c.parameter].name);
  // Saved before Enter, which resets the time and ends any fade. If a fade was running, its old
  // source is dropped and the new fade starts from the current state.
  int from = layer.state;
  double fromTime = layer.time;
  Enter(layer, t.target);
  if (t.duration > 0) {
    layer.fadeState = from;
    layer.fadeTime = fromTime;
    layer.fadeElapsed = 0;
    layer.fadeDuration = t.duration;
  }
}

void Animator::Enter(LayerState& layer, int state) {
  layer.state = state;
  layer.time = 0;
  // Makes the next step count its start point, so an event or exit at time 0 is not missed.
  layer.justEntered = true;
  layer.fadeState = -1;
}

float Animator::StateRate(const AnimState& s) const {
  float r = s.speed;
  if (s.speedParameter >= 0) r *= GetFloat(bound->parameters[s.speedParameter].name);
  // A negative or non-finite rate becomes 0, so a state can stand still but not run backwards.
  // Speed 1.5 with a parameter of 2 gives 3.
  return std::isfinite(r) && r > 0 ? r : 0.0f;
}

float Animator::StateDuration(const AnimState& s) const {
  // A state without a clip counts as one second long, so its exit time is in seconds. Callers
  // divide by this value, so a clip's duration must be above zero.
  return s.clip >= 0 ? bound->clips[s.clip].duration : 1.0f;
}

// Queues the events of the state's clip whose times lie in (from, to] (or [from, to] when
// includeFrom), times counted in seconds since the state was entered. A looping clip repeats its
// events on every pass; a clip that does not loop sends them on its first pass only.
void Animator::CollectEvents(const AnimState& s, double from, double to, bool includeFrom) {
  if (s.clip < 0) return;
  const AnimClip& clip = bound->clips[s.clip];
  if (clip.events.empty() || to < from) return;
  const double d = clip.duration;
  // Passes are numbered from 0. For a 2-second loop moving from 3.5 to 4.5, passes 0 to 2 are
  // tried: an event at 0.2 is found at 4.2, in pass 2, and one at 2.0 at 4.0, in pass 1.
  double firstPass = std::floor(from / d);
  double lastPass = clip.loop ? std::floor(to / d) : 0;
  if (!clip.loop) firstPass = 0;
  // An event at the very end of a pass (time == duration) belongs to that pass.
  if (clip.loop && firstPass > 0) firstPass -= 1;
  // Over the limit the oldest passes are dropped and the latest kept.
  if (lastPass - firstPass > kMaxPassesPerFrame) firstPass = lastPass - kMaxPassesPerFrame;
  for (double k = firstPass; k <= lastPass; k += 1) {
    for (const AnimEvent& e : clip.events) {
      double at = k * d + e.time;
      bool after = includeFrom ? at >= from - kEpsilon : at > from + kEpsilon;
      // The queue points into the controller's own events, so the controller must outlive it.
      if (after && at <= to + kEpsilon) pending.push_back({&e});
    }
  }
}

void Animator::StepLayer(int index, float dt) {
  const AnimLayer& def = bound->layers[index];
  LayerState& layer = layers[index];

  // A fade under way moves on (the state being left keeps its own speed).
  if (layer.fadeState >= 0) {
    // Runs before any transition fires, so a fade begun in this frame starts at 0 and first
    // advances in the next.
    layer.fadeElapsed += dt;
    layer.fadeTime += dt * StateRate(def.states[layer.fadeState]);
    if (layer.fadeElapsed >= layer.fadeDuration) layer.fadeState = -1;
  }

  // At most one condition transition a frame, any-state first; a state entered by it waits for the
  // next frame before its own condition transitions are looked at.
  auto conditionOnly = [&](const std::vector<AnimTransition>& list, bool anyState) -> const AnimTransition* {
    for (const AnimTransition& t : list) {
      if (t.hasExitTime) continue;
      // Without this, an any-state condition that stays true would restart its own target every
      // frame.
      if (anyState && t.target == layer.state) continue;
      if (ConditionsHold(t)) return &t;
    }
    return nullptr;
  };
  const AnimTransition* t = conditionOnly(def.anyState, true);
  if (!t) t = conditionOnly(def.states[layer.state].transitions, false);
  if (t) Fire(*t, layer);

  // The part of dt not yet used, before the state's rate. Each turn plays up to the next exit and
  // hands the rest on: at 0.9 s of a 1-second clip with rate 2 and dt 0.1, the exit at 1.0 uses
  // 0.05 and the next state gets 0.05.
  double remaining = dt;
  for (int switches = 0;; ++switches) {
    const AnimState& state = def.states[layer.state];
    const double rate = StateRate(state);
    const double d = StateDuration(state);
    const double from = layer.time;
    const double to = from + remaining * rate;
    const bool includeFrom = layer.justEntered;
    // With no progress there is nothing to do, except that a state just entered must still handle
    // events and exits at its start.
    if (to <= from && !includeFrom) break;

    // The earliest exit-time crossing in [from, to] whose conditions hold.
    const AnimTransition* next = nullptr;
    double at = 0;
    // Past the limit no exit is looked for, so the time left is played in the current state and
    // the loop ends.
    if (switches < kMaxSwitchesPerFrame) {
      const bool loopClip = state.clip >= 0 && bound->clips[state.clip].loop;
      for (const AnimTransition& tr : state.transitions) {
        if (!tr.hasExitTime || !ConditionsHold(tr)) continue;
        double point = tr.exitTime * d;  // seconds
        bool passed = false;
        if (loopClip && tr.exitTime < 1) {
          // At that fraction of every pass: the first one not before `from`.
          double k = std::ceil((from - point) / d - kEpsilon);
          // For a 2-second loop with exit time 0.75 the point is 1.5 s. From 2.2 s, k is 1 and the
          // next point is 3.5 s; from exactly 1.5 s, the next line moves it on to 3.5 s, as that
          // crossing was handled before.
          point += std::max(0.0, k) * d;
          if (!includeFrom && point <= from + kEpsilon) point += d;
        } else if (point <= from + kEpsilon && !includeFrom) {
          // A single exit point already passed: the transition stays open from then on.
          point = from;
          passed = true;
        }
        bool inRange = passed || ((includeFrom ? point >= from - kEpsilon : point > from + kEpsilon) && point <= to + kEpsilon);
        // The strict comparison lets the transition listed first win a tie.
        if (inRange && (!next || point < at)) {
          next = &tr;
          at = point;
        }
      }
    }
    if (!next) {
      CollectEvents(state, from, to, includeFrom);
      layer.time = to;
      layer.justEntered = false;
      break;
    }
    // The tolerance can accept a point slightly before `from`; the clamp stops that from adding
    // time to `remaining`.
    at = std::max(at, from);
    CollectEvents(state, from, at, includeFrom);
    // At rate 0 the division is undefined, so no time is passed on.
    remaining = rate > 0 ? std::max(0.0, remaining - (at - from) / rate) : 0.0;
    Fire(*next, layer);
  }
}

// ---- pose ----

void Animator::ApplyClip(const AnimClip& clip, double time) {
  // The index comes from the address, so the clip must be an element of bound->clips and not a
  // copy.
  size_t ci = static_cast<size_t>(&clip - bound->clips.data());
  const std::vector<int>& per = clipBindings[ci];
  // At 5 s a 2-second loop is sampled at 1 s, while a clip that does not loop holds its end at 2
  // s.
  float t = static_cast<float>(clip.loop ? std::fmod(time, static_cast<double>(clip.duration))
                                         : std::min(time, static_cast<double>(clip.duration)));
  for (size_t i = 0; i < clip.curves.size(); ++i) {
    if (per[i] < 0) continue;
    Binding& b = bindings[per[i]];
    const AnimCurve& c = clip.curves[i];
    uint8_t bit = static_cast<uint8_t>(1u << static_cast<int>(c.property));
    // The first curve of a property loads its starting value and later curves replace single axes.
    // The bits are 1, 2 and 4 for position, rotation and scale, as tested when writing below.
    if (!(b.touched & bit)) {
      b.touched |= bit;
      // Axes a clip leaves out keep the rest pose.
      if (c.property == AnimProperty::Position) b.position = b.restPosition;
      if (c.property == AnimProperty::Rotation) b.euler = b.restEuler;
      if (c.property == AnimProperty::Scale) b.scale = b.restScale;
    }
    float v = c.curve.Evaluate(t);
    Vector3& target = c.property == AnimProperty::Position ? b.position
                      : c.property == AnimProperty::Rotation ? b.euler
                                                             : b.scale;
    (c.axis == 0 ? target.x : c.axis == 1 ? target.y : target.z) = v;
  }
  // Written after all curves are read, because a rotation needs its three angles together. Several
  // curves can share a binding; clearing `touched` makes the repeats skip it and leaves it ready
  // for the next clip.
  for (int idx : per) {
    if (idx < 0) continue;
    Binding& b = bindings[idx];
    if (!b.touched) continue;
    if (Transform* tr = b.live) {
      if (b.touched & 1) tr->SetLocalPosition(b.position);
      if (b.touched & 2) tr->SetLocalRotation(Quaternion::Euler(b.euler));
      if (b.touched & 4) tr->SetLocalScale(b.scale);
    }
    b.touched = 0;
  }
}

void Animator::ApplyPose(float dt) {
  if (bindings.empty()) return;
  for (Binding& b : bindings) {
    SceneObject* o = b.Resolve();
    // Looked up once for the whole pose, so the layers below use the pointer without resolving it
    // again. Starting from rest lets a property return to rest when no layer animates it any more.
    b.live = o ? &o->GetTransform() : nullptr;
    if (b.live) {
      b.live->SetLocalPosition(b.restPosition);
      b.live->SetLocalRotation(b.restRotation);
      b.live->SetLocalScale(b.restScale);
    }
  }
  for (size_t li = 0; li < layers.size(); ++li) {
    const AnimLayer& def = bound->layers[li];
    if (def.humanoid.enabled) {
      HumanoidRig rig;
      for (int i = 0; i < kHumanBoneCount; ++i) {
        // A bone that was not found leaves its rig slot as constructed.
        if (humanBones[i] < 0) continue;
        const Binding& b = bindings[humanBones[i]];
        if (!b.live) continue;
        HumanoidRigBone& rb = rig[i];
        rb.transform = b.live;
        rb.restPosition = b.restPosition;
        rb.restRotation = b.restRotation;
        rb.restRootRotation = b.restRootRotation;
        rb.restRootPosition = b.restRootPosition;
      }
      const HumanoidPoseSettings& h = def.humanoid;
      HumanoidPoseInputs in;
      // A negative index means the controller names no parameter for that input, which then keeps
      // its default.
      if (h.speed >= 0) in.speed = ParameterValue(h.speed);
      if (h.crouch >= 0) in.crouch = ParameterValue(h.crouch);
      if (h.dead >= 0) in.dead = ParameterValue(h.dead);
      if (h.aimPitch >= 0) in.aimPitch = ParameterValue(h.aimPitch);
      ApplyHumanoidPose(h, layers[li].pose, in, rig, GetTransform(), dt);
    }
    // Mixing is needed just for a fade or a partial weight. Otherwise the clip is written straight
    // over the layers below, and a state without a clip leaves them as they are.
    if (layers[li].fadeState >= 0 || def.weight < 1) {
      ApplyBlendedLayer(def, layers[li]);
    } else {
      const AnimState& s = def.states[layers[li].state];
      if (s.clip >= 0) ApplyClip(bound->clips[s.clip], layers[li].time);
    }
  }
}

void Animator::Snapshot(std::vector<LocalPose>& out) const {
  // Entries run parallel to blendSet, so the snapshots can be mixed index by index.
  out.resize(blendSet.size());
  for (size_t i = 0; i < blendSet.size(); ++i)
    if (const Transform* t = bindings[blendSet[i]].live)
      out[i] = LocalPose{t->LocalPosition(), t->LocalRotation(), t->LocalScale()};
}

void Animator::Restore(const std::vector<LocalPose>& pose) {
  for (size_t i = 0; i < blendSet.size(); ++i)
    if (Transform* t = bindings[blendSet[i]].live) {
      t->SetLocalPosition(pose[i].position);
      t->SetLocalRotation(pose[i].rotation);
      t->SetLocalScale(pose[i].scale);
    }
}

// A layer under a cross-fade or with a weight below 1: the pose below it (base), the state being
// left (from) and the current state (to) are each taken, then mixed: base -> (from -> to by the
// fade's progress) by the layer's weight. Only the transforms either clip animates take part.
void Animator::ApplyBlendedLayer(const AnimLayer& def, const LayerState& layer) {
  const AnimState& now = def.states[layer.state];
  const AnimState* left = layer.fadeState >= 0 ? &def.states[layer.fadeState] : nullptr;
  blendSet.clear();
  // Marks bindings already in the set, so one animated by both clips, or by several curves, is
  // taken once.
  inBlendSet.assign(bindings.size(), 0);
  for (const AnimState* s : {left, &now})
    if (s && s->clip >= 0)
      for (int b : clipBindings[s->clip])
        if (b >= 0 && !inBlendSet[b]) {
          inBlendSet[b] = 1;
          blendSet.push_back(b);
        }
  if (blendSet.empty()) return;
  Snapshot(blendBase);
  if (left && left->clip >= 0) {
    ApplyClip(bound->clips[left->clip], layer.fadeTime);
    Snapshot(blendFrom);
    // Without this, a property that just the old clip animates would leak into the snapshot of the
    // new state.
    Restore(blendBase);
  } else {
    // A state without a clip adds nothing, so the fade starts from the pose of the layers below.
    blendFrom = blendBase;
  }
  if (now.clip >= 0) ApplyClip(bound->clips[now.clip], layer.time);
  Snapshot(blendTo);
  // 0.1 s into a 0.4-second fade gives 0.25. With no fade it is 1, which leaves the weight as the
  // sole mix.
  float fade = left && layer.fadeDuration > 0 ? std::clamp(layer.fadeElapsed / layer.fadeDuration, 0.0f, 1.0f) : 1.0f;
  float w = def.weight;
  for (size_t i = 0; i < blendSet.size(); ++i) {
    Transform* t = bindings[blendSet[i]].live;
    if (!t) continue;
    const LocalPose &b = blendBase[i], &f = blendFrom[i], &o = blendTo[i];
    // The base comes second here, hence 1 - w: at weight 0.75 the result lies a quarter of the way
    // from the mixed state to the base, as with the rotation and scale below.
    Vector3 p = Vector3::Lerp(Vector3::Lerp(f.position, o.position, fade), b.position, 1 - w);
    Quaternion r = Quaternion::Slerp(b.rotation, Quaternion::Slerp(f.rotation, o.rotation, fade), w);
    Vector3 sc = Vector3::Lerp(b.scale, Vector3::Lerp(f.scale, o.scale, fade), w);
    t->SetLocalPosition(p);
    t->SetLocalRotation(r);
    t->SetLocalScale(sc);
  }
}

// ---- the frame's evaluation ----

void Animator::Evaluate(float dt) {
  if (!IsActiveAndEnabled() || !EnsureBound()) return;
  // A speed that is zero, negative or not finite freezes time, but the frame still runs, so the
  // pose is applied and condition transitions can fire.
  float scaled = dt * (std::isfinite(speed) && speed > 0 ? speed : 0.0f);
  if (!std::isfinite(scaled) || scaled < 0) scaled = 0;
  pending.clear();
  // All layers step before the pose is taken, and their events are just queued, so no event
  // receiver runs while states and pose are being worked out.
  for (size_t i = 0; i < layers.size(); ++i) StepLayer(static_cast<int>(i), scaled);
  ApplyPose(scaled);
  for (size_t i = 0; i < layers.size(); ++i)
    if (bound->layers[i].ikPass) {
      SendMessage(Owner(), "OnAnimatorIK", static_cast<int>(i));
      // A receiver may have disabled the animator; the remaining layers and the queued events are
      // then dropped.
      if (!IsActiveAndEnabled()) return;
    }
  DispatchEvents();
}

void Animator::DispatchEvents() {
  // The controller stays alive while its events run, even if a receiver swaps it.
  AnimatorControllerPtr keep = bound;
  std::vector<PendingEvent> events;
  // Moved to a local list, so the loop does not depend on `pending` while receivers run.
  events.swap(pending);
  for (const PendingEvent& p : events) {
    // A receiver may disable or remove this animator (a page closing itself): the rest is dropped.
    if (!IsActiveAndEnabled()) break;
    int received = SendMessage(Owner(), p.event->method, p.event->argument);
    // A method without a receiver is reported once by this animator, not on every pass of the
    // clip.
    if (received == 0 && std::find(missingReceivers.begin(), missingReceivers.end(), p.event->method) == missingReceivers.end()) {
      missingReceivers.push_back(p.event->method);
      Log::Warning("{}: animation event \"{}\" of controller \"{}\" has no receiver", Owner().Path(), p.event->method,
                   keep->id);
    }
  }
}

}  // namespace vk
