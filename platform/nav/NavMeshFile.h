#pragma once
// The baked-mesh file ("<scene>.navmesh" beside the scene file). Little-endian binary:
//
//   char[8]  magic "VKNAVMSH"
//   u32      format version (1)
//   u64      inputs hash (NavMeshBuilder::InputsHash of what it was baked from)
//   f32 × 12 agentRadius, agentHeight, agentMaxClimb, agentMaxSlope, cellSize, cellHeight,
//            regionMinSize, regionMergeSize, edgeMaxLength, edgeMaxError, detailSampleDistance,
//            detailSampleMaxError
//   i32      tileSize       u32 layerMask      i32 bakeThreads
//   f32 × 3  origin         f32 tileWorldSize
//   i32      tilesX, tilesZ, maxPolysPerTile
//   u32      tile count, then per tile: i32 x, i32 z, u32 byte count, the Detour tile bytes
//   u64      FNV-1a 64 digest of every byte before it
//
// Reading checks the digest, every count against the bytes present, and the inside of each tile
// (the Detour layout sizes, polygon vertex and neighbour indices, detail and tree indices, detail
// triangles with an outline edge for every polygon, vertices inside the tile's bounds, convex
// polygons wound as Recast winds them, inner edges shared by both their polygons) before Detour
// sees it, so a damaged or hand-made file is refused with a reason, never trusted.
#include <string>
#include <vector>

#include "platform/nav/NavMeshData.h"

namespace vk {

class NavMeshFile {
 public:
  static std::vector<unsigned char> Encode(const NavMeshData& data);
  static bool Decode(const std::vector<unsigned char>& bytes, NavMeshData& out, std::string* error);

  // Writes through a temporary file renamed over the target, so a crash never leaves half a file.
  static bool Write(const std::string& path, const NavMeshData& data, std::string* error);
  // False with the reason when missing, unreadable or bad.
  static bool Read(const std::string& path, NavMeshData& out, std::string* error);
  // Reads only the inputs hash (cheap staleness check); false when the file is missing or not ours.
  static bool ReadInputsHash(const std::string& path, uint64_t& hash);

  // Whether a Detour tile blob is internally consistent (sizes and indices), with the reason.
  static bool CheckTile(const unsigned char* bytes, size_t size, std::string* error);
};

}  // namespace vk
