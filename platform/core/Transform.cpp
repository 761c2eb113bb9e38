/*
 * Computes world poses by recursing up the parent chain and turns world-space writes back into the
 * stored local values. Nothing is cached, so the cost of a world read grows with depth. Pose
 * writes end in Touch, which takes a new change stamp and queues the transform when it or a
 * descendant is watched. Changes of parent or sibling order also bump the structure stamp, and
 * re-parenting carries the watch counts over to the new ancestors.
 */
#include "platform/core/Transform.h"

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/core/StructureStamp.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {

namespace {
Vector3 Scaled(const Vector3& a, const Vector3& b) { return Vector3{a.x * b.x, a.y * b.y, a.z * b.z}; }
Vector3 Divided(const Vector3& a, const Vector3& b) {
  // A zero scale on an axis yields 0 there instead of infinity or NaN, so points flattened by such
  // a scale cannot be recovered.
  auto safe = [](float n, float d) { return d != 0 ? n / d : 0.0f; };
  return Vector3{safe(a.x, b.x), safe(a.y, b.y), safe(a.z, b.z)};
}
}  // namespace

Vector3 Transform::Position() const {
  return parent ? parent->TransformPoint(localPosition) : localPosition;
}

Quaternion Transform::Rotation() const {
  return parent ? parent->Rotation() * localRotation : localRotation;
}

Vector3 Transform::LossyScale() const {
  // Multiplies axis by axis and ignores rotation, so under a rotated, unevenly scaled parent it
  // only approximates what TransformPoint does.
  return parent ? Scaled(parent->LossyScale(), localScale) : localScale;
}

void Transform::SetPosition(const Vector3& p) {
  localPosition = parent ? parent->InverseTransformPoint(p) : p;
  Touch();
}

void Transform::SetRotation(const Quaternion& r) {
  // World rotation is parent * local, so the parent's inverse goes on the left. Normalizing keeps
  // rounding errors from building up.
  localRotation = parent ? (Quaternion::Inverse(parent->Rotation()) * r).Normalized() : r;
  Touch();
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& r) {
  SetPosition(p);
  SetRotation(r);
}

Matrix4x4 Transform::LocalToWorldMatrix() const {
  Matrix4x4 local = LocalMatrix();
  return parent ? parent->LocalToWorldMatrix() * local : local;
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
  // Scale, then rotate, then move: with scale 2, no rotation and local position (10,0,0), the
  // point (1,0,0) becomes (12,0,0) in the parent's space.
  Vector3 local = localRotation * Scaled(localScale, p) + localPosition;
  return parent ? parent->TransformPoint(local) : local;
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  // The outermost ancestor is undone first, the reverse of TransformPoint, and this transform's
  // own steps are then undone in reverse order.
  Vector3 inParent = parent ? parent->InverseTransformPoint(p) : p;
  return Divided(Quaternion::Inverse(localRotation) * (inParent - localPosition), localScale);
}

Vector3 Transform::TransformDirection(const Vector3& d) const { return Rotation() * d; }

Vector3 Transform::InverseTransformDirection(const Vector3& d) const {
  return Quaternion::Inverse(Rotation()) * d;
}

Vector3 Transform::TransformVector(const Vector3& v) const {
  Vector3 local = localRotation * Scaled(localScale, v);
  return parent ? parent->TransformVector(local) : local;
}

Vector3 Transform::InverseTransformVector(const Vector3& v) const {
  Vector3 inParent = parent ? parent->InverseTransformVector(v) : v;
  return Divided(Quaternion::Inverse(localRotation) * inParent, localScale);
}

void Transform::Translate(const Vector3& delta, bool worldSpace) {
  if (worldSpace) {
    SetPosition(Position() + delta);
  } else {
    // The delta is only rotated, so the distance moved in world units does not depend on scale.
    SetPosition(Position() + TransformDirection(delta));
  }
}

void Transform::Rotate(const Vector3& eulerDegrees, bool worldSpace) {
  Quaternion q = Quaternion::Euler(eulerDegrees);
  if (worldSpace) {
    SetRotation((q * Rotation()).Normalized());
  } else {
    // Multiplying on the right turns about the object's own axes; the world branch multiplies on
    // the left to turn about the world's.
    localRotation = (localRotation * q).Normalized();
    Touch();
  }
}

void Transform::LookAt(const Vector3& worldPoint, const Vector3& up) {
  Vector3 dir = worldPoint - Position();
  // Closer than about 1e-6 units the direction is meaningless, so the rotation is left as it is.
  if (dir.SqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(dir, up));
}

Transform& Transform::Root() {
  Transform* t = this;
  while (t->parent) t = t->parent;
  return *t;
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
  return children[static_cast<size_t>(index)];
}

int Transform::SiblingIndex() const {
  if (!parent) {
    // Roots: position among the roots of the same scene.
    auto roots = owner->GetScene() ? owner->GetScene()->RootObjects() : std::vector<SceneObject*>{};
    auto it = std::find(roots.begin(), roots.end(), owner);
    return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
  }
  auto it = std::find(parent->children.begin(), parent->children.end(), this);
  return static_cast<int>(it - parent->children.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent) return;  // roots keep creation order
  auto& list = parent->children;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // The index counts positions after removal: in [A,B,C], moving A to 2 leaves [B,C] and inserts
  // at its end, giving [B,C,A].
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, this);
  StructureStamp::Bump();
}

void Transform::SetAsLastSibling() {
  // The child count is one past the last slot once this child is removed; the clamp brings it back
  // to the end.
  if (parent) SetSiblingIndex(static_cast<int>(parent->children.size()));
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent)
    if (t == &ancestor) return true;
  return false;
}

bool Transform::SetParent(Transform* newParent, bool worldPoseStays) {
  // Already in place counts as success: no stamp is taken and the sibling order stays.
  if (newParent == parent) return true;
  if (newParent && newParent->IsChildOf(*this)) {
    Log::Error("Cannot parent \"{}\" under its own descendant \"{}\"", owner->Name(), newParent->owner->Name());
    return false;
  }
  if (newParent && newParent->owner->IsPrototype() != owner->IsPrototype()) {
    Log::Error("Cannot parent \"{}\" across a template boundary", owner->Name());
    return false;
  }
  // The world pose must be read before the links change, since it is derived from the old parent
  // chain.
  Vector3 worldPos = Position();
  Quaternion worldRot = Rotation();
  Vector3 worldScale = LossyScale();
  if (parent) std::erase(parent->children, this);
  // Each ancestor counts the watches in its subtree, so the old chain gives up this subtree's
  // count while parent still points to it, and the new chain takes it on after the switch.
  for (Transform* a = parent; a && watchesBelow; a = a->parent) a->watchesBelow -= watchesBelow;
  parent = newParent;
  if (parent) parent->children.push_back(this);
  for (Transform* a = parent; a && watchesBelow; a = a->parent) a->watchesBelow += watchesBelow;
  StructureStamp::Bump();
  // Needed even when the pose is then restored: the new ancestors may carry older stamps, and
  // without a fresh one WorldChangeStamp could miss the move.
  Touch();
  if (worldPoseStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    // Divides out the new parent's scale: world scale 6 under a parent of scale 2 gives local 3.
    // An axis where the parent's scale is 0 becomes 0.
    localScale = parent ? Divided(worldScale, parent->LossyScale()) : worldScale;
    Touch();
  }
  // Whether the object is active in the hierarchy depends on its ancestors, so a new parent is
  // reported like a change of its own flag.
  owner->GetWorld().OnObjectActiveChanged(*owner);
  return true;
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts are skipped, so "a//b" equals "a/b" and an empty path returns this transform.
    if (part.empty()) continue;
    const Transform* next = nullptr;
    for (Transform* c : cur->children)
      if (c->owner->Name() == part && !c->owner->IsPendingDestroy()) {
        // The first matching sibling wins and there is no backtracking: with two children "a", of
        // which only the second has a "b", "a/b" finds nothing.
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Transform*>(cur);
}

void Transform::AddWatches(int n) {
  // Includes this transform, so Touch can tell from one counter whether anyone watches at or below
  // it.
  for (Transform* t = this; t; t = t->parent) t->watchesBelow += n;
}

void Transform::QueueWatchedMove() {
  moveQueued = true;
  owner->GetWorld().watchedMoves.push_back(this);
}

}  // namespace vk
