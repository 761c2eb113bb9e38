#pragma once
// Loads SceneName at start, replacing the current scenes.
#include <string>

#include "platform/core/TypeBuilder.h"

namespace vk {

class NextScene : public Behaviour {
  VK_COMPONENT(NextScene, Behaviour)
 public:
  std::string SceneName = "mainmenu";
  static void Reflect(TypeBuilder<NextScene>& t) { t.Field("SceneName", &NextScene::SceneName); }
  void OnStart() override;
};

}  // namespace vk
