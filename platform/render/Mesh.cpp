/*
 * Keeps a mesh's derived data in step with its vertices: Finish takes the min/max box, then the
 * farthest vertex from its centre as the radius, and draws a fresh version from a process-wide
 * counter.
 */
#include "platform/render/Mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vk {

namespace {
// Versions are unique across meshes so a backend cache keyed by (mesh, version) never confuses two.
std::atomic<uint64_t> nextVersion{1};
}  // namespace

void Mesh::Finish() {
  if (vertices.empty()) {
    bounds = Bounds{};
    radius = 0;
  } else {
    Vector3 lo = vertices[0].position, hi = lo;
    for (const MeshVertex& v : vertices) {
      lo = Vector3::Min(lo, v.position);
      hi = Vector3::Max(hi, v.position);
    }
    bounds = Bounds::FromMinMax(lo, hi);
    float r2 = 0;
    for (const MeshVertex& v : vertices) r2 = std::max(r2, (v.position - bounds.center).SqrMagnitude());
    radius = std::sqrt(r2);
  }
  version = nextVersion.fetch_add(1);
}

void Mesh::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
  const MeshVertex& va = vertices[a];
  const MeshVertex& vb = vertices[b];
  const MeshVertex& vc = vertices[c];
  Vector3 face = Vector3::Cross(vb.position - va.position, vc.position - va.position);
  Vector3 n = va.normal + vb.normal + vc.normal;
  // The summed normals say which side is outside; a negative dot product means b and c must trade
  // places. Zero-area triangles keep their order.
  if (Vector3::Dot(face, n) < 0) std::swap(b, c);
  indices.push_back(a);
  indices.push_back(b);
  indices.push_back(c);
}

}  // namespace vk
