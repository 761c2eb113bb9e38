#pragma once
// A heightfield terrain. Heights come from `heights` (row-major, samplesX per row, see
// HeightfieldData) or, when that list is empty, are generated from `seed` (amplitude, featureSize
// and octaves shape the noise). Sample (0, 0) sits at the object's origin plus `center`; the grid
// runs along the object's +X and +Z. The data stays available through Data() so the same terrain
// can be drawn. Terrain never joins a moving body.
#include <cstdint>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/HeightfieldData.h"

namespace vk {

class TerrainCollider : public Collider {
  VK_COMPONENT(TerrainCollider, Collider)
 public:
  int samplesX = 0;
  int samplesZ = 0;
  Vector2 cellSize{1.0f, 1.0f};
  std::vector<float> heights;
  uint32_t seed = 0;
  float amplitude = 10.0f;
  float featureSize = 32.0f;
  int octaves = 4;

  static void Reflect(TypeBuilder<TerrainCollider>& t);

  // The grid in use (built from the fields on first use). Invalid when the fields are.
  const HeightfieldData& Data();
  // Uses these heights (and their grid) from now on.
  void SetData(const HeightfieldData& data);
  // World height of the surface under a world point (its x and z), or false outside the grid.
  bool SampleHeight(const Vector3& worldPoint, float& height);

 protected:
  std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, std::string& error) override;
  bool ShapeFieldsChanged() const override;
  void RememberShapeFields() override;
  bool CanJoinBody() const override { return false; }
  Vector3 ShapeOrigin() const override;

 private:
  bool BuildData(std::string& error);

  HeightfieldData data;
  bool dataBuilt = false;
  Vector3 shapeOffset;  // from sample (0, 0) to the centre of the built shape
  struct Built {
    int samplesX = -1, samplesZ = -1;
    Vector2 cellSize;
    size_t heightCount = 0;
    uint32_t seed = 0;
    float amplitude = 0, featureSize = 0;
    int octaves = 0;
  };
  Built Current() const;
  static bool Same(const Built& a, const Built& b);
  Built built;      // what the shape was built from
  Built dataFrom;   // what `data` was built from
};

}  // namespace vk
