#pragma once
// A capsule around `center`: `height` is the full length including both caps, along the local axis
// `direction` (0 = X, 1 = Y, 2 = Z). A height below twice the radius gives a sphere.
#include "platform/physics/Collider.h"

namespace vk {

class CapsuleCollider : public Collider {
  VK_COMPONENT(CapsuleCollider, Collider)
 public:
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;

  static void Reflect(TypeBuilder<CapsuleCollider>& t) {
    t.Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
  }
  void SetDimensions(float radius, float height);

 protected:
  std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, std::string& error) override;
  bool ShapeFieldsChanged() const override {
    return radius != builtRadius || height != builtHeight || direction != builtDirection;
  }
  void RememberShapeFields() override {
    builtRadius = radius;
    builtHeight = height;
    builtDirection = direction;
  }

 private:
  float builtRadius = 0.0f;
  float builtHeight = 0.0f;
  int builtDirection = -1;
};

}  // namespace vk
