/*
 * Turns static colliders into navigation bake input and hands it out one rectangle at a time.
 * FromWorld filters the colliders and feeds them to AddBox, AddTriangles or AddHeightfield, which
 * store world-space triangles or terrain grids and widen the shared bounds through Grow. Gather
 * then selects triangles through the XZ bins and cuts a window out of each overlapping terrain.
 * Finish adding before the first Gather: the bins are laid out from the bounds and triangle count
 * of that moment. That first call also writes the mutable bins, so it must complete before several
 * threads gather.
 */
#include "platform/nav/NavGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/nav/NavDigest.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/TerrainCollider.h"

namespace vk {

namespace {

Matrix4x4 ObjectMatrix(const Transform& t) { return t.LocalToWorldMatrix(); }

// Emits the triangle so that Recast's face normal (cross(b - a, c - a)) points up.
void PushUp(std::vector<float>& verts, std::vector<int>& idx, const Vector3& a, const Vector3& b, const Vector3& c) {
  // ny is the y component of cross(b - a, c - a). With a at the origin, b = (1, 0, 0) and c = (0,
  // 0, 1) it is -1, so b and c swap. A vertical triangle has ny = 0 and keeps its order.
  Vector3 e0 = b - a, e1 = c - a;
  float ny = e0.z * e1.x - e0.x * e1.z;
  // Taken before the vertices are appended, so it is the index of this triangle's first one.
  // Vertices are not shared between triangles here.
  int base = static_cast<int>(verts.size() / 3);
  const Vector3* order[3] = {&a, &b, &c};
  if (ny < 0.0f) std::swap(order[1], order[2]);
  for (const Vector3* v : order) {
    verts.push_back(v->x);
    verts.push_back(v->y);
    verts.push_back(v->z);
  }
  idx.push_back(base);
  idx.push_back(base + 1);
  idx.push_back(base + 2);
}

}  // namespace

NavGeometry NavGeometry::FromWorld(World& world, const Scene* scene, uint32_t layerMask) {
  NavGeometry g;
  for (SceneObject* o : world.AllObjects(false)) {
    if (scene && o->GetScene() != scene) continue;
    // The range test comes first because shifting by a negative count or by 32 or more is
    // undefined. Layer 3 passes when the mask contains bit value 8.
    if (o->Layer() < 0 || o->Layer() > 31 || !(layerMask & (1u << o->Layer()))) continue;
    for (Collider* c : o->GetComponents<Collider>()) {
      if (!c->Enabled() || c->isTrigger || c->AttachedRigidbody()) continue;
      // Tested ahead of the shape casts, so a character controller is skipped whatever shape it
      // might also match.
      if (dynamic_cast<CharacterController*>(c)) continue;
      Matrix4x4 m = ObjectMatrix(o->GetTransform());
      if (auto* box = dynamic_cast<BoxCollider*>(c)) {
        g.AddBox(m, box->center, box->size);
      } else if (auto* sphere = dynamic_cast<SphereCollider*>(c)) {
        // The cube encloses the sphere: radius 0.5 gives edges of 1.
        float d = sphere->radius * 2.0f;
        g.AddBox(m, sphere->center, Vector3{d, d, d});
      } else if (auto* capsule = dynamic_cast<CapsuleCollider*>(c)) {
        float d = capsule->radius * 2.0f;
        Vector3 size{d, d, d};
        // A capsule is never shorter than its diameter. Radius 0.5, height 2 and direction 1 give
        // a box of 1 × 2 × 1.
        float len = std::max(capsule->height, d);
        if (capsule->direction == 0) size.x = len;
        if (capsule->direction == 1) size.y = len;
        if (capsule->direction == 2) size.z = len;
        g.AddBox(m, capsule->center, size);
      } else if (auto* mesh = dynamic_cast<MeshCollider*>(c)) {
        std::vector<Vector3> world;
        world.reserve(mesh->vertices.size());
        // The centre is added in local space, before the matrix, so the object's rotation and
        // scale act on it as well.
        for (const Vector3& v : mesh->vertices) world.push_back(m.MultiplyPoint3x4(v + mesh->center));
        g.AddTriangles(world, mesh->triangles);
      } else if (auto* terrain = dynamic_cast<TerrainCollider*>(c)) {
        const HeightfieldData& data = terrain->Data();
        // The translation sits to the right of m, so the terrain's centre offset is applied in the
        // object's local space.
        if (data.IsValid()) g.AddHeightfield(data, m * Matrix4x4::TRS(terrain->center, Quaternion::Identity(), Vector3::One()));
      }
    }
  }
  return g;
}

void NavGeometry::Grow(const Vector3& p) {
  // The first point seeds both bounds; starting from the default zero vectors would wrongly pull
  // the world origin in.
  if (!hasBounds) {
    boundsMin = boundsMax = p;
    hasBounds = true;
  } else {
    boundsMin = Vector3::Min(boundsMin, p);
    boundsMax = Vector3::Max(boundsMax, p);
  }
}

// All or nothing: both checks run over the whole input before anything is appended, so a
// non-finite vertex or an out-of-range index leaves the geometry unchanged. One or two leftover
// indices at the end of tris are ignored.
void NavGeometry::AddTriangles(const std::vector<Vector3>& worldVertices, const std::vector<int>& tris) {
  int base = static_cast<int>(vertices.size());
  int count = static_cast<int>(worldVertices.size());
  for (const Vector3& v : worldVertices) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return;  // a bad mesh adds nothing
  }
  for (size_t i = 0; i + 2 < tris.size(); i += 3)
    if (tris[i] < 0 || tris[i] >= count || tris[i + 1] < 0 || tris[i + 1] >= count || tris[i + 2] < 0 ||
        tris[i + 2] >= count)
      return;
  for (const Vector3& v : worldVertices) {
    vertices.push_back(v);
    Grow(v);
  }
  // The incoming indices count from this mesh's own first vertex, so they are shifted past those
  // already stored: with base 8, triangle 0, 1, 3 becomes 8, 9, 11.
  for (size_t i = 0; i + 2 < tris.size(); i += 3)
    for (int k = 0; k < 3; ++k) indices.push_back(base + tris[i + k]);
}

void NavGeometry::AddBox(const Matrix4x4& toWorld, const Vector3& center, const Vector3& size) {
  // Written as a negated test so that NaN sizes are rejected along with zero and negative ones.
  if (!(size.x > 0.0f && size.y > 0.0f && size.z > 0.0f)) return;
  Vector3 h = size * 0.5f;
  std::vector<Vector3> corners;
  // The bits of i pick the side on x, y and z: corner 5 (binary 101) is +x, -y, +z. kFaces depends
  // on this numbering.
  for (int i = 0; i < 8; ++i) {
    Vector3 local{center.x + ((i & 1) ? h.x : -h.x), center.y + ((i & 2) ? h.y : -h.y),
                  center.z + ((i & 4) ? h.z : -h.z)};
    corners.push_back(toWorld.MultiplyPoint3x4(local));
  }
  // Six faces as two triangles each (orientation is fixed up when gathered).
  static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  std::vector<int> tris;
  for (const auto& f : kFaces) {
    // Splits the quad along its first and third corners: 0, 1, 3, 2 becomes 0, 1, 3 and 0, 3, 2.
    tris.insert(tris.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
  }
  AddTriangles(corners, tris);
}

void NavGeometry::AddHeightfield(const HeightfieldData& data, const Matrix4x4& toWorld) {
  if (!data.IsValid()) return;
  Terrain t;
  t.data = data;
  t.toWorld = toWorld;
  // Stored once so that Gather can map each query rectangle into the grid without inverting again.
  t.toLocal = toWorld.Inverse();
  Vector2 size = data.Size();
  bool first = true;
  // All eight corners are transformed because a rotated terrain can have its world extremes at any
  // of them. Size() is a 2D vector, so its y is the extent along local z.
  for (int i = 0; i < 8; ++i) {
    Vector3 local{(i & 1) ? size.x : 0.0f, (i & 2) ? data.MaxHeight() : data.MinHeight(), (i & 4) ? size.y : 0.0f};
    Vector3 w = toWorld.MultiplyPoint3x4(local);
    if (first) {
      t.min = t.max = w;
      first = false;
    } else {
      t.min = Vector3::Min(t.min, w);
      t.max = Vector3::Max(t.max, w);
    }
  }
  Grow(t.min);
  Grow(t.max);
  terrains.push_back(std::move(t));
}

uint64_t NavGeometry::Hash() const {
  NavDigest d;
  // The array's terminating zero is hashed with the text. Changing the tag changes every digest.
  const char tag[] = "navgeometry/1";
  d.Bytes(tag, sizeof tag);
  // Each list is preceded by its count, so values cannot shift from one list into the next and
  // give the same byte stream. Insertion order matters too, since the bytes are hashed in storage
  // order.
  d.Value(vertices.size());
  if (!vertices.empty()) d.Bytes(vertices.data(), vertices.size() * sizeof(Vector3));
  d.Value(indices.size());
  if (!indices.empty()) d.Bytes(indices.data(), indices.size() * sizeof(int));
  d.Value(terrains.size());
  // toLocal and the world bounds are left out because they derive from the grid and toWorld.
  for (const Terrain& t : terrains) {
    d.Value(t.data.SamplesX());
    d.Value(t.data.SamplesZ());
    d.Value(t.data.CellSizeX());
    d.Value(t.data.CellSizeZ());
    d.Bytes(t.data.Heights().data(), t.data.Heights().size() * sizeof(float));
    d.Bytes(t.toWorld.m, sizeof t.toWorld.m);
  }
  return d.h;
}

void NavGeometry::BuildBins() const {
  // binnedTriangles starts at SIZE_MAX, so the first call gets past this test even with no
  // triangles.
  if (binnedTriangles == triangleCount()) return;
  binnedTriangles = triangleCount();
  bins.clear();
  binsX = binsZ = 0;
  if (triangleCount() == 0) return;
  // The extra bin gives a vertex exactly on the upper bound its own cell: an extent of 64 makes 2
  // + 1 = 3 bins, and 64 / 32 lands in bin 2.
  binsX = std::max(1, static_cast<int>(std::ceil((boundsMax.x - boundsMin.x) / kBinSize)) + 1);
  binsZ = std::max(1, static_cast<int>(std::ceil((boundsMax.z - boundsMin.z) / kBinSize)) + 1);
  bins.assign(static_cast<size_t>(binsX) * binsZ, {});
  auto cell = [&](float v, float origin, int n) {
    return std::clamp(static_cast<int>(std::floor((v - origin) / kBinSize)), 0, n - 1);
  };
  for (size_t t = 0; t < triangleCount(); ++t) {
    const Vector3& a = vertices[indices[t * 3]];
    const Vector3& b = vertices[indices[t * 3 + 1]];
    const Vector3& c = vertices[indices[t * 3 + 2]];
    // A triangle is entered in each bin its XZ bounding rectangle touches, so a large one appears
    // several times and Gather has to remove the repeats.
    int x0 = cell(std::min({a.x, b.x, c.x}), boundsMin.x, binsX), x1 = cell(std::max({a.x, b.x, c.x}), boundsMin.x, binsX);
    int z0 = cell(std::min({a.z, b.z, c.z}), boundsMin.z, binsZ), z1 = cell(std::max({a.z, b.z, c.z}), boundsMin.z, binsZ);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) bins[static_cast<size_t>(z) * binsX + x].push_back(static_cast<uint32_t>(t));
  }
}

void NavGeometry::Gather(float minX, float minZ, float maxX, float maxZ, std::vector<float>& outVerts,
                         std::vector<int>& outIdx) const {
  BuildBins();
  if (!bins.empty()) {
    // Must map coordinates exactly as the lambda in BuildBins does, or lookups would miss bins.
    auto cell = [&](float v, float origin, int n) {
      return std::clamp(static_cast<int>(std::floor((v - origin) / kBinSize)), 0, n - 1);
    };
    std::vector<uint32_t> found;
    // Checked before clamping, which would otherwise move a rectangle outside the bounds onto the
    // border bins.
    if (maxX >= boundsMin.x && minX <= boundsMax.x && maxZ >= boundsMin.z && minZ <= boundsMax.z) {
      int x0 = cell(minX, boundsMin.x, binsX), x1 = cell(maxX, boundsMin.x, binsX);
      int z0 = cell(minZ, boundsMin.z, binsZ), z1 = cell(maxZ, boundsMin.z, binsZ);
      for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
          const auto& bin = bins[static_cast<size_t>(z) * binsX + x];
          found.insert(found.end(), bin.begin(), bin.end());
        }
    }
    // Sorting makes repeats adjacent for unique and emits triangles in insertion order,
    // independent of the bin walk.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (uint32_t t : found) {
      const Vector3& a = vertices[indices[t * 3]];
      const Vector3& b = vertices[indices[t * 3 + 1]];
      const Vector3& c = vertices[indices[t * 3 + 2]];
      // Bins are coarse, so each candidate's own bounds are tested. The comparisons are strict, so
      // triangles that just touch the rectangle stay.
      if (std::max({a.x, b.x, c.x}) < minX || std::min({a.x, b.x, c.x}) > maxX) continue;
      if (std::max({a.z, b.z, c.z}) < minZ || std::min({a.z, b.z, c.z}) > maxZ) continue;
      PushUp(outVerts, outIdx, a, b, c);
    }
  }
  for (const Terrain& t : terrains) {
    if (t.max.x < minX || t.min.x > maxX || t.max.z < minZ || t.min.z > maxZ) continue;
    // The rectangle in the terrain's local space (through all eight corners of the box it spans).
    float lx0 = 1e30f, lx1 = -1e30f, lz0 = 1e30f, lz1 = -1e30f;
    for (int i = 0; i < 8; ++i) {
      Vector3 w{(i & 1) ? maxX : minX, (i & 2) ? t.max.y : t.min.y, (i & 4) ? maxZ : minZ};
      Vector3 l = t.toLocal.MultiplyPoint3x4(w);
      lx0 = std::min(lx0, l.x);
      lx1 = std::max(lx1, l.x);
      lz0 = std::min(lz0, l.z);
      lz1 = std::max(lz1, l.z);
    }
    const HeightfieldData& d = t.data;
    // Rounding down at the low end and up at the high end keeps partly covered cells. With cells
    // of 2, local 3.5 to 8.1 becomes samples 1 to 5.
    int x0 = std::clamp(static_cast<int>(std::floor(lx0 / d.CellSizeX())), 0, d.SamplesX() - 1);
    int x1 = std::clamp(static_cast<int>(std::ceil(lx1 / d.CellSizeX())), 0, d.SamplesX() - 1);
    int z0 = std::clamp(static_cast<int>(std::floor(lz0 / d.CellSizeZ())), 0, d.SamplesZ() - 1);
    int z1 = std::clamp(static_cast<int>(std::ceil(lz1 / d.CellSizeZ())), 0, d.SamplesZ() - 1);
    // A window only one sample wide contains no cell.
    if (x1 <= x0 || z1 <= z0) continue;
    // Vertices of the window, then two triangles per cell split like the collider's.
    int w = x1 - x0 + 1;
    int base = static_cast<int>(outVerts.size() / 3);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) {
        Vector3 p = t.toWorld.MultiplyPoint3x4(Vector3{x * d.CellSizeX(), d.Height(x, z), z * d.CellSizeZ()});
        outVerts.push_back(p.x);
        outVerts.push_back(p.y);
        outVerts.push_back(p.z);
      }
    // Maps a grid sample to its output vertex, row by row. With x0 = 1, z0 = 0 and w = 5, sample
    // (2, 1) is base + 6.
    auto at = [&](int x, int z) { return base + (z - z0) * w + (x - x0); };
    auto push = [&](int a, int b, int c) {
      // These pointers stay valid because push appends only to outIdx; growing outVerts here could
      // move the storage.
      const float* pa = &outVerts[a * 3];
      const float* pb = &outVerts[b * 3];
      const float* pc = &outVerts[c * 3];
      float e0x = pb[0] - pa[0], e0z = pb[2] - pa[2], e1x = pc[0] - pa[0], e1z = pc[2] - pa[2];
      float ny = e0z * e1x - e0x * e1z;
      // Both triangles below already face up on an unrotated grid; the swap is for transforms that
      // mirror it or turn it over.
      if (ny < 0.0f) std::swap(b, c);
      outIdx.insert(outIdx.end(), {a, b, c});
    };
    for (int z = z0; z < z1; ++z)
      for (int x = x0; x < x1; ++x) {
        // Diagonal from (x, z + 1) to (x + 1, z).
        push(at(x, z), at(x, z + 1), at(x + 1, z));
        push(at(x + 1, z), at(x, z + 1), at(x + 1, z + 1));
      }
  }
}

}  // namespace vk
