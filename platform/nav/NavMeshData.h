#pragma once
// A baked navigation mesh as plain data: the settings and inputs it was baked from and one Detour
// tile blob per non-empty tile. This is what the mesh file stores and what a NavMesh is made from.
#include <cstdint>
#include <vector>

#include "platform/math/Vector3.h"
#include "platform/nav/NavMeshSettings.h"

namespace vk {

struct NavTileData {
  int x = 0;
  int z = 0;
  std::vector<unsigned char> bytes;  // dtCreateNavMeshData output
};

struct NavMeshData {
  NavMeshSettings settings;
  uint64_t inputsHash = 0;  // NavMeshBuilder::InputsHash of what it was baked from
  Vector3 origin;           // minimum corner of tile (0, 0)
  float tileWorldSize = 0;  // tile side in metres
  int tilesX = 0;
  int tilesZ = 0;
  int maxPolysPerTile = 0;
  std::vector<NavTileData> tiles;

  size_t ByteSize() const {
    size_t n = 0;
    for (const NavTileData& t : tiles) n += t.bytes.size();
    return n;
  }
};

// What a bake did and how long each stage took (milliseconds summed over all tiles and threads,
// except totalMs which is wall time).
struct NavBakeReport {
  double totalMs = 0;
  double gatherMs = 0;
  double rasterizeMs = 0;
  double filterMs = 0;
  double regionsMs = 0;
  double contoursMs = 0;
  double polyMeshMs = 0;
  double detailMs = 0;
  double tileDataMs = 0;
  int tiles = 0;       // tiles with a mesh
  int tilesTried = 0;  // tiles that had geometry
  int polys = 0;
  int threads = 1;
};

}  // namespace vk
