/*
 * Finds a world's registry among its systems, adding one when the lookup finds none, so callers
 * get a reference without a null test.
 */
#include "core/Vornik.h"

#include "platform/core/World.h"

namespace vk {

Vornik& Vornik::Of(World& world) {
  if (Vornik* v = world.GetSystem<Vornik>()) return *v;
  return world.AddSystem<Vornik>();
}

Vornik& Vornik::Of(const Object& o) { return Of(o.GetWorld()); }

}  // namespace vk
