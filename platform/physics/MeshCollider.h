#pragma once
// A static triangle mesh: `vertices` in object local space, `triangles` as index triples. It never
// joins a moving body; on an object with a kinematic body it follows the object like a static
// collider. The shape is rebuilt when the number of vertices or indices changes, or after Rebuild()
// (or SetMesh) when the data is edited in place.
#include <vector>

#include "platform/physics/Collider.h"

namespace vk {

class MeshCollider : public Collider {
  VK_COMPONENT(MeshCollider, Collider)
 public:
  std::vector<Vector3> vertices;
  std::vector<int> triangles;

  static void Reflect(TypeBuilder<MeshCollider>& t) {
    t.Field("vertices", &MeshCollider::vertices).Field("triangles", &MeshCollider::triangles);
  }
  void SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles);

 protected:
  std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, std::string& error) override;
  bool ShapeFieldsChanged() const override {
    return vertices.size() != builtVertices || triangles.size() != builtIndices;
  }
  void RememberShapeFields() override {
    builtVertices = vertices.size();
    builtIndices = triangles.size();
  }
  bool CanJoinBody() const override { return false; }

 private:
  size_t builtVertices = 0;
  size_t builtIndices = 0;
};

}  // namespace vk
