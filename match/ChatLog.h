#pragma once
// The chat text of the current match, local to each peer (display and input come with the chat
// subsystem).
#include <string>
#include <vector>

#include "platform/core/TypeBuilder.h"

namespace vk {

class ChatLog : public Behaviour {
  VK_COMPONENT(ChatLog, Behaviour)
 public:
  std::vector<std::string> Lines;
  void Clear() { Lines.clear(); }
};

}  // namespace vk
