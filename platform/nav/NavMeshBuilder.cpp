/*
 * Turns scene geometry into Detour tile blobs through Recast's voxel pipeline, one tile per job.
 * Bake checks the input, sizes the tile grid and divides 22 reference bits between tiles and
 * polygons; workers then take job numbers from an atomic counter and call BakeTile. Each worker
 * writes to its own context and to the result slots of the jobs it took, so only the error text
 * needs a lock. Tiles are collected in job order after the threads have joined, which keeps the
 * output independent of scheduling.
 */
#include "platform/nav/NavMeshBuilder.h"
#include "platform/nav/NavDigest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <fmt/format.h>

#include "platform/log/Log.h"

namespace vk {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Recast's injected context: accumulates the stage timers of one thread and forwards errors.
class BakeContext final : public rcContext {
 public:
  // Passing true switches on both logging and timers in rcContext; without it the overrides below
  // would not be called.
  BakeContext() : rcContext(true) { doResetTimers(); }
  double Ms(rcTimerLabel label) const { return static_cast<double>(accumulated[label]) / 1000.0; }
  std::string lastError;

 protected:
  void doResetTimers() override {
    for (auto& a : accumulated) a = 0;
  }
  // One start time per label, so a stage must not nest inside itself. Nothing resets the sums
  // between tiles: they grow over all the tiles a worker bakes.
  void doStartTimer(const rcTimerLabel label) override { started[label] = SteadyClock::now(); }
  void doStopTimer(const rcTimerLabel label) override {
    accumulated[label] +=
        std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - started[label]).count();
  }
  int doGetAccumulatedTime(const rcTimerLabel label) const override { return static_cast<int>(accumulated[label]); }
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    // A later error replaces an earlier one. The length is clamped because a negative int would
    // turn into a huge size_t.
    if (category == RC_LOG_ERROR) lastError.assign(msg, static_cast<size_t>(std::max(0, len)));
  }

 private:
  SteadyClock::time_point started[RC_MAX_TIMERS];
  long long accumulated[RC_MAX_TIMERS] = {};
};

// Recast's intermediate structures, released however a tile's bake ends.
struct TileScratch {
  // The pointers start as null and Recast's free functions ignore null, so an early return in
  // BakeTile releases exactly what had been allocated by then.
  rcHeightfield* solid = nullptr;
  rcCompactHeightfield* chf = nullptr;
  rcContourSet* cset = nullptr;
  rcPolyMesh* pmesh = nullptr;
  rcPolyMeshDetail* dmesh = nullptr;
  ~TileScratch() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  }
};

// Smallest number of bits that can number v things: 1 gives 0, 5 gives 3 and 8 gives 3.
int Log2Ceil(unsigned v) {
  int bits = 0;
  while ((1u << bits) < v) ++bits;
  return bits;
}

struct TileJob {
  int x, z;
};

// What all workers read and none changes. The two pointers borrow Bake's arguments, which outlive
// the threads because Bake joins them before it returns.
struct BakeShared {
  const NavGeometry* geometry;
  const NavMeshSettings* s;
  Vector3 origin;
  float minY, maxY;
  float tileWorld;
  int maxPolys;
};

// Bakes one tile; an empty vector when the tile has no walkable surface. False on a Recast failure.
bool BakeTile(const BakeShared& sh, const TileJob& job, BakeContext& ctx, std::vector<unsigned char>& out,
              int& polyCount, double& gatherMs, std::string& error) {
  const NavMeshSettings& s = *sh.s;
  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // Height and radius round up and climb rounds down, so voxel rounding does not flatter the
  // agent. With cells 0.3 high, a height of 2.0 becomes 7 cells (6.67 rounded up) and a climb of
  // 0.4 becomes 1.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / s.cellHeight));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
  cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / s.cellSize);
  cfg.maxSimplificationError = s.edgeMaxError;
  // The region settings are side lengths in cells and Recast wants areas: 8 becomes 64 cells.
  cfg.minRegionArea = static_cast<int>(s.regionMinSize * s.regionMinSize);
  cfg.mergeRegionArea = static_cast<int>(s.regionMergeSize * s.regionMergeSize);
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.tileSize = s.tileSize;
  // Erosion eats walkableRadius cells inward from the grid's rim, so the border must be wider than
  // that. A radius of 2 cells gives a border of 5, and a 64-cell tile is voxelised as 74 x 74.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.tileSize + cfg.borderSize * 2;
  cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0.0f : s.cellSize * s.detailSampleDistance;
  cfg.detailSampleMaxError = s.cellHeight * s.detailSampleMaxError;

  // The box is the tile grown by the border on each side. With 16 m tiles, 0.25 m cells and a
  // border of 5, tile 1 covers 14.75 to 33.25 m from the origin.
  cfg.bmin[0] = sh.origin.x + job.x * sh.tileWorld - cfg.borderSize * cfg.cs;
  cfg.bmin[1] = sh.minY;
  cfg.bmin[2] = sh.origin.z + job.z * sh.tileWorld - cfg.borderSize * cfg.cs;
  cfg.bmax[0] = sh.origin.x + (job.x + 1) * sh.tileWorld + cfg.borderSize * cfg.cs;
  cfg.bmax[1] = sh.maxY;
  cfg.bmax[2] = sh.origin.z + (job.z + 1) * sh.tileWorld + cfg.borderSize * cfg.cs;

  out.clear();
  polyCount = 0;
  auto g0 = SteadyClock::now();
  std::vector<float> verts;
  std::vector<int> tris;
  sh.geometry->Gather(cfg.bmin[0], cfg.bmin[2], cfg.bmax[0], cfg.bmax[2], verts, tris);
  gatherMs += std::chrono::duration<double, std::milli>(SteadyClock::now() - g0).count();
  int nt = static_cast<int>(tris.size() / 3);
  // A tile without triangles is a success with empty output, which Bake leaves out of the mesh.
  if (nt == 0) return true;

  TileScratch t;
  t.solid = rcAllocHeightfield();
  if (!t.solid || !rcCreateHeightfield(&ctx, *t.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
    error = "out of memory for the voxel grid";
    return false;
  }
  // Zero is Recast's null area. The marking call only sets triangles that are flat enough, so the
  // steep ones must already be zero.
  std::vector<unsigned char> areas(static_cast<size_t>(nt), 0);
  int nv = static_cast<int>(verts.size() / 3);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areas.data());
  if (!rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *t.solid, cfg.walkableClimb)) {
    error = "rasterisation failed";
    return false;
  }
  // The order matters: this first filter can make spans walkable again, and the ledge and headroom
  // filters after it must have the last word on them.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *t.solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *t.solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *t.solid);

  t.chf = rcAllocCompactHeightfield();
  if (!t.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *t.solid, *t.chf)) {
    error = "compact heightfield failed";
    return false;
  }
  rcFreeHeightField(t.solid);
  // Cleared so that the destructor does not free the grid a second time; freeing it here lowers
  // the peak memory of the later stages.
  t.solid = nullptr;
  // Pulls walkable edges in by the agent's radius, so that its centre can follow the mesh outline
  // without the body entering a wall. It has to come before the regions are cut.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *t.chf)) {
    error = "erosion failed";
    return false;
  }
  // The region step floods outward using the distance field, so the field must be built first.
  if (!rcBuildDistanceField(&ctx, *t.chf) ||
      !rcBuildRegions(&ctx, *t.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
    error = "region building failed";
    return false;
  }
  t.cset = rcAllocContourSet();
  if (!t.cset || !rcBuildContours(&ctx, *t.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *t.cset)) {
    error = "contour building failed";
    return false;
  }
  if (t.cset->nconts == 0) return true;
  t.pmesh = rcAllocPolyMesh();
  if (!t.pmesh || !rcBuildPolyMesh(&ctx, *t.cset, cfg.maxVertsPerPoly, *t.pmesh)) {
    error = "polygon mesh failed";
    return false;
  }
  t.dmesh = rcAllocPolyMeshDetail();
  if (!t.dmesh ||
      !rcBuildPolyMeshDetail(&ctx, *t.pmesh, *t.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *t.dmesh)) {
    error = "detail mesh failed";
    return false;
  }
  if (t.pmesh->npolys == 0) return true;
  // Polygons name vertices by 16-bit index and Recast keeps 0xffff to mean none.
  if (t.pmesh->nverts >= 0xffff) {
    error = "a tile has more than 65534 vertices: lower tileSize";
    return false;
  }
  if (t.pmesh->npolys > sh.maxPolys) {
    error = fmt::format("a tile has {} polygons, more than the {} it can address: lower tileSize", t.pmesh->npolys,
                        sh.maxPolys);
    return false;
  }
  // Recast leaves the flags at zero, and a query filter that asks for kNavPolyWalkable would pass
  // over such polygons.
  for (int i = 0; i < t.pmesh->npolys; ++i) {
    if (t.pmesh->areas[i] == RC_WALKABLE_AREA) t.pmesh->flags[i] = kNavPolyWalkable;
  }

  // Recast's spare timer label measures the Detour stage; Bake reports it as tileDataMs.
  ctx.startTimer(RC_TIMER_TEMP);
  dtNavMeshCreateParams p{};
  p.verts = t.pmesh->verts;
  p.vertCount = t.pmesh->nverts;
  p.polys = t.pmesh->polys;
  p.polyAreas = t.pmesh->areas;
  p.polyFlags = t.pmesh->flags;
  p.polyCount = t.pmesh->npolys;
  p.nvp = t.pmesh->nvp;
  p.detailMeshes = t.dmesh->meshes;
  p.detailVerts = t.dmesh->verts;
  p.detailVertsCount = t.dmesh->nverts;
  p.detailTris = t.dmesh->tris;
  p.detailTriCount = t.dmesh->ntris;
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentMaxClimb;
  p.tileX = job.x;
  // Detour's grid is two-dimensional and calls its second axis y; here that is world z.
  p.tileY = job.z;
  p.tileLayer = 0;
  // These are the polygon mesh's own bounds, from which Recast has already taken the border, not
  // the larger box in cfg.
  rcVcopy(p.bmin, t.pmesh->bmin);
  rcVcopy(p.bmax, t.pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  bool made = dtCreateNavMeshData(&p, &data, &size);
  ctx.stopTimer(RC_TIMER_TEMP);
  if (!made) {
    error = "tile data could not be made";
    return false;
  }
  // Detour allocated the blob, so it is copied out and handed back to dtFree.
  out.assign(data, data + size);
  dtFree(data);
  polyCount = t.pmesh->npolys;
  return true;
}

}  // namespace

// Continues the geometry's digest with the settings. The floats go through an array so that no
// struct padding is hashed. bakeThreads is left out because it does not change the tiles; any new
// setting that does must be added here, or outdated meshes will look current.
uint64_t NavMeshBuilder::InputsHash(const NavGeometry& geometry, const NavMeshSettings& s) {
  NavDigest d{geometry.Hash()};
  auto mix = [&d](const void* p, size_t n) { d.Bytes(p, n); };
  const float floats[] = {s.agentRadius,     s.agentHeight,   s.agentMaxClimb,        s.agentMaxSlope,
                          s.cellSize,        s.cellHeight,    s.regionMinSize,        s.regionMergeSize,
                          s.edgeMaxLength,   s.edgeMaxError,  s.detailSampleDistance, s.detailSampleMaxError};
  mix(floats, sizeof floats);
  mix(&s.tileSize, sizeof s.tileSize);
  mix(&s.layerMask, sizeof s.layerMask);
  // The bake's own version: a change to how tiles are made invalidates every stored mesh.
  const int bakeVersion = 1;
  mix(&bakeVersion, sizeof bakeVersion);
  return d.h;
}

bool NavMeshBuilder::Bake(const NavGeometry& geometry, const NavMeshSettings& s, NavMeshData& out,
                          NavBakeReport* report, std::string* error) {
  auto fail = [&](std::string e) {
    if (error) *error = std::move(e);
    return false;
  };
  auto start = SteadyClock::now();
  if (std::string bad = s.Validate(); !bad.empty()) return fail("bad navigation settings: " + bad);
  if (geometry.Empty()) return fail("nothing to bake: the scene has no static colliders or terrain");

  Vector3 bmin = geometry.BoundsMin(), bmax = geometry.BoundsMax();
  // Checked before the casts to int below, which are undefined for NaN or values out of range.
  for (float v : {bmin.x, bmin.y, bmin.z, bmax.x, bmax.y, bmax.z})
    if (!std::isfinite(v) || std::abs(v) > 1e6f)
      return fail("the scene's static geometry reaches beyond 1,000 km from the origin");
  float tileWorld = s.tileSize * s.cellSize;
  // Geometry with no extent along an axis still gets one tile; 50 m over 16 m tiles gives 4.
  int tilesX = std::max(1, static_cast<int>(std::ceil((bmax.x - bmin.x) / tileWorld)));
  int tilesZ = std::max(1, static_cast<int>(std::ceil((bmax.z - bmin.z) / tileWorld)));
  // 32-bit polygon references: tile bits + polygon bits <= 22 (10 bits are the salt).
  int tileBits = Log2Ceil(static_cast<unsigned>(tilesX) * static_cast<unsigned>(tilesZ));
  if (tileBits > 14)
    return fail(fmt::format("{} x {} tiles are too many to address: raise tileSize or cellSize", tilesX, tilesZ));
  int polyBits = std::min(22 - tileBits, 16);

  // All tiles share one vertical range, so their height steps line up at the borders. The room
  // above the geometry lets an agent stand on its highest point.
  BakeShared sh{&geometry, &s, bmin, bmin.y - 1.0f, bmax.y + s.agentHeight + 1.0f, tileWorld, 1 << polyBits};
  std::vector<TileJob> jobs;
  for (int z = 0; z < tilesZ; ++z)
    for (int x = 0; x < tilesX; ++x) jobs.push_back({x, z});

  int threads = s.bakeThreads > 0 ? s.bakeThreads : static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may return 0 when it cannot tell, which becomes 1 here. An explicit
  // bakeThreads is capped at 8 too.
  threads = std::clamp(threads, 1, 8);
  threads = std::min<int>(threads, static_cast<int>(jobs.size()));

  geometry.BuildBins();  // read-only from here on
  // Sized in full before any thread starts: workers write to separate elements without a lock,
  // which holds only while the vectors never reallocate.
  std::vector<std::vector<unsigned char>> results(jobs.size());
  std::vector<int> polys(jobs.size(), 0);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex errorLock;
  std::string firstError;
  std::vector<std::unique_ptr<BakeContext>> contexts;
  std::vector<double> gatherMs(static_cast<size_t>(threads), 0.0);
  for (int i = 0; i < threads; ++i) contexts.push_back(std::make_unique<BakeContext>());
  auto work = [&](int worker) {
    BakeContext& ctx = *contexts[static_cast<size_t>(worker)];
    // The flag is tested before a job is taken, so after a failure the other workers finish their
    // current tile and stop.
    for (size_t j; !failed && (j = next.fetch_add(1)) < jobs.size();) {
      std::string e;
      if (!BakeTile(sh, jobs[j], ctx, results[j], polys[j], gatherMs[static_cast<size_t>(worker)], e)) {
        std::lock_guard<std::mutex> lock(errorLock);
        if (firstError.empty())
          firstError = fmt::format("tile ({}, {}): {}{}", jobs[j].x, jobs[j].z, e,
                                   ctx.lastError.empty() ? "" : " (" + ctx.lastError + ")");
        failed = true;
      }
    }
  };
  std::vector<std::thread> pool;
  // The calling thread is worker 0, so a bake with one thread starts none.
  for (int i = 1; i < threads; ++i) pool.emplace_back(work, i);
  work(0);
  for (std::thread& t : pool) t.join();
  if (failed) return fail("navigation bake failed: " + firstError);

  out = NavMeshData{};
  out.settings = s;
  out.inputsHash = InputsHash(geometry, s);
  out.origin = bmin;
  out.tileWorldSize = tileWorld;
  out.tilesX = tilesX;
  out.tilesZ = tilesZ;
  out.maxPolysPerTile = 1 << polyBits;
  NavBakeReport r;
  r.threads = threads;
  for (size_t j = 0; j < jobs.size(); ++j) {
    // Empty tiles are not stored, so out.tiles may hold fewer entries than tilesX * tilesZ.
    if (results[j].empty()) continue;
    out.tiles.push_back(NavTileData{jobs[j].x, jobs[j].z, std::move(results[j])});
    r.polys += polys[j];
  }
  if (report) {
    r.tiles = static_cast<int>(out.tiles.size());
    r.tilesTried = static_cast<int>(jobs.size());
    for (size_t i = 0; i < contexts.size(); ++i) {
      const BakeContext& c = *contexts[i];
      r.gatherMs += gatherMs[i];
      r.rasterizeMs += c.Ms(RC_TIMER_RASTERIZE_TRIANGLES);
      // Filtering here also takes in the compact heightfield and the erosion.
      r.filterMs += c.Ms(RC_TIMER_FILTER_LOW_OBSTACLES) + c.Ms(RC_TIMER_FILTER_BORDER) + c.Ms(RC_TIMER_FILTER_WALKABLE) +
                    c.Ms(RC_TIMER_BUILD_COMPACTHEIGHTFIELD) + c.Ms(RC_TIMER_ERODE_AREA);
      r.regionsMs += c.Ms(RC_TIMER_BUILD_DISTANCEFIELD) + c.Ms(RC_TIMER_BUILD_REGIONS);
      r.contoursMs += c.Ms(RC_TIMER_BUILD_CONTOURS);
      r.polyMeshMs += c.Ms(RC_TIMER_BUILD_POLYMESH);
      r.detailMs += c.Ms(RC_TIMER_BUILD_POLYMESHDETAIL);
      r.tileDataMs += c.Ms(RC_TIMER_TEMP);
    }
    r.totalMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    *report = r;
  }
  // This failure comes after out and the report are filled, unlike the earlier ones: the caller
  // gets a mesh without tiles, and timings that show what was tried.
  if (out.tiles.empty()) return fail("the bake found no walkable surface (check the agent settings and the colliders)");
  return true;
}

}  // namespace vk
