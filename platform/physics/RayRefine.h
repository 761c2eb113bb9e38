#pragma once
// Exact ray intersection for the primitive shapes. Bullet finds ray hits on convex shapes with an
// iterative cast that stops within a few millimetres of the surface; for boxes and capsules we
// recompute the entry point in closed form, so hit points, distances and the order of nearly equal
// hits are exact. Internal to the physics layer.
#include <btBulletCollisionCommon.h>

namespace vk {

// Ray from `from` to `to` (world) against `shape` placed at `transform`. Returns false when the
// shape is not a box or capsule (leave Bullet's answer alone). Otherwise sets `hit` to whether
// the ray enters the shape from outside within the segment, and if so its fraction and world normal.
bool RefineRayHit(const btCollisionShape& shape, const btTransform& transform, const btVector3& from,
                  const btVector3& to, bool& hit, btScalar& fraction, btVector3& normal);

// The shape and world transform a ray hit on `object` refers to (a child of a body's compound when
// childIndex names one). Returns false if it cannot be resolved.
bool HitShape(const btCollisionObject* object, int childIndex, const btCollisionShape*& shape, btTransform& transform);

}  // namespace vk
