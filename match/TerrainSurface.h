#pragma once
// Draws the terrain collider on the same object: when created it builds a flat-shaded,
// height-coloured mesh from exactly the collider's grid and hands it to the object's mesh renderer
// (adding one if missing), so what players see is what they walk on. The grid must be square with
// equal cell sizes and non-negative heights (the generated play scenes are); otherwise nothing is
// drawn and an error is logged.
#include <vector>

#include "platform/render/TerrainMesh.h"

namespace vk {

class TerrainSurface : public Component {
  VK_COMPONENT(TerrainSurface, Component)
 public:
  std::vector<TerrainColorKey> colors;

  void OnCreate() override;
  static void Reflect(TypeBuilder<TerrainSurface>& t) { t.Field("colors", &TerrainSurface::colors); }
};

// An open tube (no caps) of radius 0.5 and height 2 about the origin, for see-through walls that
// must not cover the sky: the object's scale sizes it like a stock cylinder.
class RingWallMesh : public Component {
  VK_COMPONENT(RingWallMesh, Component)
 public:
  int segments = 96;
  void OnCreate() override;
  static void Reflect(TypeBuilder<RingWallMesh>& t) { t.Field("segments", &RingWallMesh::segments); }
};

}  // namespace vk
