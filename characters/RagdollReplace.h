#pragma once
// On a dead body: once DisableDelay seconds have passed and the body has come to rest, freezes it
// (every rigid body kinematic, every collider removed) and removes itself.
#include "platform/core/TypeBuilder.h"

namespace vk {

class RagdollReplace : public Behaviour {
  VK_COMPONENT(RagdollReplace, Behaviour)
 public:
  float DisableDelay = 5;
  Ref<SceneObject> RootRagdoll;
  float timeTemp = 0;

  static void Reflect(TypeBuilder<RagdollReplace>& t) {
    t.Field("DisableDelay", &RagdollReplace::DisableDelay).Field("RootRagdoll", &RagdollReplace::RootRagdoll);
  }
  void OnStart() override;
  void FrameUpdate() override;
  void Freeze();
};

}  // namespace vk
