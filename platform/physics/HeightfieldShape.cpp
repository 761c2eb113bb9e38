/*
 * Presents a copied height grid to Bullet as a terrain shape and walks just the cells that a query
 * box reaches in X and Z. Vertices are read back through Bullet, so its centring and scaling are
 * already included and the callback receives shape-local triangles.
 */
#include "platform/physics/HeightfieldShape.h"

#include <algorithm>
#include <cmath>

namespace vk {

// HeightStore is the first base, so the copied heights exist before Bullet takes their address and
// outlive the Bullet part on destruction.
HeightfieldShape::HeightfieldShape(const HeightfieldData& d)
    : HeightStore{d.Heights()},
      btHeightfieldTerrainShape(d.SamplesX(), d.SamplesZ(), HeightStore::heights.data(), d.MinHeight(), d.MaxHeight(),
                                1, false),
      samplesX(d.SamplesX()),
      samplesZ(d.SamplesZ()) {}

void HeightfieldShape::ProcessTrianglesExact(btTriangleCallback& callback, const btVector3& aabbMin,
                                             const btVector3& aabbMax) const {
  // Grid placement in local space, read from Bullet's own vertices.
  btVector3 origin, along;
  getVertex(0, 0, origin);
  getVertex(1, 1, along);
  const btScalar cellX = along.x() - origin.x(), cellZ = along.z() - origin.z();
  if (!(cellX > 0) || !(cellZ > 0)) return;
  auto cellRange = [](btScalar lo, btScalar hi, btScalar o, btScalar cell, int cells, int& first, int& last) {
    // With origin 0 and cell size 1, a box from 1.5 to 3.2 covers cells 1 to 3. A box beside the
    // grid gives first > last, so the loops do not run.
    first = std::max(0, static_cast<int>(std::floor((lo - o) / cell)));
    last = std::min(cells - 1, static_cast<int>(std::floor((hi - o) / cell)));
  };
  int x0, x1, z0, z1;
  cellRange(aabbMin.x(), aabbMax.x(), origin.x(), cellX, samplesX - 1, x0, x1);
  cellRange(aabbMin.z(), aabbMax.z(), origin.z(), cellZ, samplesZ - 1, z0, z1);
  btVector3 v[4], tri[3];
  auto test = [&](const btVector3& a, const btVector3& b, const btVector3& c, int index) {
    // The cell range looks at X and Z only, so triangles wholly above or below the box are dropped
    // here.
    btScalar lo = std::min({a.y(), b.y(), c.y()}), hi = std::max({a.y(), b.y(), c.y()});
    if (hi < aabbMin.y() || lo > aabbMax.y()) return;
    tri[0] = a;
    tri[1] = b;
    tri[2] = c;
    callback.processTriangle(tri, 0, index);
  };
  for (int z = z0; z <= z1; ++z) {
    for (int x = x0; x <= x1; ++x) {
      getVertex(x, z, v[0]);
      getVertex(x, z + 1, v[1]);
      getVertex(x + 1, z, v[2]);
      getVertex(x + 1, z + 1, v[3]);
      // Two numbers per cell, row by row: with 5 samples in X, cell (1, 2) gets 18 and 19.
      const int index = 2 * (z * (samplesX - 1) + x);
      test(v[0], v[1], v[2], index);
      test(v[2], v[1], v[3], index + 1);
    }
  }
}

}  // namespace vk
