#pragma once
// The animation system (the World's animation step, after frame updates and routines, before late
// updates): evaluates every enabled animator in the order they were enabled, and keeps the
// controllers they play. A controller is read once from <content root>/animation/<id>.json (or was
// added at run time with AddController) and shared by every animator that names it; a refused file
// is reported once and its animators stay without a controller (their parameters still work).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/anim/AnimatorController.h"
#include "platform/core/Ref.h"
#include "platform/core/WorldSystem.h"

namespace vk {

class Animator;

class AnimationSystem final : public WorldSystem {
 public:
  // The world's animation system, added on first use.
  static AnimationSystem& Of(World& world);
  explicit AnimationSystem(World& world) : world(&world) {}

  void Animate(World& world) override;

  // The controller with this id, loaded on first request; null (error set) when missing or bad.
  AnimatorControllerPtr GetController(const std::string& id, std::string* error = nullptr);
  // Adds (or replaces) a controller from JSON, as if it were a file. False (error set) when refused.
  bool AddController(const std::string& id, const nlohmann::json& json, std::string* error = nullptr);
  // Checks every controller file under <content root>/animation; one line per refused file.
  std::vector<std::string> ValidateAll();

  // ---- used by Animator ----
  void Register(Animator& a);
  void Unregister(Animator& a);
  size_t AnimatorCount() const { return animators.size(); }

 private:
  struct Entry {
    AnimatorControllerPtr controller;
    std::string error;
  };
  Entry Load(const std::string& id);

  World* world;
  std::map<std::string, Entry, std::less<>> controllers;
  std::vector<Ref<Animator>> animators;
};

}  // namespace vk
