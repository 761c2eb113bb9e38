// The baked-mesh file: what it keeps, how damage is refused, and what a scene load does with a
// missing, stale, damaged or unwritable file.
#include <gtest/gtest.h>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/log/Log.h"
#include "platform/nav/NavMeshFile.h"
#include "platform/nav/NavMeshSurface.h"
#include "platform/random/Random.h"
#include "tests/nav/NavTestWorld.h"

namespace vk::test {
namespace {

// The XOR comes before the multiply, and the product wraps modulo 2^64. Both must match how the
// file's own digest is computed, or the resealed cases below would be refused as damaged before
// reaching the check they aim at.
uint64_t Fnv(const unsigned char* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}
// Rewrites the trailing digest so only the edit itself is judged.
void Reseal(std::vector<unsigned char>& b) {
  // The digest is the last 8 bytes and covers what precedes them. The buffer must hold at least 8
  // bytes, since the unsigned subtraction would otherwise wrap; the case that clears the buffer
  // therefore does not reseal.
  uint64_t h = Fnv(b.data(), b.size() - 8);
  std::memcpy(b.data() + b.size() - 8, &h, 8);
}

constexpr size_t kHeaderBytes = 112;               // everything before the first tile record
// The first record starts at 112 with x, then z at 116 and the byte count at 120, so the tile's
// own data starts at 124.
constexpr size_t kFirstTile = kHeaderBytes + 12;   // after its x, z and byte count

std::vector<unsigned char> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const std::vector<unsigned char>& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Level and text must match on the same line; the text may stand anywhere in it.
bool Logged(const LogCapture& log, LogLevel level, const std::string& text) {
  for (const LogLine& l : log.Lines())
    if (l.level == level && l.text.find(text) != std::string::npos) return true;
  return false;
}

// A baked nav_test mesh (baked by loading the scene once).
struct Baked {
  // The temporary folder starts with just the scene, so this load has to bake and write the mesh
  // file that is read back here. The checks are non-fatal, so a failed bake leaves data and bytes
  // empty; tests that index into them assert a size first.
  Baked() {
    NavWorld w;
    EXPECT_TRUE(w.Load(content.Root())) << w.error;
    EXPECT_TRUE(NavMeshFile::Read(content.MeshFile(), data, &error)) << error;
    bytes = ReadAll(content.MeshFile());
  }
  // Keeps the folder on disk as long as the Baked object lives, so a test can open the mesh file
  // again.
  TempContent content;
  NavMeshData data;
  std::vector<unsigned char> bytes;
  std::string error;
};

TEST(NavMeshFileTest, RoundTripKeepsSettingsHashAndEveryTile) {
  Baked b;
  ASSERT_FALSE(b.data.tiles.empty());
  NavMeshData back;
  std::string error;
  ASSERT_TRUE(NavMeshFile::Decode(NavMeshFile::Encode(b.data), back, &error)) << error;
  EXPECT_EQ(back.inputsHash, b.data.inputsHash);
  EXPECT_EQ(back.settings.cellSize, 0.2f) << "the scene's own settings are stored";
  EXPECT_EQ(back.settings.tileSize, 48);
  EXPECT_EQ(back.tilesX, b.data.tilesX);
  // Fatal, because the loop below indexes both lists by the same i.
  ASSERT_EQ(back.tiles.size(), b.data.tiles.size());
  for (size_t i = 0; i < back.tiles.size(); ++i) EXPECT_EQ(back.tiles[i].bytes, b.data.tiles[i].bytes);
  uint64_t hash = 0;
  // Reads the hash straight from the file on disk, and it must agree with the one from the full
  // read.
  ASSERT_TRUE(NavMeshFile::ReadInputsHash(b.content.MeshFile(), hash));
  EXPECT_EQ(hash, b.data.inputsHash);
}

TEST(NavMeshFileTest, DamagedOrForgedFilesAreRefusedWithAReason) {
  Baked b;
  // Keeps the fixed-offset edits, such as the 100-byte cut before the digest, inside the buffer.
  ASSERT_GT(b.bytes.size(), kFirstTile + 400);
  // This is the end of the aligned tile header, where the vertices begin. The cases add the size
  // of the vertex array to it to reach the first polygon.
  const size_t polysAt = kFirstTile + dtAlign4(sizeof(dtMeshHeader));
  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> edit;
    const char* reason;
  };
  // Edits without Reseal test the outer checks, such as the digest. Sealed ones get past the
  // digest and must be refused for the edit itself. Multi-byte values are little-endian: the tile
  // count fills the last 4 header bytes, so changing the byte at kHeaderBytes - 4 lowers it by
  // one, while 0x7f at kHeaderBytes - 1 makes it at least 0x7f000000.
  const Case cases[] = {
      {"empty", [](auto& v) { v.clear(); }, "not a navigation mesh"},
      {"cut in the header", [](auto& v) { v.resize(40); }, "damaged"},
      {"cut in a tile", [](auto& v) { v.resize(v.size() / 2); }, "damaged"},
      {"one byte flipped", [](auto& v) { v[v.size() / 2] ^= 0x10; }, "damaged"},
      {"another magic", [](auto& v) { v[0] = 'X'; Reseal(v); }, "not a navigation mesh"},
      {"a newer format", [](auto& v) { v[8] = 9; Reseal(v); }, "format version"},
      {"cut inside a tile but sealed", [](auto& v) { v.erase(v.end() - 108, v.end() - 8); Reseal(v); }, "ends inside tile"},
      {"one tile fewer than present", [](auto& v) { v[kHeaderBytes - 4] -= 1; Reseal(v); }, "unexpected bytes"},
      {"tile count beyond the grid", [](auto& v) { v[kHeaderBytes - 1] = 0x7f; Reseal(v); }, "bad tile counts"},
      {"tile placed outside the grid", [](auto& v) { v[kHeaderBytes] = 0x70; Reseal(v); }, "outside the grid"},
      {"bytes after the last tile", [](auto& v) { v.insert(v.end() - 8, 4, 0); Reseal(v); }, "unexpected bytes"},
      {"a polygon naming a vertex that is not there", [polysAt](auto& v) {
         int32_t verts = 0;
         std::memcpy(&verts, &v[kFirstTile + offsetof(dtMeshHeader, vertCount)], 4);
         // A vertex is three floats, 12 bytes, so with 10 vertices the polygons start 120 bytes
         // after polysAt.
         size_t poly = polysAt + dtAlign4(sizeof(float) * 3 * verts);
         // dtPoly: firstLink (4 bytes), then verts[6] as 16-bit indices.
         v[poly + 4] = 0xff;
         // With the 0xff before it this makes index 0x7fff, or 32767, far more than the tile's
         // vertices.
         v[poly + 5] = 0x7f;
         Reseal(v);
       }, "names a vertex outside"},
      {"a tile header claiming more detail vertices", [](auto& v) {
         int32_t n = 0;
         std::memcpy(&n, &v[kFirstTile + offsetof(dtMeshHeader, detailVertCount)], 4);
         // Three more vertices call for 36 more bytes, while the tile's stored byte count stays
         // the same.
         n += 3;
         std::memcpy(&v[kFirstTile + offsetof(dtMeshHeader, detailVertCount)], &n, 4);
         Reseal(v);
       }, "size does not match"},
      {"one tile twice", [](auto& v) {
         uint32_t first = 0;
         std::memcpy(&first, &v[kHeaderBytes + 8], 4);
         // Tile 1's record follows tile 0's data directly: a byte count of 1000 puts it at 124 +
         // 1000 = 1124. The mesh must have at least two tiles for this case.
         size_t second = kFirstTile + first;
         std::memcpy(&v[second], &v[kHeaderBytes], 8);  // tile 1 claims tile 0's place
         Reseal(v);
       }, "appears twice"},
      {"a polygon without detail triangles", [](auto& v) {
         int32_t verts = 0, polys = 0, links = 0;
         std::memcpy(&verts, &v[kFirstTile + offsetof(dtMeshHeader, vertCount)], 4);
         std::memcpy(&polys, &v[kFirstTile + offsetof(dtMeshHeader, polyCount)], 4);
         std::memcpy(&links, &v[kFirstTile + offsetof(dtMeshHeader, maxLinkCount)], 4);
         // Walks the arrays in Detour's tile order: header, vertices, polygons, links, then one
         // detail record per polygon. Each part is rounded up to 4 bytes, so leaving out one
         // dtAlign4 could shift the later offsets.
         size_t details = kFirstTile + dtAlign4(sizeof(dtMeshHeader)) + dtAlign4(sizeof(float) * 3 * verts) +
                          dtAlign4(sizeof(dtPoly) * polys) + dtAlign4(sizeof(dtLink) * links);
         v[details + offsetof(dtPolyDetail, triCount)] = 0;
         Reseal(v);
       }, "no detail triangles"},
      {"a polygon without outline edges", [](auto& v) {
         int32_t verts = 0, polys = 0, links = 0, details = 0;
         std::memcpy(&verts, &v[kFirstTile + offsetof(dtMeshHeader, vertCount)], 4);
         std::memcpy(&polys, &v[kFirstTile + offsetof(dtMeshHeader, polyCount)], 4);
         std::memcpy(&links, &v[kFirstTile + offsetof(dtMeshHeader, maxLinkCount)], 4);
         std::memcpy(&details, &v[kFirstTile + offsetof(dtMeshHeader, detailVertCount)], 4);
         size_t meshes = kFirstTile + dtAlign4(sizeof(dtMeshHeader)) + dtAlign4(sizeof(float) * 3 * verts) +
                         dtAlign4(sizeof(dtPoly) * polys) + dtAlign4(sizeof(dtLink) * links);
         dtPolyDetail first;
         // Polygon 0's detail record tells which detail triangles belong to it.
         std::memcpy(&first, &v[meshes], sizeof first);
         size_t tris = meshes + dtAlign4(sizeof(dtPolyDetail) * polys) + dtAlign4(sizeof(float) * 3 * details);
         // A detail triangle is 4 bytes, three vertex indices and then its edge flags. With
         // triBase 0 and triCount 2 this clears the bytes at tris + 3 and tris + 7, so no edge is
         // marked as lying on the polygon's outline.
         for (unsigned t = 0; t < first.triCount; ++t) v[tris + (first.triBase + t) * 4 + 3] = 0;
         Reseal(v);
       }, "no outline edge"},
      {"a vertex that is not a number", [](auto& v) {
         float nan = std::nanf("");
         // Offset 4 is the y of the first vertex.
         std::memcpy(&v[kFirstTile + dtAlign4(sizeof(dtMeshHeader)) + 4], &nan, 4);
         Reseal(v);
       }, "not a finite number"},
      {"a vertex far outside its tile", [](auto& v) {
         float far = 1e30f;  // finite, but its square is not
         // Overwrites the first vertex's x. A test for finite values alone would let it pass, so
         // the tile's bounds must catch it; 1e30 squared is 1e60, beyond the float maximum of
         // about 3.4e38.
         std::memcpy(&v[kFirstTile + dtAlign4(sizeof(dtMeshHeader))], &far, 4);
         Reseal(v);
       }, "inside the tile"},
      {"a polygon wound the wrong way", [polysAt](auto& v) {
         int32_t verts = 0;
         std::memcpy(&verts, &v[kFirstTile + offsetof(dtMeshHeader, vertCount)], 4);
         size_t poly = polysAt + dtAlign4(sizeof(float) * 3 * verts);
         // A triangle A B C becomes B A C, which runs round the other way. The indices stay valid,
         // so the vertex range check cannot be what refuses it.
         std::swap(v[poly + 4], v[poly + 6]);  // its first two vertices change places
         std::swap(v[poly + 5], v[poly + 7]);
         Reseal(v);
       }, "wound the wrong way"},
      {"a neighbour that does not name the polygon back", [polysAt](auto& v) {
         int32_t verts = 0, polys = 0;
         std::memcpy(&verts, &v[kFirstTile + offsetof(dtMeshHeader, vertCount)], 4);
         std::memcpy(&polys, &v[kFirstTile + offsetof(dtMeshHeader, polyCount)], 4);
         size_t first = polysAt + dtAlign4(sizeof(float) * 3 * verts);
         // Point an edge that has no neighbour, or an inner one, at the polygon itself.
         for (int k = 0; k < 6; ++k) {
           uint16_t nei = 0;
           // The neighbour entries follow firstLink (4 bytes) and six 16-bit vertex indices, hence
           // offset 16.
           std::memcpy(&nei, &v[first + 16 + 2 * k], 2);
           // The top bit marks an edge on the tile border that leads to another tile. Such an edge
           // names no polygon of this tile, so it is passed over.
           if (!(nei & 0x8000)) {
             // Neighbours are stored plus one, with 0 for none, so 1 means polygon 0, the one
             // being edited.
             uint16_t self = 1;
             std::memcpy(&v[first + 16 + 2 * k], &self, 2);
             break;
           }
         }
         Reseal(v);
       }, "not shared"},
      {"a negative vertex count", [](auto& v) {
         // The expected reason is the count's own range, not a size mismatch: -5 vertices would
         // come to -60 bytes.
         int32_t n = -5;
         std::memcpy(&v[kFirstTile + offsetof(dtMeshHeader, vertCount)], &n, 4);
         Reseal(v);
       }, "out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per case keeps the edits from adding up.
    std::vector<unsigned char> v = b.bytes;
    c.edit(v);
    NavMeshData out;
    std::string error;
    EXPECT_FALSE(NavMeshFile::Decode(v, out, &error));
    // Being refused is not enough: the reason shows that the intended check did it and not an
    // earlier one.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Random damage inside the tiles, sealed so that only the tile checks stand between it and Detour:
// every file either is refused or loads into a mesh that answers queries (run under the
// sanitizers in CI, this is where a missed check would show).
TEST(NavMeshFileTest, RandomlyDamagedTilesAreRefusedOrSafeToQuery) {
  Baked b;
  // The fixed seed makes a failing round repeatable.
  Random random(99);
  int refused = 0, loaded = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<unsigned char> v = b.bytes;
    int flips = random.Range(1, 5);
    for (int f = 0; f < flips; ++f) {
      // Offsets start after the file header and tile 0's record, so those stay intact. The records
      // of later tiles can still be hit.
      size_t at = kFirstTile + static_cast<size_t>(random.Range(0, static_cast<int>(v.size() - kFirstTile - 8)));
      v[at] = static_cast<unsigned char>(random.Range(0, 256));
    }
    Reseal(v);
    NavMeshData out;
    std::string error;
    if (!NavMeshFile::Decode(v, out, &error)) {
      ++refused;
      EXPECT_FALSE(error.empty());
      continue;
    }
    // Damage that Decode lets through may still be refused here, which counts as a refusal too.
    auto mesh = NavMesh::Create(out, &error);
    if (!mesh) {
      ++refused;
      continue;
    }
    ++loaded;
    std::vector<Vector3> corners;
    // The query results are not checked, since a moved vertex may change them; what matters is
    // that the calls return without a memory fault.
    mesh->CalculatePath({-6, 0, 0}, {6, 0, 0}, corners);
    mesh->CalculatePath({-12, 0, -8}, {10, 0, 16}, corners);
    NavHit hit;
    mesh->SamplePosition({5, 0, 5}, 3.0f, hit);
    Vector3 p;
    mesh->RandomPointInRadius({-5, 0, 5}, 6.0f, random, p);
    mesh->Raycast({-6, 0, 0}, {6, 0, 0}, hit);
  }
  // Both counts must be above zero, or the test would prove nothing: if nothing loaded, the
  // queries would not have run.
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0) << "some damage (a vertex moved) is harmless and must still load";
}

// Each test gets its own fixture and so its own content folder. Worlds loaded one after another
// within a test share that folder, which is how a later load meets the mesh file an earlier one
// wrote.
class NavSceneLoadTest : public ::testing::Test {
 protected:
  // Loads nav_test in a new world, as a game start would.
  std::unique_ptr<NavWorld> LoadFresh() {
    auto w = std::make_unique<NavWorld>();
    // The load must succeed even when the mesh is missing, stale or damaged; tests look at
    // LastLoad() and Mesh() to see what became of it.
    EXPECT_TRUE(w->Load(content.Root())) << w->error;
    return w;
  }
  // Changes the scene and leaves the mesh file alone, which is what makes a stored mesh stale. The
  // file is reopened for writing after the edit returns, so a throw from Named leaves the scene as
  // it was.
  void EditScene(const std::function<void(nlohmann::json&)>& edit) {
    std::ifstream in(content.SceneFile());
    nlohmann::json scene = nlohmann::json::parse(in);
    edit(scene);
    std::ofstream(content.SceneFile(), std::ios::trunc) << scene.dump(1);
  }
  // Returns a reference into the document, so assignments through it change the scene that
  // EditScene writes back.
  static nlohmann::json& Named(nlohmann::json& scene, const std::string& name) {
    for (auto& o : scene["objects"])
      if (o["name"] == name) return o;
    throw std::runtime_error("no object " + name);
  }
  TempContent content;
};

TEST_F(NavSceneLoadTest, MissingMeshIsBakedAndWrittenThenLoadedFromTheFile) {
  {
    // Must exist before the load to catch its lines. The enclosing block ends this capture and the
    // first world before the second load begins.
    LogCapture log;
    auto w = LoadFresh();
    EXPECT_EQ(w->nav->LastLoad().source, NavSystem::MeshSource::Rebuilt);
    EXPECT_TRUE(w->nav->LastLoad().written);
    EXPECT_NE(w->nav->Mesh(), nullptr);
    EXPECT_TRUE(Logged(log, LogLevel::Warning, "(missing)")) << "a rebuild at load is reported";
  }
  ASSERT_TRUE(std::filesystem::exists(content.MeshFile()));
  LogCapture log;
  auto w = LoadFresh();
  EXPECT_EQ(w->nav->LastLoad().source, NavSystem::MeshSource::File);
  EXPECT_NE(w->nav->Mesh(), nullptr);
  EXPECT_FALSE(Logged(log, LogLevel::Warning, "Navigation")) << "a current file loads quietly";
}

TEST_F(NavSceneLoadTest, StaleMeshIsRebuiltAfterTheSceneChanged) {
  LoadFresh();  // bakes and writes the current mesh
  uint64_t before = 0;
  ASSERT_TRUE(NavMeshFile::ReadInputsHash(content.MeshFile(), before));
  // Lengthen the wall to the ground's edge on the -z side: the way round by -z closes.
  EditScene([](nlohmann::json& s) {
    nlohmann::json& wall = Named(s, "Wall");
    wall["position"] = {0, 1.5, -6};
    // Centred on z -6 and 28 long, the wall now spans z -20 to 8. It used to span -8 to 8, so the
    // +z end stays where it was.
    wall["scale"] = {0.4, 3, 28};
  });
  LogCapture log;
  auto w = LoadFresh();
  EXPECT_EQ(w->nav->LastLoad().source, NavSystem::MeshSource::Rebuilt);
  EXPECT_TRUE(Logged(log, LogLevel::Warning, "stale"));
  uint64_t after = 0;
  ASSERT_TRUE(NavMeshFile::ReadInputsHash(content.MeshFile(), after));
  EXPECT_NE(after, before) << "the rebuilt mesh was written back";
  std::vector<Vector3> corners;
  // From z -4 the old wall end at -8 was nearer than the one at 8, so a path over the stale mesh
  // would go round by -z. The asserts below tell the two meshes apart by that.
  ASSERT_EQ(w->nav->Mesh()->CalculatePath({-6, 0, -4}, {6, 0, -4}, corners), NavPathStatus::Complete);
  bool passedAtPositiveEnd = false;
  for (const Vector3& c : corners) {
    passedAtPositiveEnd |= c.z > 8.0f;
    EXPECT_GT(c.z, -8.0f) << "the stored mesh's way round the old wall end";
  }
  EXPECT_TRUE(passedAtPositiveEnd) << "the path uses the new wall, not the stored one";
}

TEST_F(NavSceneLoadTest, DamagedOrUnwritableMeshIsRebuiltAndReported) {
  LoadFresh();
  std::vector<unsigned char> bytes = ReadAll(content.MeshFile());
  // XOR with a non-zero value is sure to change the byte, and the digest is left as it was.
  bytes[bytes.size() / 3] ^= 0x5a;
  WriteAll(content.MeshFile(), bytes);
  {
    LogCapture log;
    auto w = LoadFresh();
    EXPECT_EQ(w->nav->LastLoad().source, NavSystem::MeshSource::Rebuilt);
    EXPECT_TRUE(Logged(log, LogLevel::Warning, "damaged"));
    EXPECT_TRUE(w->nav->LastLoad().written);
  }
  // A folder where the temporary file would go makes the folder unwritable for the mesh (this
  // works even for a user that ignores permissions).
  std::filesystem::remove(content.MeshFile());
  std::filesystem::create_directory(content.MeshFile() + ".tmp");
  LogCapture log;
  auto w = LoadFresh();
  EXPECT_EQ(w->nav->LastLoad().source, NavSystem::MeshSource::Rebuilt);
  EXPECT_FALSE(w->nav->LastLoad().written);
  EXPECT_NE(w->nav->Mesh(), nullptr) << "the scene still gets its mesh";
  EXPECT_TRUE(Logged(log, LogLevel::Warning, "not written"));
  EXPECT_FALSE(std::filesystem::exists(content.MeshFile()));
}

TEST_F(NavSceneLoadTest, WithRebuildingOffAMissingMeshIsAnErrorAndAgentsGetNoPath) {
  EditScene([](nlohmann::json& s) {
    // The JSON operator[] adds a missing key instead of failing, so if the component order or the
    // field name changes, this would set a value that nothing reads.
    Named(s, "Navigation")["components"][0]["fields"]["rebuildWhenStale"] = false;
  });
  LogCapture log;
  auto w = LoadFresh();
  EXPECT_EQ(w->nav->Mesh(), nullptr);
  EXPECT_EQ(w->nav->LastLoad().source, NavSystem::MeshSource::None);
  EXPECT_TRUE(Logged(log, LogLevel::Error, "has no navigation mesh"));
  EXPECT_TRUE(Logged(log, LogLevel::Error, "--bake-nav nav_test")) << "the fix is named";
  EXPECT_FALSE(std::filesystem::exists(content.MeshFile()));
  NavMeshAgent& agent = w->Agent("Bot", {-6, 0, 0});
  EXPECT_FALSE(agent.SetDestination({6, 0, 0}));
  // 0.5 s at 0.02 s a frame is 25 frames, time enough for an agent with a path to have moved.
  w->Seconds(0.5f);
  // Compares without tolerance, so even a slight drift fails.
  EXPECT_TRUE(agent.Owner().GetTransform().Position().ExactlyEquals(Vector3{-6, 0, 0}));
}

}  // namespace
}  // namespace vk::test
