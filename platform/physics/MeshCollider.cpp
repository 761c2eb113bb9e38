/*
 * Turns vertex and index lists into a static Bullet triangle mesh. BuildShape checks the lists,
 * copies the triangles and returns a shape that owns the copy, or null with a message when the
 * input cannot be used.
 */
#include "platform/physics/MeshCollider.h"

#include <fmt/format.h>

#include "platform/physics/BulletConvert.h"

namespace vk {

namespace {

// Keeps the triangle data alive exactly as long as the shape that reads it.
struct MeshData {
  std::unique_ptr<btTriangleMesh> mesh;
};

// MeshData is the first base, so the mesh is created before the Bullet shape that points to it and
// destroyed after it.
class OwnedMeshShape : private MeshData, public btBvhTriangleMeshShape {
 public:
  explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> m)
      : MeshData{std::move(m)}, btBvhTriangleMeshShape(MeshData::mesh.get(), true) {}
};

}  // namespace

void MeshCollider::SetMesh(std::vector<Vector3> v, std::vector<int> t) {
  vertices = std::move(v);
  triangles = std::move(t);
  // New data with the same counts would not show up in ShapeFieldsChanged, so the rebuild is
  // requested explicitly.
  Rebuild();
}

std::unique_ptr<btCollisionShape> MeshCollider::BuildShape(const Vector3& scale, std::string& error) {
  if (triangles.empty()) {
    error = "mesh has no triangles";
    return nullptr;
  }
  if (triangles.size() % 3 != 0) {
    error = fmt::format("mesh has {} indices, not a multiple of 3", triangles.size());
    return nullptr;
  }
  for (const Vector3& v : vertices)
    if (!v.IsFinite()) {
      error = "mesh has a vertex that is not finite";
      return nullptr;
    }
  // Every index is checked before copying, because the loop that adds triangles looks vertices up
  // unchecked.
  for (int i : triangles)
    if (i < 0 || static_cast<size_t>(i) >= vertices.size()) {
      error = fmt::format("mesh index {} is outside its {} vertices", i, vertices.size());
      return nullptr;
    }
  if (!(scale.x > 0.0f) || !(scale.y > 0.0f) || !(scale.z > 0.0f)) {
    error = "mesh object has a zero scale";
    return nullptr;
  }
  // The flags choose 32-bit indices, so meshes beyond 65,535 vertices work, and three-component
  // vertices.
  auto mesh = std::make_unique<btTriangleMesh>(true, false);
  mesh->preallocateVertices(static_cast<int>(vertices.size()));
  mesh->preallocateIndices(static_cast<int>(triangles.size()));
  // Passing false skips the search for duplicate vertices, so each corner is stored separately: a
  // quad of 4 vertices and 6 indices stores 6.
  for (size_t i = 0; i < triangles.size(); i += 3)
    mesh->addTriangle(ToBt(vertices[triangles[i]]), ToBt(vertices[triangles[i + 1]]), ToBt(vertices[triangles[i + 2]]),
                      false);
  auto shape = std::make_unique<OwnedMeshShape>(std::move(mesh));
  shape->setLocalScaling(ToBt(scale));
  return shape;
}

}  // namespace vk
