#pragma once
// Triangle mesh data on the CPU. The GL backend uploads it on first use and again whenever Version()
// changes. Winding: triangles are clockwise seen from their front (outside), the left-handed
// convention; Dot(Cross(b - a, c - a), normal) > 0 for a front-facing triangle a, b, c.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/Bounds.h"
#include "platform/math/Color.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace vk {

struct MeshVertex {
  Vector3 position;
  Vector3 normal = Vector3::Up();
  Color color = Color::White();  // multiplied with the material colour
  Vector2 uv;
};

class Mesh {
 public:
  std::string name;
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;  // three per triangle

  // Recomputes the bounds and bumps the version; call after changing vertices or indices.
  void Finish();
  // Appends a triangle of existing vertices, flipping it if needed so that it faces along the
  // vertices' normals.
  void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
  uint32_t AddVertex(const MeshVertex& v) {
    vertices.push_back(v);
    return static_cast<uint32_t>(vertices.size() - 1);
  }

  const Bounds& LocalBounds() const { return bounds; }
  // Radius of the bounding sphere around the bounds' centre.
  float BoundingRadius() const { return radius; }
  uint64_t Version() const { return version; }
  size_t TriangleCount() const { return indices.size() / 3; }

 private:
  Bounds bounds;
  float radius = 0;
  uint64_t version = 0;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace vk
