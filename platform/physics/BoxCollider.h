#pragma once
// A box of `size` (full edge lengths, object local space) around `center`.
#include "platform/physics/Collider.h"

namespace vk {

class BoxCollider : public Collider {
  VK_COMPONENT(BoxCollider, Collider)
 public:
  Vector3 size{1.0f, 1.0f, 1.0f};

  static void Reflect(TypeBuilder<BoxCollider>& t) { t.Field("size", &BoxCollider::size); }
  void SetSize(const Vector3& s);

 protected:
  std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, std::string& error) override;
  bool ShapeFieldsChanged() const override { return !size.ExactlyEquals(builtSize); }
  void RememberShapeFields() override { builtSize = size; }

 private:
  Vector3 builtSize;
};

}  // namespace vk
