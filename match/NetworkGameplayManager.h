#pragma once
// The match manager. It registers itself in the service registry when it is created and finds its
// chat log on its own object. (The match flow itself arrives with the match subsystem.)
#include "core/Vornik.h"
#include "match/ChatLog.h"
#include "platform/core/SceneObject.h"
#include "platform/core/TypeBuilder.h"

namespace vk {

class NetworkGameplayManager : public Behaviour {
  VK_COMPONENT(NetworkGameplayManager, Behaviour)
 public:
  Ref<ChatLog> chatLog;
  static void Reflect(TypeBuilder<NetworkGameplayManager>& t) {
    t.Field("chatLog", &NetworkGameplayManager::chatLog);
  }
  void OnCreate() override {
    Vornik::Of(*this).NetworkGameplay = this;
    if (!chatLog.Get()) chatLog = Owner().GetComponent<ChatLog>();
  }
  void ClearChat() {
    if (ChatLog* c = chatLog.Get()) c->Clear();
  }
};

}  // namespace vk
