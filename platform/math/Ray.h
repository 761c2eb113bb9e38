#pragma once
// A half-line from origin along direction. The two-argument constructor normalises direction.
#include "platform/math/Vector3.h"

namespace vk {

struct Ray {
  Vector3 origin;
  Vector3 direction = Vector3::Forward();

  Ray() = default;
  Ray(Vector3 origin_, Vector3 direction_) : origin(origin_), direction(direction_.Normalized()) {}

  constexpr Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace vk
