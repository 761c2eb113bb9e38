#pragma once
// NavMesh: a baked mesh loaded into Detour, with the queries the game asks of it. Positions are
// world space. Every query keeps to walkable polygons (flag kNavPolyWalkable).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/Vector3.h"
#include "platform/nav/NavMeshData.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace vk {

class Random;

struct NavHit {
  Vector3 position;
  float distance = 0;    // from the query point
  uint32_t polygon = 0;  // Detour polygon reference (0 = none)
};

enum class NavPathStatus {
  Complete,  // reaches the destination
  Partial,   // ends at the reachable point nearest the destination
  Invalid,   // no start or end polygon near the points
};

class NavMesh {
 public:
  // Loads the tiles; null (with the reason) when they do not fit together.
  static std::unique_ptr<NavMesh> Create(const NavMeshData& data, std::string* error = nullptr);
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  const NavMeshSettings& Settings() const { return settings; }
  uint64_t InputsHash() const { return inputsHash; }
  int TileCount() const { return tileCount; }
  int PolygonCount() const { return polygonCount; }

  // Nearest point of the mesh within maxDistance of point (a box of that half size is searched,
  // then the true distance is checked). False when there is none.
  bool SamplePosition(const Vector3& point, float maxDistance, NavHit& hit);
  // A path from one point to another as its corner points (start and end included). The points
  // are first moved onto the mesh within the search box (horizontal 2 m, vertical the agent height).
  NavPathStatus CalculatePath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners);
  // A uniformly chosen point of the mesh within `radius` (horizontally) of center, on a polygon
  // reachable from the mesh point nearest center without leaving the circle. False when center is
  // off the mesh or 64 draws found no surface.
  bool RandomPointInRadius(const Vector3& center, float radius, Random& random, Vector3& out);
  // Walks the mesh surface from `from` straight towards `to`; hit = stopped at an edge first.
  bool Raycast(const Vector3& from, const Vector3& to, NavHit& hit);

  // Half size of the box searched for the polygon under a point in path queries.
  Vector3 QueryExtents() const { return queryExtents; }
  dtNavMesh* Detour() { return mesh; }
  dtNavMeshQuery* Query() { return query; }
  const dtQueryFilter& Filter() const { return *filter; }

  static constexpr int kMaxPathPolygons = 2048;

 private:
  NavMesh() = default;
  uint32_t Nearest(const Vector3& p, const Vector3& extents, Vector3& onMesh);

  NavMeshSettings settings;
  uint64_t inputsHash = 0;
  int tileCount = 0;
  int polygonCount = 0;
  Vector3 queryExtents{2.0f, 4.0f, 2.0f};
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  std::unique_ptr<dtQueryFilter> filter;
  std::vector<uint32_t> pathBuffer;  // scratch of CalculatePath (dtPolyRef is 32-bit here)
  std::vector<float> cornerBuffer;
};

}  // namespace vk
