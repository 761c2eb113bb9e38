#pragma once
// The banner shown while a client connects: "Connecting to server", replaced by "Connecting Time out"
// (and the loading object hidden) when the connection is not made within Timeout seconds. The
// session marks it connected as soon as the connection is established. The attempt itself is not
// cancelled.
#include "platform/core/TypeBuilder.h"
#include "platform/ui/Text.h"

namespace vk {

class ConnectingEvent : public Behaviour {
  VK_COMPONENT(ConnectingEvent, Behaviour)
 public:
  Ref<Text> TextInfo;
  float Timeout = 10.0f;
  Ref<SceneObject> Preloading;
  double timeTemp = 0;
  bool conneted = false;

  static void Reflect(TypeBuilder<ConnectingEvent>& t);
  void OnEnable() override;
  void FrameUpdate() override;

 private:
  void Show(const char* text);
};

}  // namespace vk
