/*
 * Draws a random point around the spawner and drops it onto the ground.
 */
#include "core/PlayerSpawner.h"

#include <cmath>

#include "platform/core/World.h"
#include "platform/physics/Physics.h"
#include "platform/random/Random.h"

namespace vk {

void PlayerSpawner::Reflect(TypeBuilder<PlayerSpawner>& t) { t.Field("Offset", &PlayerSpawner::Offset); }

Vector3 PlayerSpawner::SpawnPoint() {
  const Vector3 scale = GetTransform().LocalScale();
  // The engine's integer range: the upper bound is excluded, an empty range gives the lower bound.
  const int halfX = static_cast<int>(std::trunc(scale.x * 0.5f));
  // Halves are cut to whole units: a scale of 5 gives 2, so offsets run from -2 to 1, and a scale
  // of 1 gives 0.
  const int halfZ = static_cast<int>(std::trunc(scale.z * 0.5f));
  const int x = Random::Global().Range(-halfX, halfX);
  const int z = Random::Global().Range(-halfZ, halfZ);
  // The offsets follow the world axes; turning the spawner does not turn its area.
  const Vector3 point = GetTransform().Position() + Vector3{static_cast<float>(x), 0, static_cast<float>(z)};
  return DetectGround(point);
}

Vector3 PlayerSpawner::DetectGround(const Vector3& position) {
  RaycastHit hit;
  if (Physics::Raycast(GetWorld(), position, Vector3{0, -1, 0}, hit, kGroundProbe)) return hit.point + Offset;
  return position;
}

}  // namespace vk
