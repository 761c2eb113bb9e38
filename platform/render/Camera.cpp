/*
 * Maps points between world, viewport and screen space and picks which cameras draw. World points
 * pass through the view matrix, then the projection, then the pixel rectangle; the way back
 * rebuilds the point from the field of view and aspect instead of inverting matrices. Both ways
 * use the same sanitised field of view, so they agree. Calls without a size read the current
 * Screen size.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/math/Scalar.h"
#include "platform/render/Screen.h"

namespace vk {

namespace {
// Keeps projection maths finite whatever a content file or the game sets.
float SafeFov(float fov) { return std::isfinite(fov) ? math::Clamp(fov, 0.01f, 179.0f) : 60.0f; }
// The near plane is repaired first because the far test depends on it: near 0.3 with far 0.1 gives
// far 0.30103.
void SafeClip(float& n, float& f) {
  if (!std::isfinite(n) || n < 1e-4f) n = 1e-4f;
  if (!std::isfinite(f) || f <= n * 1.0001f) f = n * 1.0001f + 1e-3f;
}
}  // namespace

Vector4 Camera::PixelRect(int sw, int sh) const {
  // The edges are clamped, not the size: x -0.5 with width 1 leaves 0 to 0.5, or 960 pixels of
  // 1920.
  float x0 = math::Clamp01(rect.x), y0 = math::Clamp01(rect.y);
  float x1 = math::Clamp01(rect.x + rect.z), y1 = math::Clamp01(rect.y + rect.w);
  return {x0 * sw, y0 * sh, std::max(0.0f, x1 - x0) * sw, std::max(0.0f, y1 - y0) * sh};
}

Vector4 Camera::PixelRect() const { return PixelRect(Screen::Width(), Screen::Height()); }

float Camera::Aspect() const {
  Vector4 r = PixelRect();
  return r.w > 0 && r.z > 0 ? r.z / r.w : 1.0f;
}

Matrix4x4 Camera::WorldToCameraMatrix() const {
  const Transform& t = GetTransform();
  Quaternion inv = t.Rotation().Normalized().Inverse();
  return Matrix4x4::Rotate(inv) * Matrix4x4::Translate(-t.Position());
}

Matrix4x4 Camera::ProjectionMatrix(float aspect) const {
  float n = nearClipPlane, f = farClipPlane;
  SafeClip(n, f);
  if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
  return Matrix4x4::Perspective(SafeFov(fieldOfView), aspect, n, f);
}

Matrix4x4 Camera::ProjectionMatrix() const { return ProjectionMatrix(Aspect()); }

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
  Vector3 v = WorldToCameraMatrix().MultiplyPoint3x4(world);
  Vector4 clip = ProjectionMatrix() * Vector4{v.x, v.y, v.z, 1};
  // On the camera plane w is near zero, so the centre is returned instead of dividing.
  if (std::fabs(clip.w) < 1e-12f) return {0.5f, 0.5f, v.z};
  return {(clip.x / clip.w) * 0.5f + 0.5f, (clip.y / clip.w) * 0.5f + 0.5f, v.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  Vector3 vp = WorldToViewportPoint(world);
  Vector4 r = PixelRect();
  return {r.x + vp.x * r.z, r.y + vp.y * r.w, vp.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
  // A point at view depth z: undo the projection's x / y scale by hand (exact for perspective).
  float tanHalf = std::tan(SafeFov(fieldOfView) * math::kDeg2Rad * 0.5f);
  float z = viewport.z;
  // At 60 degrees and depth 10 the top edge is 10 * tan(30), about 5.77 units up.
  Vector3 local{(viewport.x * 2 - 1) * tanHalf * Aspect() * z, (viewport.y * 2 - 1) * tanHalf * z, z};
  const Transform& t = GetTransform();
  return t.Position() + t.Rotation() * local;
}

Ray Camera::ViewportPointToRay(const Vector3& viewport) const {
  float n = nearClipPlane, f = farClipPlane;
  SafeClip(n, f);
  Vector3 nearPoint = ViewportToWorldPoint({viewport.x, viewport.y, n});
  // Twice the near depth is enough to fix the direction, whatever far plane is set.
  Vector3 farPoint = ViewportToWorldPoint({viewport.x, viewport.y, n * 2});
  return Ray(nearPoint, farPoint - nearPoint);
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const {
  Vector4 r = PixelRect();
  float x = r.z > 0 ? (screen.x - r.x) / r.z : 0.5f;
  float y = r.w > 0 ? (screen.y - r.y) / r.w : 0.5f;
  return ViewportPointToRay({x, y, 0});
}

Camera* Camera::Main() {
  World* w = World::Current();
  return w ? Main(*w) : nullptr;
}

Camera* Camera::Main(World& world) {
  Camera* found = nullptr;
  world.ForEachComponent<Camera>([&](Camera& c) {
    if (!found && c.Enabled() && c.Owner().CompareTag("MainCamera")) found = &c;
  });
  return found;
}

std::vector<Camera*> Camera::AllInDrawOrder(World& world) {
  std::vector<Camera*> out;
  for (Camera* c : world.FindAll<Camera>())
    if (c->Enabled()) out.push_back(c);
  // A stable sort keeps cameras of equal depth in the order FindAll returned them.
  std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return out;
}

}  // namespace vk
