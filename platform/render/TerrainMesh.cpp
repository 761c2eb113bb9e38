/*
 * Builds a terrain mesh from noise and answers height queries on it. Generate fills desc from the
 * public fields, shapes its samples and gives the mesh to the owner's renderer. SampleHeight reads
 * the same desc, so field edits affect neither until Generate runs again.
 */
#include "platform/render/TerrainMesh.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/math/Scalar.h"
#include "platform/render/MeshRenderer.h"

namespace vk {

void TerrainMesh::OnCreate() { Generate(); }

void TerrainMesh::Generate() {
  desc = TerrainDesc{};
  // Two samples a side at least, because the basin step divides by resolution - 1.
  desc.resolution = math::Clamp(resolution, 2, 513);
  desc.size = size > 0 ? size : 1;
  desc.height = height;
  desc.heights = PrimitiveMesh::NoiseHeights(seed, desc.resolution, octaves, frequency);
  // With floor 0.2 a sample of 0.6 becomes 0.5; the 1e-6 keeps the divisor above zero when floor
  // is 1.
  float f = math::Clamp01(floor);
  if (f > 0)
    for (float& h : desc.heights) h = (std::max(h, f) - f) / (1 - f + 1e-6f);
  if (basin > 0) {
    int res = desc.resolution;
    float cell = desc.size / (res - 1), half = desc.size * 0.5f;
    for (int z = 0; z < res; ++z)
      for (int x = 0; x < res; ++x) {
        float dx = x * cell - half, dz = z * cell - half;
        // With basin 20, distance 30 gives t = 0.5 and weight 0.5; from 40 outwards heights stay
        // unchanged.
        float t = math::Clamp01((std::sqrt(dx * dx + dz * dz) - basin) / basin);
        desc.heights[static_cast<size_t>(z) * res + x] *= t * t * (3 - 2 * t);
      }
  }
  for (const TerrainColorKey& k : colors) desc.colors.push_back({k.height, k.color});
  std::sort(desc.colors.begin(), desc.colors.end(),
            [](const TerrainColorStop& a, const TerrainColorStop& b) { return a.height < b.height; });
  auto* r = Owner().GetComponent<MeshRenderer>();
  if (!r) r = &Owner().AddComponent<MeshRenderer>();
  r->SetMesh(PrimitiveMesh::Terrain(desc));
}

float TerrainMesh::SampleHeight(float worldX, float worldZ) const {
  const Transform& t = GetTransform();
  Vector3 local = t.InverseTransformPoint({worldX, 0, worldZ});
  float h = PrimitiveMesh::SampleHeight(desc, local.x, local.z);
  return t.TransformPoint({local.x, h, local.z}).y;
}

}  // namespace vk
