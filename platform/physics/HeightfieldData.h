#pragma once
// A regular grid of terrain heights, shared by the terrain collider and whoever draws the terrain.
// Samples are row-major: Height(x, z) = heights[z * samplesX + x], x along +X, z along +Z, with the
// sample (0, 0) at the grid's local origin and spacing cellSize. Each cell is split into two
// triangles along the diagonal from (x, z + 1) to (x + 1, z); HeightAt interpolates on the same
// triangles the collider uses, so a point drawn at HeightAt lies on the collision surface.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace vk {

class HeightfieldData {
 public:
  HeightfieldData() = default;

  // Checks and adopts a grid. Needs at least 2×2 samples, finite heights and positive cell sizes.
  static bool FromSamples(int samplesX, int samplesZ, float cellSizeX, float cellSizeZ, std::vector<float> heights,
                          HeightfieldData& out, std::string* error);
  // A deterministic rolling terrain from a seed: fractal value noise of `octaves` layers whose
  // largest features are about `featureSize` metres across, heights in [0, amplitude].
  static HeightfieldData Generate(uint64_t seed, int samplesX, int samplesZ, float cellSizeX, float cellSizeZ,
                                  float amplitude, float featureSize = 32.0f, int octaves = 4);

  bool IsValid() const { return samplesX >= 2 && samplesZ >= 2; }
  int SamplesX() const { return samplesX; }
  int SamplesZ() const { return samplesZ; }
  float CellSizeX() const { return cellSizeX; }
  float CellSizeZ() const { return cellSizeZ; }
  // Extent of the grid in local X and Z.
  Vector2 Size() const { return {cellSizeX * (samplesX - 1), cellSizeZ * (samplesZ - 1)}; }
  float MinHeight() const { return minHeight; }
  float MaxHeight() const { return maxHeight; }
  const std::vector<float>& Heights() const { return heights; }
  float Height(int x, int z) const { return heights[static_cast<size_t>(z) * samplesX + x]; }

  // Height of the surface above local (x, z), clamped to the grid's edge outside it.
  float HeightAt(float x, float z) const;
  // Upward unit normal of the triangle under local (x, z).
  Vector3 NormalAt(float x, float z) const;

 private:
  void ComputeRange();

  int samplesX = 0;
  int samplesZ = 0;
  float cellSizeX = 1.0f;
  float cellSizeZ = 1.0f;
  float minHeight = 0.0f;
  float maxHeight = 0.0f;
  std::vector<float> heights;
};

}  // namespace vk
