/*
 * Asks the world at start to keep the owning object.
 */
#include "core/SurviveSceneLoads.h"

#include "platform/core/World.h"

namespace vk {

void SurviveSceneLoads::OnStart() { GetWorld().KeepAcrossSceneLoads(Owner()); }

}  // namespace vk
