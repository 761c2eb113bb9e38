/*
 * Builds a Detour navigation mesh from baked tiles and answers position, path, random point and
 * ray queries on it. Create loads the tiles and prepares the query object and filter; the query
 * methods then snap their start through Nearest and continue from the polygon it returns. The
 * query object and the path buffers are shared between calls, so one instance must not serve
 * several threads at once.
 */
#include "platform/nav/NavMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <fmt/format.h>

#include "platform/nav/NavMeshBuilder.h"
#include "platform/random/Random.h"

// References travel as uint32_t through Nearest and NavHit, where a 64-bit dtPolyRef would be cut
// off.
static_assert(sizeof(dtPolyRef) == sizeof(uint32_t), "polygon references are 32-bit in this build");

namespace vk {

namespace {

// Relies on x, y and z being consecutive floats, as Detour reads three values from the pointer.
inline const float* F(const Vector3& v) { return &v.x; }

}  // namespace

std::unique_ptr<NavMesh> NavMesh::Create(const NavMeshData& data, std::string* error) {
  auto fail = [&](const std::string& e) -> std::unique_ptr<NavMesh> {
    if (error) *error = e;
    return nullptr;
  };
  std::unique_ptr<NavMesh> nm(new NavMesh());
  nm->settings = data.settings;
  nm->inputsHash = data.inputsHash;
  // These are half sizes of the search box, with a vertical reach of at least 2: an agent height
  // of 3 gives (2, 3, 2).
  nm->queryExtents = Vector3{2.0f, std::max(2.0f, data.settings.agentHeight), 2.0f};
  nm->mesh = dtAllocNavMesh();
  nm->query = dtAllocNavMeshQuery();
  if (!nm->mesh || !nm->query) return fail("out of memory for the navigation mesh");
  dtNavMeshParams params{};
  params.orig[0] = data.origin.x;
  params.orig[1] = data.origin.y;
  params.orig[2] = data.origin.z;
  params.tileWidth = data.tileWorldSize;
  params.tileHeight = data.tileWorldSize;
  params.maxTiles = data.tilesX * data.tilesZ;
  params.maxPolys = data.maxPolysPerTile;
  // Detour packs tile, polygon and salt bits into one reference, so init fails when the tile and
  // polygon limits together need too many bits.
  if (dtStatusFailed(nm->mesh->init(&params))) return fail("Detour refused the tile grid");
  for (const NavTileData& t : data.tiles) {
    // Each tile gets its own dtAlloc block because DT_TILE_FREE_DATA makes the mesh release it
    // with Detour's allocator.
    auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(t.bytes.size()), DT_ALLOC_PERM));
    if (!copy) return fail("out of memory for a navigation tile");
    std::memcpy(copy, t.bytes.data(), t.bytes.size());
    dtStatus st = nm->mesh->addTile(copy, static_cast<int>(t.bytes.size()), DT_TILE_FREE_DATA, 0, nullptr);
    if (dtStatusFailed(st)) {
      // Ownership passes only when addTile succeeds, so after a failure the block is still ours to
      // free.
      dtFree(copy);
      return fail(fmt::format("tile ({}, {}) could not be added", t.x, t.z));
    }
    ++nm->tileCount;
    // Read only after addTile has accepted the header at the start of the blob.
    nm->polygonCount += reinterpret_cast<const dtMeshHeader*>(t.bytes.data())->polyCount;
  }
  // 4096 is the size of the search node pool; a search that exhausts it can yield only a partial
  // path.
  if (dtStatusFailed(nm->query->init(nm->mesh, 4096))) return fail("Detour query could not start");
  nm->filter = std::make_unique<dtQueryFilter>();
  nm->filter->setIncludeFlags(kNavPolyWalkable);
  nm->filter->setExcludeFlags(0);
  return nm;
}

NavMesh::~NavMesh() {
  // The query refers to the mesh, so it goes first.
  dtFreeNavMeshQuery(query);
  dtFreeNavMesh(mesh);
}

uint32_t NavMesh::Nearest(const Vector3& p, const Vector3& extents, Vector3& onMesh) {
  dtPolyRef ref = 0;
  float nearest[3];
  // Detour reports success with reference 0 when the box holds no polygon, hence the second test.
  // onMesh is then left untouched.
  if (dtStatusFailed(query->findNearestPoly(F(p), F(extents), filter.get(), &ref, nearest)) || ref == 0) return 0;
  onMesh = Vector3{nearest[0], nearest[1], nearest[2]};
  return ref;
}

bool NavMesh::SamplePosition(const Vector3& point, float maxDistance, NavHit& hit) {
  // The negated comparison also turns away a NaN distance. An infinite one passes and is capped
  // for the search box below.
  if (!(maxDistance >= 0.0f) || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
    return false;
  float e = std::min(maxDistance, 1e4f);
  Vector3 onMesh;
  dtPolyRef ref = Nearest(point, Vector3{e, e, e}, onMesh);
  if (!ref) return false;
  float d = Vector3::Distance(point, onMesh);
  // The search box reaches further at its corners than maxDistance: with 1, a point offset by
  // (0.8, 0, 0.8) is inside the box but about 1.13 away.
  if (d > maxDistance) return false;
  hit.position = onMesh;
  hit.distance = d;
  hit.polygon = ref;
  return true;
}

// Works in two stages: findPath gives a corridor of polygons, then findStraightPath pulls it taut
// into corner points. On Invalid, corners is left empty.
NavPathStatus NavMesh::CalculatePath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners) {
  corners.clear();
  Vector3 start, end;
  dtPolyRef startRef = Nearest(from, queryExtents, start);
  dtPolyRef endRef = Nearest(to, queryExtents, end);
  if (!startRef || !endRef) return NavPathStatus::Invalid;
  pathBuffer.resize(kMaxPathPolygons);
  dtPolyRef* path = pathBuffer.data();
  int count = 0;
  dtStatus st = query->findPath(startRef, endRef, F(start), F(end), filter.get(), path, &count, kMaxPathPolygons);
  if (dtStatusFailed(st) || count == 0) return NavPathStatus::Invalid;
  // A corridor that stops short of the end polygon counts as partial, including one cut off by the
  // buffer limit.
  bool partial = path[count - 1] != endRef || dtStatusDetail(st, DT_PARTIAL_RESULT);
  Vector3 goal = end;
  // The end point lies outside the last polygon reached, so the path aims for the closest point on
  // that polygon instead.
  if (path[count - 1] != endRef) {
    float closest[3];
    if (dtStatusSucceed(query->closestPointOnPoly(path[count - 1], F(end), closest, nullptr)))
      goal = Vector3{closest[0], closest[1], closest[2]};
  }
  std::vector<float>& points = cornerBuffer;
  points.resize(static_cast<size_t>(kMaxPathPolygons) * 3);
  int n = 0;
  st = query->findStraightPath(F(start), F(goal), path, count, points.data(), nullptr, nullptr, &n, kMaxPathPolygons);
  if (dtStatusFailed(st) || n == 0) return NavPathStatus::Invalid;
  corners.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) corners.push_back(Vector3{points[i * 3], points[i * 3 + 1], points[i * 3 + 2]});
  return partial ? NavPathStatus::Partial : NavPathStatus::Complete;
}

bool NavMesh::RandomPointInRadius(const Vector3& center, float radius, Random& random, Vector3& out) {
  // Rejects zero, negative, NaN and infinite radii.
  if (!(radius > 0.0f) || !std::isfinite(radius)) return false;
  Vector3 start;
  dtPolyRef startRef = Nearest(center, queryExtents, start);
  if (!startRef) return false;
  // The polygons reachable from the start without leaving the circle; then a uniform point of the
  // disc that lies on one of them (on one of the surfaces above each other, chosen at random).
  constexpr int kMaxPolys = 512;
  dtPolyRef polys[kMaxPolys];
  int count = 0;
  float dx = start.x - center.x, dz = start.z - center.z;
  // The search circle is centred on the snapped start, so it grows by the horizontal offset to
  // still cover the disc: radius 10 with an offset of (3, 4) gives 15.
  float reach = radius + std::sqrt(dx * dx + dz * dz);
  if (dtStatusFailed(query->findPolysAroundCircle(startRef, F(start), reach, filter.get(), polys, nullptr, nullptr,
                                                  &count, kMaxPolys)) ||
      count == 0)
    return false;
  constexpr int kAttempts = 64;
  // Rejection sampling: points of the disc that lie over none of the polygons are redrawn. After
  // 64 misses the method returns false, even if a small walkable area exists.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Vector2 d = random.InsideUnitCircle() * radius;
    float q[3] = {center.x + d.x, start.y, center.z + d.y};
    float heights[8];
    int found = 0;
    for (int i = 0; i < count && found < 8; ++i) {
      float h = 0;
      // getPolyHeight fails when the point is horizontally outside the polygon, so heights
      // collects only surfaces above or below it, up to eight.
      if (dtStatusSucceed(query->getPolyHeight(polys[i], q, &h))) heights[found++] = h;
    }
    if (found == 0) continue;
    out = Vector3{q[0], heights[found == 1 ? 0 : random.Range(0, found)], q[2]};
    return true;
  }
  return false;
}

// Returns true only when a mesh boundary stops the ray. False covers both a free path, where hit
// describes the end, and a failed lookup, where hit is not written.
bool NavMesh::Raycast(const Vector3& from, const Vector3& to, NavHit& hit) {
  Vector3 start;
  dtPolyRef startRef = Nearest(from, queryExtents, start);
  if (!startRef) return false;
  float t = 0, normal[3];
  dtPolyRef path[64];
  int count = 0;
  if (dtStatusFailed(query->raycast(startRef, F(start), F(to), filter.get(), &t, normal, path, &count, 64))) return false;
  // Detour sets t to FLT_MAX when no wall is met; otherwise it is a fraction of the way from start
  // to to.
  if (t > 1.0f) {  // reached the end point
    hit.position = to;
    hit.distance = Vector3::Distance(start, to);
    hit.polygon = count > 0 ? path[count - 1] : startRef;
    return false;
  }
  // Measured from the snapped start, not from: start (0, 0, 0), to (8, 0, 0) and t = 0.25 give (2,
  // 0, 0). The height is interpolated along the line, not read from the surface.
  hit.position = start + (to - start) * t;
  hit.distance = Vector3::Distance(start, hit.position);
  hit.polygon = count > 0 ? path[count - 1] : startRef;
  return true;
}

}  // namespace vk
