#pragma once
// A sphere of `radius` around `center`; a non-uniform scale uses its largest axis.
#include "platform/physics/Collider.h"

namespace vk {

class SphereCollider : public Collider {
  VK_COMPONENT(SphereCollider, Collider)
 public:
  float radius = 0.5f;

  static void Reflect(TypeBuilder<SphereCollider>& t) { t.Field("radius", &SphereCollider::radius); }
  void SetRadius(float r);

 protected:
  std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, std::string& error) override;
  bool ShapeFieldsChanged() const override { return radius != builtRadius; }
  void RememberShapeFields() override { builtRadius = radius; }

 private:
  float builtRadius = 0.0f;
};

}  // namespace vk
