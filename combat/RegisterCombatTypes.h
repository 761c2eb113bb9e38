#pragma once

namespace vk {

// Registers the combat/ folder's classes (rays, hit boxes, crosshair, projectiles, explosions, impact
// sounds, the equipment templates): each by one call that covers reflection and, for networked
// classes, the network class table. Called by RegisterAllTypes.
void RegisterCombatTypes();

}  // namespace vk
