/*
 * Adds the nav agent and nav surface component types to the TypeRegistry.
 */
#include "platform/nav/RegisterNavTypes.h"

#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshSurface.h"

namespace vk {

void RegisterNavTypes() {
  TypeRegistry::Add<NavMeshAgent>();
  TypeRegistry::Add<NavMeshSurface>();
}

}  // namespace vk
