#include "platform/physics/TerrainCollider.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include "platform/core/SceneObject.h"
#include "platform/log/Log.h"
#include "platform/physics/BulletConvert.h"

namespace vk {

namespace {

// The shape keeps its own copy of the heights, so the component's data may be rebuilt at any time.
struct HeightStore {
  std::vector<float> heights;
};

class OwnedHeightfield : private HeightStore, public btHeightfieldTerrainShape {
 public:
  OwnedHeightfield(const HeightfieldData& d)
      : HeightStore{d.Heights()},
        btHeightfieldTerrainShape(d.SamplesX(), d.SamplesZ(), HeightStore::heights.data(), d.MinHeight(), d.MaxHeight(), 1,
                                  false) {}
};

}  // namespace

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

bool TerrainCollider::ShapeFieldsChanged() const {
  return samplesX != built.samplesX || samplesZ != built.samplesZ || cellSize.x != built.cellSize.x ||
         cellSize.y != built.cellSize.y || heights.size() != built.heightCount || seed != built.seed ||
         amplitude != built.amplitude || featureSize != built.featureSize || octaves != built.octaves;
}

void TerrainCollider::RememberShapeFields() {
  built.samplesX = samplesX;
  built.samplesZ = samplesZ;
  built.cellSize = cellSize;
  built.heightCount = heights.size();
  built.seed = seed;
  built.amplitude = amplitude;
  built.featureSize = featureSize;
  built.octaves = octaves;
}

bool TerrainCollider::BuildData(std::string& error) {
  dataBuilt = true;
  if (!heights.empty())
    return HeightfieldData::FromSamples(samplesX, samplesZ, cellSize.x, cellSize.y, heights, data, &error);
  if (samplesX < 2 || samplesZ < 2 || samplesX > 8193 || samplesZ > 8193) {
    error = "a generated terrain needs 2..8193 samples per side";
    data = HeightfieldData{};
    return false;
  }
  if (!(cellSize.x > 0.0f) || !(cellSize.y > 0.0f) || !std::isfinite(amplitude)) {
    error = "terrain cell sizes must be positive and the amplitude finite";
    data = HeightfieldData{};
    return false;
  }
  data = HeightfieldData::Generate(seed, samplesX, samplesZ, cellSize.x, cellSize.y, amplitude, featureSize, octaves);
  return true;
}

const HeightfieldData& TerrainCollider::Data() {
  if (!dataBuilt || ShapeFieldsChanged()) {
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
  Vector3 local = t.InverseTransformPoint(worldPoint) - center;
  Vector2 size = d.Size();
  if (local.x < 0.0f || local.z < 0.0f || local.x > size.x || local.z > size.y) return false;
  float h = d.HeightAt(local.x, local.z);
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
  auto shape = std::make_unique<OwnedHeightfield>(data);
  // Bullet centres a heightfield on its bounds.
  Vector2 size = data.Size();
  shapeOffset = Vector3{size.x * 0.5f, (data.MinHeight() + data.MaxHeight()) * 0.5f, size.y * 0.5f};
  shape->setLocalScaling(btVector3(data.CellSizeX() * scale.x, scale.y, data.CellSizeZ() * scale.z));
  shape->buildAccelerator();
  return shape;
}

}  // namespace vk
