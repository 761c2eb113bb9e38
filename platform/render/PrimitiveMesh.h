#pragma once
// Meshes generated in code: the stock shapes and a heightfield terrain. Sizes follow the usual
// primitives: a unit box and sphere, a 2-unit-tall capsule and cylinder along Y, a 10 x 10 plane in
// XZ facing up. All are centred on the origin (the terrain starts at its corner, see below).
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/render/Mesh.h"

namespace vk {

enum class PrimitiveType : uint8_t { Box, Sphere, Capsule, Cylinder, Plane, Quad };

// Height-to-colour stop for terrain vertex colours; stops sorted by height.
struct TerrainColorStop {
  float height;  // world units
  Color color;
};

struct TerrainDesc {
  int resolution = 65;   // samples per side (at least 2): resolution - 1 cells
  float size = 100;      // world units per side; the mesh spans x, z in [0, size]
  float height = 10;     // heights (0..1) are scaled by this
  std::vector<float> heights;  // resolution * resolution values in 0..1, row by row along +z; empty = flat
  std::vector<TerrainColorStop> colors;  // empty = white
  bool flatShaded = true;  // one normal per triangle (the low-poly look)
};

class PrimitiveMesh {
 public:
  // Shared, immutable instances of the stock shapes (built once).
  static MeshPtr Get(PrimitiveType type);
  // "box", "sphere", "capsule", "cylinder", "plane", "quad" (case-insensitive); null for others.
  static MeshPtr Get(std::string_view name);
  static bool ParseName(std::string_view name, PrimitiveType& out);

  static MeshPtr Box(Vector3 size = Vector3::One());
  static MeshPtr Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
  static MeshPtr Capsule(float radius = 0.5f, float height = 2, int segments = 24, int rings = 16);
  static MeshPtr Cylinder(float radius = 0.5f, float height = 2, int segments = 24);
  static MeshPtr Plane(float size = 10, int subdivisions = 1);
  static MeshPtr Quad(float size = 1);  // in XY facing -Z (towards a default camera)
  static MeshPtr Terrain(const TerrainDesc& desc);

  // Deterministic fractal value noise in 0..1 for terrain heights: `resolution`^2 samples.
  static std::vector<float> NoiseHeights(uint32_t seed, int resolution, int octaves = 4, float frequency = 3);
  // Height of a terrain mesh at world-local (x, z), bilinear between samples; clamped at the edges.
  static float SampleHeight(const TerrainDesc& desc, float x, float z);
};

}  // namespace vk
