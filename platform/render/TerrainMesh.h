#pragma once
// Generates a heightfield terrain mesh from a seed when created and hands it to the mesh renderer on
// the same object (adding one if missing). Heights are fractal value noise; vertex colours follow
// the height stops. The mesh spans local x, z in [0, size].
#include <cstdint>
#include <vector>

#include "platform/render/PrimitiveMesh.h"
#include "platform/render/Renderer.h"

namespace vk {

struct TerrainColorKey {
  VK_RECORD(TerrainColorKey)
  float height = 0;
  Color color = Color::White();
  static void Reflect(TypeBuilder<TerrainColorKey>& t) {
    t.Field("height", &TerrainColorKey::height).Field("color", &TerrainColorKey::color);
  }
};

class TerrainMesh : public Component {
  VK_COMPONENT(TerrainMesh, Component)
 public:
  uint32_t seed = 1;
  int resolution = 65;
  float size = 100;
  float height = 10;
  int octaves = 4;
  float frequency = 3;
  // Heights below this fraction of the range are flattened to it (lakes, valley floors).
  float floor = 0;
  // Radius (world units) of a flat valley floor at height 0 round the centre; heights rise back
  // smoothly over the same distance again. 0 = none.
  float basin = 0;
  std::vector<TerrainColorKey> colors;

  void OnCreate() override;
  // Rebuilds the mesh from the current fields.
  void Generate();
  // Terrain surface height (world y) under world point (x, z), from the generated samples.
  float SampleHeight(float worldX, float worldZ) const;
  const TerrainDesc& Desc() const { return desc; }

  static void Reflect(TypeBuilder<TerrainMesh>& t) {
    t.Field("seed", &TerrainMesh::seed)
        .Field("resolution", &TerrainMesh::resolution)
        .Field("size", &TerrainMesh::size)
        .Field("height", &TerrainMesh::height)
        .Field("octaves", &TerrainMesh::octaves)
        .Field("frequency", &TerrainMesh::frequency)
        .Field("floor", &TerrainMesh::floor)
        .Field("basin", &TerrainMesh::basin)
        .Field("colors", &TerrainMesh::colors)
        .Method("Generate", &TerrainMesh::Generate);
  }

 private:
  TerrainDesc desc;
};

}  // namespace vk
