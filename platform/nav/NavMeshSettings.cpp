/*
 * Exposes the bake settings by name to the reflection system and checks their values. Reflect
 * pairs every field with its name, while Validate tests the fields one after another and returns a
 * message for the first bad one. The last test divides by cellHeight, so it has to come after that
 * value's own check.
 */
#include "platform/nav/NavMeshSettings.h"

#include <cmath>

#include <fmt/format.h>

namespace vk {

void NavMeshSettings::Reflect(TypeBuilder<NavMeshSettings>& t) {
  t.Field("agentRadius", &NavMeshSettings::agentRadius)
      .Field("agentHeight", &NavMeshSettings::agentHeight)
      .Field("agentMaxClimb", &NavMeshSettings::agentMaxClimb)
      .Field("agentMaxSlope", &NavMeshSettings::agentMaxSlope)
      .Field("cellSize", &NavMeshSettings::cellSize)
      .Field("cellHeight", &NavMeshSettings::cellHeight)
      .Field("tileSize", &NavMeshSettings::tileSize)
      .Field("regionMinSize", &NavMeshSettings::regionMinSize)
      .Field("regionMergeSize", &NavMeshSettings::regionMergeSize)
      .Field("edgeMaxLength", &NavMeshSettings::edgeMaxLength)
      .Field("edgeMaxError", &NavMeshSettings::edgeMaxError)
      .Field("detailSampleDistance", &NavMeshSettings::detailSampleDistance)
      .Field("detailSampleMaxError", &NavMeshSettings::detailSampleMaxError)
      .Field("layerMask", &NavMeshSettings::layerMask)
      .Field("bakeThreads", &NavMeshSettings::bakeThreads);
}

std::string NavMeshSettings::Validate() const {
  // Both helpers refuse NaN and infinity as well as wrong signs.
  auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
  auto nonNegative = [](float v) { return std::isfinite(v) && v >= 0.0f; };
  if (!nonNegative(agentRadius)) return "agentRadius must be 0 or more";
  if (!positive(agentHeight)) return "agentHeight must be positive";
  if (!nonNegative(agentMaxClimb)) return "agentMaxClimb must be 0 or more";
  // NaN compares false with both limits, so it needs its own test. 0 is accepted and 90 is not.
  if (!std::isfinite(agentMaxSlope) || agentMaxSlope < 0.0f || agentMaxSlope >= 90.0f)
    return "agentMaxSlope must be in [0, 90) degrees";
  // The lower limit bounds the voxel count for a given area: halving cellSize makes four times as
  // many columns.
  if (!positive(cellSize) || cellSize < 0.01f) return "cellSize must be at least 0.01";
  if (!positive(cellHeight) || cellHeight < 0.01f) return "cellHeight must be at least 0.01";
  if (tileSize < 16 || tileSize > 1024) return "tileSize must be 16..1024 cells";
  if (!nonNegative(regionMinSize) || !nonNegative(regionMergeSize)) return "region sizes must be 0 or more";
  if (!nonNegative(edgeMaxLength) || !nonNegative(edgeMaxError)) return "edge limits must be 0 or more";
  if (!nonNegative(detailSampleDistance) || !nonNegative(detailSampleMaxError))
    return "detail sampling values must be 0 or more";
  if (bakeThreads < 0 || bakeThreads > 64) return "bakeThreads must be 0..64";
  // Recast stores heights as 16-bit cell counts and walkable values as 6-bit cell counts.
  if (std::ceil(agentHeight / cellHeight) > 255 || std::floor(agentMaxClimb / cellHeight) > 255)
    return fmt::format("agentHeight and agentMaxClimb are too large for cellHeight {}", cellHeight);
  // With the defaults, 2.0 / 0.2 gives 10 cells and 0.4 / 0.2 gives 2, far below 255. An
  // agentHeight of 3 at cellHeight 0.01 gives about 300 and is refused.
  return {};
}

}  // namespace vk
