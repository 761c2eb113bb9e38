#pragma once
// The pose of a scene object and its place in the hierarchy. Every SceneObject has exactly one.
// Local values are stored; world values are derived through the parent chain on demand.
// Children are ordered (sibling index). Conventions: Y up, left-handed, degrees.
//
// Change stamps: every change of a transform's local pose or of its parent takes a new number from
// one process-wide counter (a new transform takes one too). A world pose depends on the whole
// parent chain, so WorldChangeStamp() is the newest stamp along it: whoever remembers that number
// knows, by one comparison, whether the object may have moved since (physics and networking skip
// everything that did not). A stamp changes on every write, even one that stores the same value.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/math/Matrix4x4.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace vk {

class SceneObject;

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner(&owner) {}

  SceneObject& Owner() const { return *owner; }

  // Local pose (relative to the parent).
  const Vector3& LocalPosition() const { return localPosition; }
  const Quaternion& LocalRotation() const { return localRotation; }
  const Vector3& LocalScale() const { return localScale; }
  void SetLocalPosition(const Vector3& p) {
    localPosition = p;
    Touch();
  }
  void SetLocalRotation(const Quaternion& r) {
    localRotation = r;
    Touch();
  }
  void SetLocalScale(const Vector3& s) {
    localScale = s;
    Touch();
  }
  Vector3 LocalEulerAngles() const { return localRotation.EulerAngles(); }
  void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }

  // Stamp of the last change of this transform's own local pose or parent.
  uint64_t LocalChangeStamp() const { return changeStamp; }
  // Newest stamp along the parent chain: greater than a remembered value iff the world pose may
  // have changed since it was remembered.
  uint64_t WorldChangeStamp() const {
    uint64_t s = changeStamp;
    for (const Transform* t = parent; t; t = t->parent)
      if (t->changeStamp > s) s = t->changeStamp;
    return s;
  }
  // The newest stamp handed out so far (nothing has changed since a value equal to it).
  static uint64_t ChangeCounter() { return changeCounter; }

  // Move watch: a system that must hear about moves of a few transforms among many (the physics
  // system's static colliders) watches them. Any change on a watched transform's parent chain (a
  // local pose, a parent) or of the layer of an object above or at a watched one queues the
  // changed transform, once, in its world's list of watched moves (World::TakeWatchedMoves); the
  // watcher then looks at the watched transforms at or below each queued one. Watches are counted:
  // each Watch needs its Unwatch (before the object is torn down).
  void Watch() { AddWatches(1); }
  void Unwatch() { AddWatches(-1); }
  // Watches at or below this transform.
  int WatchesBelow() const { return watchesBelow; }

  // World pose.
  Vector3 Position() const;
  Quaternion Rotation() const;
  Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
  Vector3 LossyScale() const;
  void SetPosition(const Vector3& p);
  void SetRotation(const Quaternion& r);
  void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
  void SetPositionAndRotation(const Vector3& p, const Quaternion& r);

  Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
  Vector3 Right() const { return Rotation() * Vector3::Right(); }
  Vector3 Up() const { return Rotation() * Vector3::Up(); }

  Matrix4x4 LocalMatrix() const { return Matrix4x4::TRS(localPosition, localRotation, localScale); }
  Matrix4x4 LocalToWorldMatrix() const;
  Matrix4x4 WorldToLocalMatrix() const { return LocalToWorldMatrix().Inverse(); }

  Vector3 TransformPoint(const Vector3& p) const;            // local -> world, with scale
  Vector3 InverseTransformPoint(const Vector3& p) const;     // world -> local
  Vector3 TransformDirection(const Vector3& d) const;        // rotation only
  Vector3 InverseTransformDirection(const Vector3& d) const;
  Vector3 TransformVector(const Vector3& v) const;           // rotation and scale
  Vector3 InverseTransformVector(const Vector3& v) const;

  void Translate(const Vector3& delta, bool worldSpace = false);
  void Rotate(const Vector3& eulerDegrees, bool worldSpace = false);
  // Turns forward towards the point (world space); up is a hint.
  void LookAt(const Vector3& worldPoint, const Vector3& up = Vector3::Up());

  // Hierarchy.
  Transform* Parent() const { return parent; }
  Transform& Root();
  int ChildCount() const { return static_cast<int>(children.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& Children() const { return children; }
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  // Re-parents (null = root of the object's scene). worldPoseStays keeps the world pose.
  // Refuses (returns false) to parent an object under itself or its own descendant.
  bool SetParent(Transform* newParent, bool worldPoseStays = true);
  // Direct child by name, or a path of names "a/b/c"; null when missing.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform& ancestor) const;  // true also for itself

 private:
  friend class World;
  friend class SceneObject;
  friend class ContentBuilder;
  static uint64_t NextStamp() { return ++changeCounter; }
  void Touch() {
    changeStamp = NextStamp();
    if (watchesBelow > 0 && !moveQueued) QueueWatchedMove();
  }
  void QueueWatchedMove();
  void AddWatches(int n);

  inline static uint64_t changeCounter = 0;  // main thread only, like every scene change
  SceneObject* owner;
  uint64_t changeStamp = NextStamp();
  Transform* parent = nullptr;
  int watchesBelow = 0;     // Watch() calls on this transform and its descendants
  bool moveQueued = false;  // in the world's list of watched moves
  std::vector<Transform*> children;
  Vector3 localPosition = Vector3::Zero();
  Quaternion localRotation = Quaternion::Identity();
  Vector3 localScale = Vector3::One();
};

}  // namespace vk
