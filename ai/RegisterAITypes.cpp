/*
 * Passes both AI components to RegisterType, one call for each class.
 */
#include "ai/RegisterAITypes.h"

#include "ai/AIManager.h"
#include "ai/AgentMotorBridge.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterAITypes() {
  RegisterType<AIManager>();
  RegisterType<AgentMotorBridge>();
}

}  // namespace vk
