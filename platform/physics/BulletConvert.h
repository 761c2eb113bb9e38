#pragma once
// Conversions between our math types and Bullet's. Both use the same quaternion algebra and the same
// component order, so the numbers carry over unchanged (Bullet itself does not care about
// handedness). Internal to the physics layer.
#include <btBulletDynamicsCommon.h>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace vk {

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3{v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion{q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBt(const Vector3& p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }

// A world pose without scale.
struct Pose {
  Vector3 position;
  Quaternion rotation;
  bool ExactlyEquals(const Pose& o) const {
    return position.ExactlyEquals(o.position) && rotation.ExactlyEquals(o.rotation);
  }
  bool IsFinite() const { return position.IsFinite() && rotation.IsFinite(); }
  btTransform ToBt() const { return vk::ToBt(position, rotation); }
  static Pose FromBt(const btTransform& t) { return {vk::FromBt(t.getOrigin()), vk::FromBt(t.getRotation())}; }
};

}  // namespace vk
