#pragma once
// Animator: the parameter store an animation controller reads (integers, floats, booleans and
// triggers by name). Game code drives poses through these parameters; the state machine, clips and
// timed events that consume them are evaluated by the animation system in the frame's animation step.
#include <map>
#include <string>
#include <string_view>

#include "platform/core/TypeBuilder.h"

namespace vk {

class Animator : public Behaviour {
  VK_COMPONENT(Animator, Behaviour)
 public:
  std::string controller;  // animation controller asset id
  float speed = 1.0f;

  static void Reflect(TypeBuilder<Animator>& t) {
    t.Field("controller", &Animator::controller).Field("speed", &Animator::speed);
  }

  void SetInteger(std::string_view name, int value) { ints[std::string(name)] = value; }
  void SetFloat(std::string_view name, float value) { floats[std::string(name)] = value; }
  void SetBool(std::string_view name, bool value) { bools[std::string(name)] = value; }
  // A trigger stays set until the controller consumes it (or ResetTrigger).
  void SetTrigger(std::string_view name) { triggers[std::string(name)] = true; }
  void ResetTrigger(std::string_view name) { triggers[std::string(name)] = false; }

  int GetInteger(std::string_view name) const { return Find(ints, name, 0); }
  float GetFloat(std::string_view name) const { return Find(floats, name, 0.0f); }
  bool GetBool(std::string_view name) const { return Find(bools, name, false); }
  bool IsTriggerSet(std::string_view name) const { return Find(triggers, name, false); }
  // Reads and clears a trigger (what a transition does when it fires).
  bool ConsumeTrigger(std::string_view name) {
    auto it = triggers.find(std::string(name));
    if (it == triggers.end() || !it->second) return false;
    it->second = false;
    return true;
  }

 private:
  template <typename M, typename V>
  static V Find(const M& map, std::string_view name, V def) {
    auto it = map.find(std::string(name));
    return it == map.end() ? def : it->second;
  }
  std::map<std::string, int> ints;
  std::map<std::string, float> floats;
  std::map<std::string, bool> bools;
  std::map<std::string, bool> triggers;
};

}  // namespace vk
