#include "session/RegisterSessionTypes.h"

#include "session/GameNetwork.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterSessionTypes() {
  RegisterType<GameNetwork>();
}

}  // namespace vk
