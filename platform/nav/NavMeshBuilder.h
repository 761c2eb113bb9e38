#pragma once
// NavMeshBuilder: bakes NavGeometry into a tiled Detour mesh with Recast. Tiles are independent
// (each is voxelised with a border of agentRadius + 3 cells so that neighbours meet), so they bake
// on several threads; the result does not depend on the thread count.
#include <string>

#include "platform/nav/NavGeometry.h"
#include "platform/nav/NavMeshData.h"
#include "platform/nav/NavMeshSettings.h"

namespace vk {

// Flags and areas written into every polygon. A query filter that includes kWalkable reaches them.
constexpr unsigned short kNavPolyWalkable = 0x01;

class NavMeshBuilder {
 public:
  // Digest of the geometry and every setting: equal digests bake equal meshes.
  static uint64_t InputsHash(const NavGeometry& geometry, const NavMeshSettings& settings);
  // Bakes; false (with the reason) for bad settings, no geometry, or a mesh too large to address.
  static bool Bake(const NavGeometry& geometry, const NavMeshSettings& settings, NavMeshData& out,
                   NavBakeReport* report = nullptr, std::string* error = nullptr);
};

}  // namespace vk
