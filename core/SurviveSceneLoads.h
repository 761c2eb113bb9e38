#pragma once
// Keeps its object across scene loads.
#include "platform/core/TypeBuilder.h"

namespace vk {

class SurviveSceneLoads : public Behaviour {
  VK_COMPONENT(SurviveSceneLoads, Behaviour)
 public:
  void OnStart() override;
};

}  // namespace vk
