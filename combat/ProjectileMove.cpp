/*
 * Books its object's destruction at start, then advances it by frame time: 100 units per second
 * over 0.02 s gives 2 units.
 */
#include "combat/ProjectileMove.h"

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"

namespace vk {

void ProjectileMove::OnStart() { GetWorld().Destroy(Owner(), lifeTime); }

void ProjectileMove::FrameUpdate() {
  Transform& t = GetTransform();
  t.SetPosition(t.Position() + t.Forward() * (Speed * GetWorld().Time().deltaTime));
}

}  // namespace vk
