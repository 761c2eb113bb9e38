#include "match/RegisterMatchTypes.h"

#include "match/ChatLog.h"
#include "match/NetworkGameplayManager.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterMatchTypes() {
  RegisterType<NetworkGameplayManager>();
  RegisterType<ChatLog>();
}

}  // namespace vk
