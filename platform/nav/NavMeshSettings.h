#pragma once
// How a navigation mesh is baked: the agent it is made for and the resolution of the voxel grid.
// Every field enters the hash of a baked mesh's inputs, so changing one makes the stored mesh stale.
#include <cstdint>
#include <string>

#include "platform/core/TypeBuilder.h"

namespace vk {

struct NavMeshSettings {
  VK_RECORD(NavMeshSettings)
  float agentRadius = 0.5f;     // metres kept clear of walls
  float agentHeight = 2.0f;     // clearance needed under ceilings
  float agentMaxClimb = 0.4f;   // highest step walked up (stairs)
  float agentMaxSlope = 45.0f;  // steepest walkable ground, degrees
  float cellSize = 0.25f;       // voxel width; a third to a half of the radius keeps corridors open
  float cellHeight = 0.2f;      // voxel height; small enough to resolve agentMaxClimb
  int tileSize = 64;            // cells per tile side; tiles bake independently (and in parallel)
  float regionMinSize = 4.0f;   // cells: walkable islands narrower than about this are dropped
  float regionMergeSize = 20.0f;  // cells: regions smaller than about this merge into neighbours
  float edgeMaxLength = 12.0f;  // metres; 0 = unlimited
  float edgeMaxError = 1.3f;    // cells
  float detailSampleDistance = 6.0f;  // cells; 0 = no height detail
  float detailSampleMaxError = 1.0f;  // cells of cellHeight
  uint32_t layerMask = 0xffffffffu;   // physics layers whose static colliders are walked on or block
  int bakeThreads = 0;                // 0 = as many as the machine has, at most 8

  static void Reflect(TypeBuilder<NavMeshSettings>& t);
  // Empty when every value is usable; otherwise what is wrong.
  std::string Validate() const;
};

}  // namespace vk
