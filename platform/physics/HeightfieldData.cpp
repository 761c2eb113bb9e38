/*
 * Builds height grids, either by adopting checked samples or by summing octaves of seeded value
 * noise, and answers height and normal queries on them. Both builders fill a local grid and
 * compute its range last, so the stored minimum and maximum match the heights. The queries clamp
 * the point to the grid, find its cell, choose one of the cell's two triangles and work from that
 * triangle's corners.
 */
#include "platform/physics/HeightfieldData.h"

#include <algorithm>
#include <cmath>

#include "platform/math/Scalar.h"
#include "platform/random/Random.h"

namespace vk {

namespace {

// Value noise lattice: a fixed table of random values indexed by a hash of the lattice point.
class Lattice {
 public:
  // One generator feeds the values first and the shuffle second, so changing the number or order
  // of draws changes the terrain that a given seed produces.
  explicit Lattice(uint64_t seed) {
    Random r(seed);
    for (float& v : values) v = r.Range(0.0f, 1.0f);
    for (int i = 0; i < kSize; ++i) perm[i] = static_cast<uint16_t>(i);
    for (int i = kSize - 1; i > 0; --i) std::swap(perm[i], perm[r.Range(0, i + 1)]);
  }
  // Masking wraps negative coordinates too (-1 becomes 255), so the pattern repeats every 256
  // lattice points along each axis.
  float At(int x, int z) const {
    int h = perm[(perm[x & kMask] + z) & kMask];
    return values[h];
  }
  // Smooth interpolation between lattice values at point (x, z) in lattice units.
  float Sample(float x, float z) const {
    // A plain cast would round towards zero; floor puts -0.25 in cell -1 with a fraction of 0.75.
    float fx = std::floor(x), fz = std::floor(z);
    int ix = static_cast<int>(fx), iz = static_cast<int>(fz);
    float tx = x - fx, tz = z - fz;
    // This weight has zero slope at both ends, which hides creases along lattice lines; 0.25
    // becomes 0.15625.
    tx = tx * tx * (3.0f - 2.0f * tx);
    tz = tz * tz * (3.0f - 2.0f * tz);
    float a = math::LerpUnclamped(At(ix, iz), At(ix + 1, iz), tx);
    float b = math::LerpUnclamped(At(ix, iz + 1), At(ix + 1, iz + 1), tx);
    return math::LerpUnclamped(a, b, tz);
  }

 private:
  static constexpr int kSize = 256;
  static constexpr int kMask = kSize - 1;
  float values[kSize];
  uint16_t perm[kSize];
};

}  // namespace

bool HeightfieldData::FromSamples(int sx, int sz, float cx, float cz, std::vector<float> h, HeightfieldData& out,
                                  std::string* error) {
  // Failing leaves out as it was, because out is assigned only after every check has passed.
  auto fail = [&](std::string what) {
    if (error) *error = std::move(what);
    return false;
  };
  if (sx < 2 || sz < 2) return fail("a heightfield needs at least 2 x 2 samples");
  if (sx > 8193 || sz > 8193) return fail("a heightfield may have at most 8193 samples per side");
  // The negated comparisons also reject NaN, which compares false with everything.
  if (!(cx > 0.0f) || !(cz > 0.0f) || !std::isfinite(cx) || !std::isfinite(cz))
    return fail("heightfield cell sizes must be positive");
  // Height indexes the vector without a bounds check, so the count must match exactly.
  if (h.size() != static_cast<size_t>(sx) * static_cast<size_t>(sz))
    return fail("heightfield has " + std::to_string(h.size()) + " heights, expected " + std::to_string(sx) + " x " +
                std::to_string(sz));
  for (float v : h)
    if (!std::isfinite(v) || std::fabs(v) > 1e6f) return fail("heightfield holds a height that is not finite");
  HeightfieldData d;
  d.samplesX = sx;
  d.samplesZ = sz;
  d.cellSizeX = cx;
  d.cellSizeZ = cz;
  d.heights = std::move(h);
  d.ComputeRange();
  out = std::move(d);
  return true;
}

HeightfieldData HeightfieldData::Generate(uint64_t seed, int sx, int sz, float cx, float cz, float amplitude,
                                          float featureSize, int octaves) {
  // Unusable arguments are replaced rather than reported; a NaN or negative cell size becomes 1,
  // for example.
  HeightfieldData d;
  d.samplesX = std::max(sx, 2);
  d.samplesZ = std::max(sz, 2);
  d.cellSizeX = cx > 0.0f ? cx : 1.0f;
  d.cellSizeZ = cz > 0.0f ? cz : 1.0f;
  if (!(featureSize > 0.0f)) featureSize = 32.0f;
  octaves = std::clamp(octaves, 1, 12);
  if (!std::isfinite(amplitude)) amplitude = 0.0f;
  Lattice lattice(seed);
  d.heights.resize(static_cast<size_t>(d.samplesX) * d.samplesZ);
  // The sum of the octave weights: four octaves give 1 + 0.5 + 0.25 + 0.125 = 1.875, and dividing
  // by it keeps heights between 0 and amplitude.
  float norm = 0.0f;
  for (int o = 0, w = 1; o < octaves; ++o, w *= 2) norm += 1.0f / static_cast<float>(w);
  for (int z = 0; z < d.samplesZ; ++z) {
    for (int x = 0; x < d.samplesX; ++x) {
      // Positions are measured in features: with cells of 1 and a feature size of 32, sample 64
      // lands on lattice point 2.
      float px = x * d.cellSizeX / featureSize, pz = z * d.cellSizeZ / featureSize;
      float sum = 0.0f, weight = 1.0f, freq = 1.0f;
      for (int o = 0; o < octaves; ++o) {
        // Offsetting each octave keeps the layers from lining up at the origin.
        sum += weight * lattice.Sample(px * freq + 17.3f * o, pz * freq + 31.7f * o);
        weight *= 0.5f;
        freq *= 2.0f;
      }
      d.heights[static_cast<size_t>(z) * d.samplesX + x] = amplitude * sum / norm;
    }
  }
  d.ComputeRange();
  return d;
}

void HeightfieldData::ComputeRange() {
  if (heights.empty()) {
    minHeight = maxHeight = 0.0f;
    return;
  }
  auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
  minHeight = *lo;
  maxHeight = *hi;
}

float HeightfieldData::HeightAt(float x, float z) const {
  if (!IsValid()) return 0.0f;
  float gx = math::Clamp(x / cellSizeX, 0.0f, static_cast<float>(samplesX - 1));
  float gz = math::Clamp(z / cellSizeZ, 0.0f, static_cast<float>(samplesZ - 1));
  // On the far edge of 5 samples gx is 4, so the cell is held at 3 with a fraction of 1 and ix + 1
  // stays inside the grid.
  int ix = std::min(static_cast<int>(gx), samplesX - 2);
  int iz = std::min(static_cast<int>(gz), samplesZ - 2);
  float fx = gx - ix, fz = gz - iz;
  float h00 = Height(ix, iz), h10 = Height(ix + 1, iz), h01 = Height(ix, iz + 1), h11 = Height(ix + 1, iz + 1);
  // The diagonal is where fx + fz is 1, and each side is a plane through three corners. With h00 =
  // 0, h10 = 2, h01 = 4, fx = 0.25 and fz = 0.5 the height is 0.5 + 2 = 2.5.
  if (fx + fz <= 1.0f) return h00 + (h10 - h00) * fx + (h01 - h00) * fz;
  return h11 + (h01 - h11) * (1.0f - fx) + (h10 - h11) * (1.0f - fz);
}

Vector3 HeightfieldData::NormalAt(float x, float z) const {
  if (!IsValid()) return Vector3::Up();
  float gx = math::Clamp(x / cellSizeX, 0.0f, static_cast<float>(samplesX - 1));
  float gz = math::Clamp(z / cellSizeZ, 0.0f, static_cast<float>(samplesZ - 1));
  int ix = std::min(static_cast<int>(gx), samplesX - 2);
  int iz = std::min(static_cast<int>(gz), samplesZ - 2);
  float fx = gx - ix, fz = gz - iz;
  float h00 = Height(ix, iz), h10 = Height(ix + 1, iz), h01 = Height(ix, iz + 1), h11 = Height(ix + 1, iz + 1);
  float dhdx, dhdz;
  // The triangle choice must match HeightAt. Slopes are constant within a triangle, so the normal
  // changes abruptly at its edges.
  if (fx + fz <= 1.0f) {
    dhdx = (h10 - h00) / cellSizeX;
    dhdz = (h01 - h00) / cellSizeZ;
  } else {
    dhdx = (h11 - h01) / cellSizeX;
    dhdz = (h11 - h10) / cellSizeZ;
  }
  return Vector3{-dhdx, 1.0f, -dhdz}.Normalized();
}

}  // namespace vk
