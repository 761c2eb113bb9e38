/*
 * Rebuilds a tag's target list from the world, and empties shared collectors before the registry
 * lets go of them.
 */
#include "ai/AIManager.h"

#include "platform/core/World.h"

namespace vk {

void TargetCollector::SetTarget(const std::string& tag) {
  Targets.clear();
  for (SceneObject* o : world.FindAllWithTag(tag)) Targets.emplace_back(o);
}

void AIManager::ClearTargets() {
  for (auto& [tag, collector] : TargetList)
    if (collector) collector->Clear();
  TargetList = {};
}

}  // namespace vk
