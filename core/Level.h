#pragma once
// Activates the bot spawner that matches the stored difficulty ("Level": 0..3).
#include "platform/core/TypeBuilder.h"

namespace vk {

class Level : public Behaviour {
  VK_COMPONENT(Level, Behaviour)
 public:
  Ref<SceneObject> BotSpawner0;
  Ref<SceneObject> BotSpawner1;
  Ref<SceneObject> BotSpawner2;
  Ref<SceneObject> BotSpawner3;
  static void Reflect(TypeBuilder<Level>& t);
  void OnStart() override;
  void ModoEasy();
  void ModoMedium();
  void ModoHard();
  void ModoInsane();
};

}  // namespace vk
