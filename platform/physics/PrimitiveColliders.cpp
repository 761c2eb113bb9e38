// Box, sphere and capsule shapes.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/SphereCollider.h"

namespace vk {

namespace {
// The finite test is there for infinity; NaN already fails the comparison with zero.
bool Positive(float v) { return std::isfinite(v) && v > 0.0f; }
// Bullet keeps a collision margin inside convex shapes; it must stay well inside small ones.
constexpr float kDefaultMargin = 0.04f;
}  // namespace

void BoxCollider::SetSize(const Vector3& s) {
  size = s;
  Rebuild();
}

std::unique_ptr<btCollisionShape> BoxCollider::BuildShape(const Vector3& scale, std::string& error) {
  Vector3 half = Vector3::Scale(size, scale) * 0.5f;
  // Tested after scaling, so a zero scale on one axis is refused just like a zero size.
  if (!Positive(half.x) || !Positive(half.y) || !Positive(half.z)) {
    error = fmt::format("size ({}, {}, {}) must be positive in every axis", size.x, size.y, size.z);
    return nullptr;
  }
  auto box = std::make_unique<btBoxShape>(ToBt(half));
  // Capped at a quarter of the thinnest half extent: a half extent of 0.1 gets a margin of 0.025,
  // while 0.5 would allow 0.125 and so keeps 0.04.
  box->setMargin(std::min(kDefaultMargin, 0.25f * std::min({half.x, half.y, half.z})));
  return box;
}

void SphereCollider::SetRadius(float r) {
  radius = r;
  Rebuild();
}

std::unique_ptr<btCollisionShape> SphereCollider::BuildShape(const Vector3& scale, std::string& error) {
  // A sphere can't be stretched, so the largest axis scale counts: radius 0.5 under scale (1, 2,
  // 1) becomes 1.
  float r = radius * std::max({scale.x, scale.y, scale.z});
  if (!Positive(r)) {
    error = fmt::format("radius {} must be positive", radius);
    return nullptr;
  }
  return std::make_unique<btSphereShape>(r);
}

void CapsuleCollider::SetDimensions(float r, float h) {
  radius = r;
  height = h;
  Rebuild();
}

std::unique_ptr<btCollisionShape> CapsuleCollider::BuildShape(const Vector3& scale, std::string& error) {
  // Must come first, because direction indexes scale below.
  if (direction < 0 || direction > 2) {
    error = fmt::format("direction {} must be 0 (X), 1 (Y) or 2 (Z)", direction);
    return nullptr;
  }
  float axisScale = scale[direction];
  float radialScale = std::max(scale[(direction + 1) % 3], scale[(direction + 2) % 3]);
  float r = radius * radialScale;
  float h = height * axisScale;
  if (!Positive(r) || !Positive(h)) {
    error = fmt::format("radius {} and height {} must be positive", radius, height);
    return nullptr;
  }
  // height spans the whole capsule, but Bullet wants the distance between the cap centres: height
  // 2 with radius 0.5 gives 1. When height is no more than twice the radius the spine is 0,
  // leaving a plain sphere.
  float spine = std::max(0.0f, h - 2.0f * r);
  switch (direction) {
    case 0:
      return std::make_unique<btCapsuleShapeX>(r, spine);
    case 2:
      return std::make_unique<btCapsuleShapeZ>(r, spine);
    default:
      return std::make_unique<btCapsuleShape>(r, spine);
  }
}

}  // namespace vk
