#include "ai/RegisterAITypes.h"

#include "ai/AIManager.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterAITypes() {
  RegisterType<AIManager>();
}

}  // namespace vk
