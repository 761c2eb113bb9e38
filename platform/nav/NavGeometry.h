#pragma once
// NavGeometry: the world-space surfaces a navigation mesh is baked from — triangles (from boxes,
// meshes and the boxes standing in for round shapes) and heightfield terrains kept as grids, so a
// square kilometre of terrain is turned into triangles one tile at a time and never all at once.
//
// Triangles are treated as two-sided: whichever side faces up is the walkable one, so content
// meshes need no particular winding.
#include <cstdint>
#include <vector>

#include "platform/math/Matrix4x4.h"
#include "platform/math/Vector3.h"
#include "platform/physics/HeightfieldData.h"

namespace vk {

class Scene;
class World;

class NavGeometry {
 public:
  // The static colliders of one scene (or of every loaded scene when scene is null): enabled,
  // on an object active in the hierarchy, not a trigger, not part of a rigid body, not a character
  // controller, and on a layer in layerMask. Spheres and capsules count as their local box.
  static NavGeometry FromWorld(World& world, const Scene* scene, uint32_t layerMask);

  void AddTriangles(const std::vector<Vector3>& worldVertices, const std::vector<int>& indices);
  // A box of full edge lengths `size` around `center`, in the space of toWorld.
  void AddBox(const Matrix4x4& toWorld, const Vector3& center, const Vector3& size);
  // A terrain grid whose sample (0, 0) is at toWorld's local origin.
  void AddHeightfield(const HeightfieldData& data, const Matrix4x4& toWorld);

  bool Empty() const { return triangleCount() == 0 && terrains.empty(); }
  // World bounds of everything added (zero when empty).
  Vector3 BoundsMin() const { return boundsMin; }
  Vector3 BoundsMax() const { return boundsMax; }
  // A 64-bit digest of every input value (positions, indices, heights, transforms): two
  // geometries with the same digest bake to the same mesh.
  uint64_t Hash() const;

  // Appends the triangles that may overlap the rectangle [minX, maxX] × [minZ, maxZ], each wound
  // so that its face normal points up (what Recast reads as walkable).
  void Gather(float minX, float minZ, float maxX, float maxZ, std::vector<float>& vertices,
              std::vector<int>& indices) const;
  size_t TriangleCount() const { return triangleCount(); }

 private:
  struct Terrain {
    HeightfieldData data;
    Matrix4x4 toWorld;
    Matrix4x4 toLocal;
    Vector3 min, max;  // world bounds
  };
  size_t triangleCount() const { return indices.size() / 3; }
  void Grow(const Vector3& p);
  void BuildBins() const;

  std::vector<Vector3> vertices;
  std::vector<int> indices;
  std::vector<Terrain> terrains;
  Vector3 boundsMin, boundsMax;
  bool hasBounds = false;

  // Triangles binned on a coarse XZ grid so a tile only looks at its neighbourhood. Built lazily
  // (before a bake starts its threads) and read-only afterwards.
  mutable std::vector<std::vector<uint32_t>> bins;
  mutable int binsX = 0, binsZ = 0;
  mutable size_t binnedTriangles = SIZE_MAX;
  static constexpr float kBinSize = 32.0f;
  friend class NavMeshBuilder;
};

}  // namespace vk
