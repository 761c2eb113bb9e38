#pragma once
// The AI target registry: per tag, the objects that currently carry it. (The shooters and animals
// that read it come with the AI subsystem.)
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/TypeBuilder.h"

namespace vk {

class World;

// The holders of one tag at the last scan.
class TargetCollector {
 public:
  TargetCollector(World& world, const std::string& tag) : world(world) { SetTarget(tag); }
  std::vector<Ref<SceneObject>> Targets;
  bool IsActive = false;
  // Rescans: every object that carries the tag now.
  void SetTarget(const std::string& tag);
  void Clear() { Targets.clear(); }

 private:
  World& world;
};

class AIManager : public Behaviour {
  VK_COMPONENT(AIManager, Behaviour)
 public:
  std::map<std::string, std::shared_ptr<TargetCollector>> TargetList;
  int TargetTypeCount = 0;
  float UpdateInterval = 0.1f;
  float timeTmp = 0;
  std::string PlayerTag = "Player";

  static void Reflect(TypeBuilder<AIManager>& t) {
    t.Field("UpdateInterval", &AIManager::UpdateInterval).Field("PlayerTag", &AIManager::PlayerTag);
  }
  // Clears every collector, then starts a new, empty registry.
  void ClearTargets();
};

}  // namespace vk
