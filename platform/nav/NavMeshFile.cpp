/*
 * Stores a baked mesh as one flat binary file and checks it on the way back in. Encode writes a
 * magic, version, inputs hash, settings, grid and tiles in fixed order, then a digest of all the
 * bytes before it; Decode reads in the same order, so the two must change together, along with
 * kVersion. CheckTile examines each tile blob in depth, because Detour follows the indices inside
 * without testing them. Write and Read wrap these with file handling, and ReadInputsHash looks at
 * the first 20 bytes alone.
 */
#include "platform/nav/NavMeshFile.h"
#include "platform/nav/NavDigest.h"

#include "platform/math/Vector3.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <fmt/format.h>

namespace vk {

namespace {

constexpr char kMagic[8] = {'V', 'K', 'N', 'A', 'V', 'M', 'S', 'H'};
// Decode and ReadInputsHash accept only this exact value, so raising it makes every stored file
// unreadable and in need of a new bake.
constexpr uint32_t kVersion = 1;
// A tile holds at most 2^16 polygons; a file of more than this many bytes is not one of ours.
constexpr size_t kMaxFileBytes = size_t{1} << 31;

uint64_t Fnv(const unsigned char* p, size_t n) {
  NavDigest d;
  d.Bytes(p, n);
  return d.h;
}

// Appends values as they lie in memory, so the file has the machine's byte order. Put suits plain
// numbers; a struct would bring its padding along.
class Writer {
 public:
  std::vector<unsigned char> bytes;
  template <typename T>
  void Put(const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
  }
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
};

// A bounds-checked cursor over bytes it does not own. `at` never passes n, so n - at cannot wrap,
// whereas testing at + count > n could overflow for a huge count. A failed read leaves the cursor
// where it was.
class Reader {
 public:
  Reader(const unsigned char* p, size_t n) : p(p), n(n) {}
  template <typename T>
  bool Get(T& v) {
    if (n - at < sizeof v) return false;
    std::memcpy(&v, p + at, sizeof v);
    at += sizeof v;
    return true;
  }
  bool Raw(std::vector<unsigned char>& out, size_t count) {
    // Tested before the copy, so a wrong size in the file cannot cause a huge allocation.
    if (n - at < count) return false;
    out.assign(p + at, p + at + count);
    at += count;
    return true;
  }
  size_t Left() const { return n - at; }

 private:
  const unsigned char* p;
  size_t n;
  size_t at = 0;
};

}  // namespace

std::vector<unsigned char> NavMeshFile::Encode(const NavMeshData& d) {
  Writer w;
  w.Raw(kMagic, sizeof kMagic);
  w.Put(kVersion);
  w.Put(d.inputsHash);
  const NavMeshSettings& s = d.settings;
  // Decode lists the same twelve floats in the same order. Swapping two in one place only would
  // still decode, with the values exchanged.
  for (float f : {s.agentRadius, s.agentHeight, s.agentMaxClimb, s.agentMaxSlope, s.cellSize, s.cellHeight,
                  s.regionMinSize, s.regionMergeSize, s.edgeMaxLength, s.edgeMaxError, s.detailSampleDistance,
                  s.detailSampleMaxError})
    w.Put(f);
  // Plain ints are written as int32_t to fix their width in the file.
  w.Put(static_cast<int32_t>(s.tileSize));
  w.Put(s.layerMask);
  w.Put(static_cast<int32_t>(s.bakeThreads));
  w.Put(d.origin.x);
  w.Put(d.origin.y);
  w.Put(d.origin.z);
  w.Put(d.tileWorldSize);
  w.Put(static_cast<int32_t>(d.tilesX));
  w.Put(static_cast<int32_t>(d.tilesZ));
  w.Put(static_cast<int32_t>(d.maxPolysPerTile));
  w.Put(static_cast<uint32_t>(d.tiles.size()));
  for (const NavTileData& t : d.tiles) {
    w.Put(static_cast<int32_t>(t.x));
    w.Put(static_cast<int32_t>(t.z));
    w.Put(static_cast<uint32_t>(t.bytes.size()));
    w.Raw(t.bytes.data(), t.bytes.size());
  }
  // The argument is computed before Put appends, so the digest covers everything except itself.
  w.Put(Fnv(w.bytes.data(), w.bytes.size()));
  // bytes is a member, not a local variable, so without the move it would be copied.
  return std::move(w.bytes);
}

// Fills a local mesh and moves it to out at the very end, so a refused file leaves the caller's
// data as it was.
bool NavMeshFile::Decode(const std::vector<unsigned char>& bytes, NavMeshData& out, std::string* error) {
  auto fail = [&](const std::string& e) {
    if (error) *error = e;
    return false;
  };
  // At least 8 + 4 + 8 = 20 bytes: magic, version and digest. This is also why the result of
  // reading the version needs no check below.
  if (bytes.size() < sizeof kMagic + 4 + 8 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return fail("not a navigation mesh file");
  uint64_t stored = 0;
  std::memcpy(&stored, bytes.data() + bytes.size() - 8, 8);
  // A match shows only that the bytes are as they were digested, not that they make sense, so each
  // part is still checked below.
  if (Fnv(bytes.data(), bytes.size() - 8) != stored) return fail("the file is damaged (its digest does not match)");
  // Spans the bytes between magic and digest, so nothing left at the end means that the last tile
  // stopped exactly at the digest.
  Reader r(bytes.data() + sizeof kMagic, bytes.size() - sizeof kMagic - 8);
  uint32_t version = 0;
  r.Get(version);
  if (version != kVersion) return fail(fmt::format("format version {} is not {}", version, kVersion));
  NavMeshData d;
  NavMeshSettings& s = d.settings;
  int32_t tileSize = 0, threads = 0, tilesX = 0, tilesZ = 0, maxPolys = 0;
  uint32_t tileCount = 0;
  // Once one read fails, ok stays false and the remaining reads are skipped, so a single test
  // after the header is enough.
  bool ok = r.Get(d.inputsHash);
  for (float* f : {&s.agentRadius, &s.agentHeight, &s.agentMaxClimb, &s.agentMaxSlope, &s.cellSize, &s.cellHeight,
                   &s.regionMinSize, &s.regionMergeSize, &s.edgeMaxLength, &s.edgeMaxError, &s.detailSampleDistance,
                   &s.detailSampleMaxError})
    ok = ok && r.Get(*f);
  ok = ok && r.Get(tileSize) && r.Get(s.layerMask) && r.Get(threads) && r.Get(d.origin.x) && r.Get(d.origin.y) &&
       r.Get(d.origin.z) && r.Get(d.tileWorldSize) && r.Get(tilesX) && r.Get(tilesZ) && r.Get(maxPolys) &&
       r.Get(tileCount);
  if (!ok) return fail("the file ends inside its header");
  s.tileSize = tileSize;
  s.bakeThreads = threads;
  if (std::string bad = s.Validate(); !bad.empty()) return fail("bad settings in the file: " + bad);
  // The form !(x > 0) refuses NaN as well as zero and negative sizes.
  if (!std::isfinite(d.origin.x) || !std::isfinite(d.origin.y) || !std::isfinite(d.origin.z) ||
      !(d.tileWorldSize > 0.0f) || !std::isfinite(d.tileWorldSize))
    return fail("bad tile grid in the file");
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32. The limits are the 14
  // tile bits and 16 polygon bits that Bake can use, and they also bound the table allocated
  // below.
  if (tilesX < 1 || tilesZ < 1 || static_cast<int64_t>(tilesX) * tilesZ > (1 << 14) || maxPolys < 1 ||
      maxPolys > (1 << 16) || tileCount > static_cast<uint32_t>(tilesX) * static_cast<uint32_t>(tilesZ))
    return fail("bad tile counts in the file");
  d.tilesX = tilesX;
  d.tilesZ = tilesZ;
  d.maxPolysPerTile = maxPolys;
  std::vector<bool> taken(static_cast<size_t>(tilesX) * static_cast<size_t>(tilesZ), false);
  for (uint32_t i = 0; i < tileCount; ++i) {
    NavTileData t;
    int32_t x = 0, z = 0;
    uint32_t size = 0;
    if (!r.Get(x) || !r.Get(z) || !r.Get(size) || !r.Raw(t.bytes, size))
      return fail(fmt::format("the file ends inside tile {}", i));
    if (x < 0 || z < 0 || x >= tilesX || z >= tilesZ) return fail(fmt::format("tile {} lies outside the grid", i));
    // Cells are numbered row by row: x = 2, z = 1 in a grid 4 wide is cell 6.
    size_t cell = static_cast<size_t>(z) * static_cast<size_t>(tilesX) + static_cast<size_t>(x);
    if (taken[cell]) return fail(fmt::format("tile ({}, {}) appears twice", x, z));
    taken[cell] = true;
    std::string why;
    // Must come before the header is read in place, since it establishes the size and alignment
    // which that cast relies on.
    if (!CheckTile(t.bytes.data(), t.bytes.size(), &why)) return fail(fmt::format("tile ({}, {}): {}", x, z, why));
    const auto* h = reinterpret_cast<const dtMeshHeader*>(t.bytes.data());
    // Detour places a tile by the coordinates in its header, with y standing for z, so they must
    // agree with the file's record. A polygon number beyond maxPolys would not fit in the
    // references.
    if (h->x != x || h->y != z || h->layer != 0 || h->polyCount > maxPolys)
      return fail(fmt::format("tile ({}, {}) does not match its place", x, z));
    t.x = x;
    t.z = z;
    d.tiles.push_back(std::move(t));
  }
  if (r.Left() != 0) return fail("unexpected bytes after the last tile");
  out = std::move(d);
  return true;
}

// Works in stages that lean on each other: first the header's counts, then the exact size they
// imply, then the contents of each section, and last the geometry between polygons. Moving a stage
// forward would let it read through unchecked indices.
bool NavMeshFile::CheckTile(const unsigned char* bytes, size_t size, std::string* error) {
  auto fail = [&](const char* e) {
    if (error) *error = e;
    return false;
  };
  // Alignment matters because the polygon, detail and tree arrays are read in place below, not
  // copied.
  if (size < sizeof(dtMeshHeader) || (reinterpret_cast<uintptr_t>(bytes) % alignof(dtMeshHeader)) != 0)
    return fail("too short for a tile");
  dtMeshHeader h;
  std::memcpy(&h, bytes, sizeof h);
  if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return fail("not a Detour tile of this version");
  // Bounding the counts first keeps the size sum meaningful: a negative count would turn into an
  // enormous size_t.
  const int limit = 1 << 20;
  for (int v : {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount, h.detailTriCount,
                h.bvNodeCount, h.offMeshConCount})
    if (v < 0 || v > limit) return fail("a count is out of range");
  // The bake makes no off-mesh links, and without them their base index equals the polygon count.
  if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount) return fail("unexpected off-mesh links");
  // Detour threads its free list of links through slot maxLinkCount - 1.
  if (h.polyCount < 1 || h.vertCount < 3 || h.maxLinkCount < 1) return fail("an empty tile");
  // Details are looked up by polygon number below, so there must be one for each.
  if (h.detailMeshCount != h.polyCount) return fail("detail mesh count differs from the polygon count");
  // Adds up the sections in the order Detour lays them out, each rounded up to 4 bytes (10 becomes
  // 12). Since the sum must equal size, every section pointer formed below stays inside the
  // buffer.
  size_t expected = dtAlign4(sizeof(dtMeshHeader)) + dtAlign4(sizeof(float) * 3 * h.vertCount) +
                    dtAlign4(sizeof(dtPoly) * h.polyCount) + dtAlign4(sizeof(dtLink) * h.maxLinkCount) +
                    dtAlign4(sizeof(dtPolyDetail) * h.detailMeshCount) +
                    dtAlign4(sizeof(float) * 3 * h.detailVertCount) + dtAlign4(4 * h.detailTriCount) +
                    dtAlign4(sizeof(dtBVNode) * h.bvNodeCount) + dtAlign4(sizeof(dtOffMeshConnection) * h.offMeshConCount);
  if (expected != size) return fail("its size does not match its counts");
  // Coordinates stay far from the float range: Detour's distance searches square them, and an
  // infinite distance leaves its closest-edge search without an edge (a null dereference).
  constexpr float kFar = 1e6f;
  for (float f : {h.walkableHeight, h.walkableRadius, h.walkableClimb, h.bmin[0], h.bmin[1], h.bmin[2], h.bmax[0],
                  h.bmax[1], h.bmax[2]})
    if (!std::isfinite(f) || std::abs(f) > kFar) return fail("a bound is not a finite number of sane size");
  // Detour stores 1 / cell size here, so the upper limit of 1000 allows cells down to 1 mm. NaN
  // fails the comparison and is refused.
  if (!(h.bvQuantFactor > 0.0f && h.bvQuantFactor <= 1000.0f)) return fail("a bad tree quantisation");
  for (int k = 0; k < 3; ++k)
    if (h.bmin[k] > h.bmax[k]) return fail("inverted tile bounds");
  const unsigned char* p = bytes + dtAlign4(sizeof(dtMeshHeader));
  const unsigned char* vertexBytes = p;
  // Every vertex lies in the tile's bounds (with a metre to spare).
  auto inside = [&h](const unsigned char* at, int count) {
    for (int i = 0; i < count; ++i) {
      float v[3];
      std::memcpy(v, at + sizeof v * static_cast<size_t>(i), sizeof v);
      for (int k = 0; k < 3; ++k)
        if (!std::isfinite(v[k]) || v[k] < h.bmin[k] - 1.0f || v[k] > h.bmax[k] + 1.0f) return false;
    }
    return true;
  };
  if (!inside(p, h.vertCount)) return fail("a vertex is not a finite number inside the tile");
  p += dtAlign4(sizeof(float) * 3 * h.vertCount);
  const auto* polys = reinterpret_cast<const dtPoly*>(p);
  p += dtAlign4(sizeof(dtPoly) * h.polyCount);
  // The link slots are stepped over unread, because Detour fills them in when the tile is added.
  p += dtAlign4(sizeof(dtLink) * h.maxLinkCount);
  const auto* details = reinterpret_cast<const dtPolyDetail*>(p);
  p += dtAlign4(sizeof(dtPolyDetail) * h.detailMeshCount);
  if (!inside(p, h.detailVertCount)) return fail("a detail vertex is not a finite number inside the tile");
  p += dtAlign4(sizeof(float) * 3 * h.detailVertCount);
  const unsigned char* dtris = p;
  p += dtAlign4(4 * h.detailTriCount);
  const auto* nodes = reinterpret_cast<const dtBVNode*>(p);
  // Counts the link slots the edges will need: none for a wall, one for an inner edge and two for
  // a tile border edge. Two inner edges, a border edge and a wall make 4.
  int links = 0;
  for (int i = 0; i < h.polyCount; ++i) {
    const dtPoly& poly = polys[i];
    if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON) return fail("a polygon has a bad vertex count");
    if (poly.getType() != DT_POLYTYPE_GROUND) return fail("a polygon has an unknown type");
    for (int k = 0; k < poly.vertCount; ++k) {
      if (poly.verts[k] >= h.vertCount) return fail("a polygon names a vertex outside the tile");
      // Neighbours are numbered from 1, with 0 for none, so polyCount itself is still valid.
      unsigned short n = poly.neis[k];
      if (n & DT_EXT_LINK) {
        if ((n & 0xff) > 7 && (n & 0xff) != 0xff) return fail("a polygon has a bad border side");
        ++links;  // links to neighbouring tiles take slots too
      } else if (n > h.polyCount) {
        return fail("a polygon names a neighbour outside the tile");
      }
      if (n != 0) ++links;
    }
    const dtPolyDetail& dm = details[i];
    // Detour's closest-point search assumes every polygon has at least one detail triangle.
    if (dm.triCount == 0) return fail("a polygon has no detail triangles");
    // Added in 64 bits, since a base near the 32-bit limit would wrap round and pass.
    if (static_cast<uint64_t>(dm.vertBase) + dm.vertCount > static_cast<uint64_t>(h.detailVertCount) ||
        static_cast<uint64_t>(dm.triBase) + dm.triCount > static_cast<uint64_t>(h.detailTriCount))
      return fail("a detail mesh reaches outside the tile");
    unsigned char edgeFlags = 0;
    for (unsigned t = 0; t < dm.triCount; ++t) {
      // Numbers below poly.vertCount mean the polygon's own corners and those above mean its
      // detail vertices: 5 corners and 2 detail vertices allow 0 to 6.
      for (int k = 0; k < 3; ++k)
        if (dtris[(dm.triBase + t) * 4 + k] >= poly.vertCount + dm.vertCount)
          return fail("a detail triangle names a vertex outside its polygon");
      // The fourth byte of a detail triangle holds two flag bits for each of its three edges.
      edgeFlags |= dtris[(dm.triBase + t) * 4 + 3];
    }
    // The closest point beside a polygon is searched on its outline edges only: it must have one.
    constexpr unsigned char kAnyOutlineEdge = DT_DETAIL_EDGE_BOUNDARY | (DT_DETAIL_EDGE_BOUNDARY << 2) |
                                              (DT_DETAIL_EDGE_BOUNDARY << 4);
    if ((edgeFlags & kAnyOutlineEdge) == 0) return fail("a polygon's detail triangles have no outline edge");
  }
  if (links > h.maxLinkCount) return fail("too few link slots for the polygons' edges");
  // Geometry the surface walks rely on (a ray walk in particular loops for ever otherwise): every
  // polygon convex and wound as Recast winds them, and every inner edge shared by exactly the two
  // polygons that name each other across it.
  auto vertex = [vertexBytes](unsigned short i) {
    Vector3 v;
    // Copies three floats starting at x, so it needs x, y and z to lie next to each other in
    // Vector3.
    std::memcpy(&v.x, vertexBytes + sizeof(float) * 3 * i, sizeof(float) * 3);
    return v;
  };
  // A second pass, because it looks into neighbouring polygons, whose indices are known to be in
  // range only after the first pass has covered them all.
  for (int i = 0; i < h.polyCount; ++i) {
    const dtPoly& poly = polys[i];
    int n = poly.vertCount;
    float area = 0;
    for (int k = 0; k < n; ++k) {
      Vector3 a = vertex(poly.verts[k]), b = vertex(poly.verts[(k + 1) % n]), c = vertex(poly.verts[(k + 2) % n]);
      // Twice the signed area of three corners in a row. The unit square (0,0), (0,1), (1,1),
      // (1,0) in x and z gives 1 at each corner; the reverse order gives -1. The small tolerance
      // admits straight corners and rounding.
      float turn = dtTriArea2D(&a.x, &b.x, &c.x);
      if (turn < -1e-3f) return fail("a polygon is not convex or is wound the wrong way");
      area += turn;
    }
    if (!(area > 0.0f)) return fail("a polygon has no area");
    for (int k = 0; k < n; ++k) {
      unsigned short nei = poly.neis[k];
      // Walls and tile border edges have no partner within this tile.
      if (nei == 0 || (nei & DT_EXT_LINK)) continue;
      const dtPoly& other = polys[nei - 1];
      unsigned short va = poly.verts[k], vb = poly.verts[(k + 1) % n];
      bool shared = false;
      // Both polygons wind the same way, so the neighbour runs along the shared edge backwards. If
      // polygon 0 has the edge 4 to 7 with neighbour 3, polys[2] must have the edge 7 to 4 with
      // neighbour 1.
      for (int m = 0; m < other.vertCount && !shared; ++m)
        shared = other.neis[m] == i + 1 && other.verts[m] == vb && other.verts[(m + 1) % other.vertCount] == va;
      if (!shared) return fail("an inner edge is not shared by the polygons on its two sides");
    }
  }
  for (int i = 0; i < h.bvNodeCount; ++i) {
    int idx = nodes[i].i;
    // A leaf holds a polygon number; a negative value says how many nodes to skip. In node 3 of
    // 10, -7 leads just past the end, which stops the walk, and -8 is refused. Negating in 64 bits
    // keeps the lowest int from overflowing.
    if (idx >= 0 ? idx >= h.polyCount : (-static_cast<int64_t>(idx)) > h.bvNodeCount - i)
      return fail("the bounding tree names a polygon or node outside the tile");
  }
  return true;
}

// Writes beside the target and then renames, so a failed write leaves the earlier file in place.
// The inner block closes the stream before the rename, as some systems refuse to move an open
// file.
bool NavMeshFile::Write(const std::string& path, const NavMeshData& data, std::string* error) {
  std::vector<unsigned char> bytes = Encode(data);
  std::string temp = path + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) {
      if (error) *error = fmt::format("cannot write \"{}\"", temp);
      return false;
    }
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Forces buffered bytes out now, so that an error such as a full disk shows in the check below
    // and not unnoticed at closing.
    f.flush();
    if (!f) {
      if (error) *error = fmt::format("cannot write \"{}\"", temp);
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    // The message is made first because the remove below reuses ec.
    if (error) *error = fmt::format("cannot replace \"{}\": {}", path, ec.message());
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

bool NavMeshFile::Read(const std::string& path, NavMeshData& out, std::string* error) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    if (error) *error = fmt::format("\"{}\" does not exist", path);
    return false;
  }
  // Tested before the buffer is allocated at the file's size.
  if (size > kMaxFileBytes) {
    if (error) *error = fmt::format("\"{}\" is too large to be a navigation mesh", path);
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  // Asks for the whole size, so a file that shrank after it was measured fails here.
  if (!f || !f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    if (error) *error = fmt::format("cannot read \"{}\"", path);
    return false;
  }
  std::string why;
  if (!Decode(bytes, out, &why)) {
    if (error) *error = fmt::format("\"{}\": {}", path, why);
    return false;
  }
  return true;
}

// Reads magic, version and hash without loading the tiles, which is enough to compare a stored
// mesh with a fresh NavMeshBuilder::InputsHash. The digest is not checked, so true does not mean
// that Decode will accept the file.
bool NavMeshFile::ReadInputsHash(const std::string& path, uint64_t& hash) {
  std::ifstream f(path, std::ios::binary);
  char magic[8];
  uint32_t version = 0;
  if (!f.read(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) return false;
  if (!f.read(reinterpret_cast<char*>(&version), 4) || version != kVersion) return false;
  return static_cast<bool>(f.read(reinterpret_cast<char*>(&hash), 8));
}

}  // namespace vk
