/*
 * Turns either a given height list or noise parameters into a height grid and builds a Bullet
 * heightfield from it. BuildData fills the shared grid, which Data, SampleHeight and BuildShape
 * then read. Two snapshots of the fields detect edits: one tells when the grid is stale, the other
 * when the collision shape is. BuildShape also records the offset that ShapeOrigin needs, so the
 * origin matches the shape only after a build.
 */
#include "platform/physics/TerrainCollider.h"


#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/HeightfieldShape.h"

namespace vk {


void TerrainCollider::Reflect(TypeBuilder<TerrainCollider>& t) {
  t.Field("samplesX", &TerrainCollider::samplesX)
      .Field("samplesZ", &TerrainCollider::samplesZ)
      .Field("cellSize", &TerrainCollider::cellSize)
      .Field("heights", &TerrainCollider::heights)
      .Field("seed", &TerrainCollider::seed)
      .Field("amplitude", &TerrainCollider::amplitude)
      .Field("featureSize", &TerrainCollider::featureSize)
      .Field("octaves", &TerrainCollider::octaves);
}

TerrainCollider::Built TerrainCollider::Current() const {
  Built b;
  b.samplesX = samplesX;
  b.samplesZ = samplesZ;
  b.cellSize = cellSize;
  // Only the number of heights is recorded, so Same cannot tell two lists of equal length apart;
  // SetData clears dataBuilt for that reason.
  b.heightCount = heights.size();
  b.seed = seed;
  b.amplitude = amplitude;
  b.featureSize = featureSize;
  b.octaves = octaves;
  return b;
}

bool TerrainCollider::Same(const Built& a, const Built& b) {
  return a.samplesX == b.samplesX && a.samplesZ == b.samplesZ && a.cellSize.x == b.cellSize.x &&
         a.cellSize.y == b.cellSize.y && a.heightCount == b.heightCount && a.seed == b.seed &&
         a.amplitude == b.amplitude && a.featureSize == b.featureSize && a.octaves == b.octaves;
}

bool TerrainCollider::ShapeFieldsChanged() const { return !Same(Current(), built); }

void TerrainCollider::RememberShapeFields() { built = Current(); }

bool TerrainCollider::BuildData(std::string& error) {
  // Set before the checks, so a failed build also counts as done: Data logs the error once and
  // does not retry until a field changes.
  dataBuilt = true;
  dataFrom = Current();
  if (!heights.empty())
    return HeightfieldData::FromSamples(samplesX, samplesZ, cellSize.x, cellSize.y, heights, data, &error);
  if (samplesX < 2 || samplesZ < 2 || samplesX > 8193 || samplesZ > 8193) {
    error = "a generated terrain needs 2..8193 samples per side";
    data = HeightfieldData{};
    return false;
  }
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(cellSize.x > 0.0f) || !(cellSize.y > 0.0f) || !std::isfinite(amplitude)) {
    error = "terrain cell sizes must be positive and the amplitude finite";
    data = HeightfieldData{};
    return false;
  }
  data = HeightfieldData::Generate(seed, samplesX, samplesZ, cellSize.x, cellSize.y, amplitude, featureSize, octaves);
  return true;
}

const HeightfieldData& TerrainCollider::Data() {
  if (!dataBuilt || !Same(Current(), dataFrom)) {
    std::string error;
    if (!BuildData(error)) Log::Error("TerrainCollider on \"{}\": {}", Owner().Path(), error);
  }
  return data;
}

void TerrainCollider::SetData(const HeightfieldData& d) {
  samplesX = d.SamplesX();
  samplesZ = d.SamplesZ();
  cellSize = Vector2{d.CellSizeX(), d.CellSizeZ()};
  heights = d.Heights();
  dataBuilt = false;
  Rebuild();
}

bool TerrainCollider::SampleHeight(const Vector3& worldPoint, float& height) {
  const HeightfieldData& d = Data();
  if (!d.IsValid()) return false;
  const Transform& t = GetTransform();
  // Subtracting center puts sample (0, 0) at the origin, so valid x and z run from 0 to the grid
  // size, edges included.
  Vector3 local = t.InverseTransformPoint(worldPoint) - center;
  Vector2 size = d.Size();
  if (local.x < 0.0f || local.z < 0.0f || local.x > size.x || local.z > size.y) return false;
  float h = d.HeightAt(local.x, local.z);
  // The height goes back through the full transform, so the object's scale and position count in
  // the result.
  height = t.TransformPoint(center + Vector3{local.x, h, local.z}).y;
  return true;
}

Vector3 TerrainCollider::ShapeOrigin() const { return center + shapeOffset; }

std::unique_ptr<btCollisionShape> TerrainCollider::BuildShape(const Vector3& scale, std::string& error) {
  if (!BuildData(error)) return nullptr;
  if (!(scale.x > 0.0f) || !(scale.y > 0.0f) || !(scale.z > 0.0f)) {
    error = "terrain object has a zero scale";
    return nullptr;
  }
  auto shape = std::make_unique<HeightfieldShape>(data);
  // Bullet centres a heightfield on its bounds.
  Vector2 size = data.Size();
  // Kept unscaled in local space: a grid 8 by 8 in size with heights from 0 to 6 gives (4, 3, 4).
  shapeOffset = Vector3{size.x * 0.5f, (data.MinHeight() + data.MaxHeight()) * 0.5f, size.y * 0.5f};
  // The cell size is folded into the horizontal scaling, so cells of 2 on an object scaled by 3
  // become 6 wide, while heights take the object scale alone.
  shape->setLocalScaling(btVector3(data.CellSizeX() * scale.x, scale.y, data.CellSizeZ() * scale.z));
  shape->buildAccelerator();
  return shape;
}

}  // namespace vk
