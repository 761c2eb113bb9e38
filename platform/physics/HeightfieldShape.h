#pragma once
// The Bullet heightfield behind a TerrainCollider. It keeps its own copy of the heights (the
// collider's data may be rebuilt while the shape is still in the world) and offers an exact
// triangle walk for convex sweeps: Bullet's own walk widens the cell range by a cell on every side,
// so a capsule sweep on 1 m cells tests up to 18 triangles where 2 to 8 can be touched. Internal to
// the physics layer.
#include <vector>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include "platform/physics/HeightfieldData.h"

namespace vk {

struct HeightStore {
  std::vector<float> heights;
};

class HeightfieldShape : private HeightStore, public btHeightfieldTerrainShape {
 public:
  explicit HeightfieldShape(const HeightfieldData& d);

  // Every triangle whose bounds meet [aabbMin, aabbMax] (shape local space), in the same
  // triangulation Bullet uses (each cell split from (x, z + 1) to (x + 1, z)).
  void ProcessTrianglesExact(btTriangleCallback& callback, const btVector3& aabbMin, const btVector3& aabbMax) const;

 private:
  int samplesX;
  int samplesZ;
};

}  // namespace vk
