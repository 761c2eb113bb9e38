/*
 * Builds two kinds of mesh in OnCreate and gives each to the MeshRenderer of its own object, which
 * RendererOf finds or adds. The terrain mesh copies the collider's heights, stored as fractions of
 * the top height, and takes its colours from keys sorted by height. The ring wall is computed from
 * its segment count alone. Nothing here rebuilds a mesh when a field or the collider changes
 * later.
 */
#include "match/TerrainSurface.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/math/Scalar.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/render/MeshRenderer.h"

namespace vk {

namespace {
MeshRenderer& RendererOf(SceneObject& o) {
  auto* r = o.GetComponent<MeshRenderer>();
  return r ? *r : o.AddComponent<MeshRenderer>();
}
}  // namespace

void TerrainSurface::OnCreate() {
  auto* collider = Owner().GetComponent<TerrainCollider>();
  if (!collider) {
    Log::Error("TerrainSurface on {}: no TerrainCollider on the object", Owner().Name());
    return;
  }
  const HeightfieldData& data = collider->Data();
  if (!data.IsValid() || data.SamplesX() != data.SamplesZ() || std::fabs(data.CellSizeX() - data.CellSizeZ()) > 1e-4f ||
      data.MinHeight() < 0) {
    Log::Error("TerrainSurface on {}: the grid must be square with equal cells and heights >= 0", Owner().Name());
    return;
  }
  TerrainDesc desc;
  desc.resolution = data.SamplesX();
  desc.size = data.Size().x;
  // The floor of 0.001 keeps the division below defined on flat ground at height 0. With a top of
  // 40, a sample of 10 is stored as 0.25.
  desc.height = std::max(data.MaxHeight(), 1e-3f);
  desc.heights.reserve(data.Heights().size());
  for (float h : data.Heights()) desc.heights.push_back(h / desc.height);
  for (const TerrainColorKey& k : colors) desc.colors.push_back({k.height, k.color});
  std::sort(desc.colors.begin(), desc.colors.end(),
            [](const TerrainColorStop& a, const TerrainColorStop& b) { return a.height < b.height; });
  RendererOf(Owner()).SetMesh(PrimitiveMesh::Terrain(desc));
}

void RingWallMesh::OnCreate() {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "ring_wall";
  int n = math::Clamp(segments, 3, 1024);
  // Two faces per quad (outward and inward) so the wall is seen from both sides.
  for (int side = 0; side < 2; ++side) {
    float facing = side == 0 ? 1.0f : -1.0f;
    uint32_t base = static_cast<uint32_t>(mesh->vertices.size());
    // One column more than there are segments: the last lies on the first but has u = 1, so the
    // texture does not run backwards across the seam.
    for (int i = 0; i <= n; ++i) {
      float a = static_cast<float>(i) / n * 2.0f * math::kPi;
      Vector3 dir{std::cos(a), 0, std::sin(a)};
      for (float y : {-1.0f, 1.0f}) {
        MeshVertex v;
        v.position = Vector3{dir.x * 0.5f, y, dir.z * 0.5f};
        v.normal = dir * facing;
        v.uv = Vector2{static_cast<float>(i) / n, y * 0.5f + 0.5f};
        mesh->AddVertex(v);
      }
    }
    for (int i = 0; i < n; ++i) {
      // Each column adds its bottom vertex, then its top, so a and b are column i and c and d are
      // column i + 1.
      uint32_t a = base + 2 * i, b = a + 1, c = a + 2, d = a + 3;
      mesh->AddTriangle(a, b, c);
      mesh->AddTriangle(c, b, d);
    }
  }
  mesh->Finish();
  RendererOf(Owner()).SetMesh(mesh);
}

}  // namespace vk
