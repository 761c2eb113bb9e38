/*
 * Adds only the bridge component to TypeRegistry, under its class type.
 */
#include "ai/RegisterAiTypes.h"

#include "ai/AgentMotorBridge.h"

namespace vk {

void RegisterAiTypes() { TypeRegistry::Add<AgentMotorBridge>(); }

}  // namespace vk
