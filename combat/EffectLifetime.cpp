/*
 * Schedules the owner's destruction at start; a negative Seconds counts as zero.
 */
#include "combat/EffectLifetime.h"

#include <algorithm>

#include "platform/core/World.h"

namespace vk {

void EffectLifetime::OnStart() { GetWorld().Destroy(Owner(), std::max(0.0f, Seconds)); }

}  // namespace vk
