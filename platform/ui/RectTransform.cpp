/*
 * Turns anchors, pivot and size into rectangles and matrices, and supplies the canvas scale at the
 * root. Place does the basic work, giving the pivot position in the parent's space and the node's
 * size; the rectangle and matrix methods build on it. LocalToScreen chains the matrices up to the
 * root, and the screen point, bounds and rotation methods go through that chain or its inverse.
 * Nothing is cached, so each query without a given parent rectangle walks up the parents again.
 */
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Screen.h"
#include "platform/ui/Canvas.h"

namespace vk {

namespace {
int screenW = 0, screenH = 0;

// Layout values are kept to a range no screen needs more than, so a broken file cannot produce
// infinities (and from them NaN) in the matrices.
constexpr float kLimit = 1e6f;
// NaN fails every comparison and ends as 0; an infinity becomes the limit with its sign.
inline float Sane(float v, float limit = kLimit) {
  if (v > -limit && v < limit) return v;  // the common case; false for NaN
  return v >= limit ? limit : (v <= -limit ? -limit : 0.0f);
}
inline Vector2 Sane(Vector2 v, float limit = kLimit) { return {Sane(v.x, limit), Sane(v.y, limit)}; }

float ZRotation(const Transform& t) {
  const Quaternion& q = t.LocalRotation();
  // Angle about z of the rotation (interfaces only turn in the screen plane).
  return 2.0f * std::atan2(q.z, q.w) * 180.0f / 3.14159265358979f;
}
}  // namespace

int Canvas::ScreenWidth() { return screenW > 0 ? screenW : Screen::Width(); }
int Canvas::ScreenHeight() { return screenH > 0 ? screenH : Screen::Height(); }
// A size set here takes precedence over Screen from then on; zero or negative sizes are ignored
// and the last good one stays.
void Canvas::SetScreenSize(int w, int h) {
  if (w > 0 && h > 0) {
    screenW = w;
    screenH = h;
  }
}

float Canvas::ScaleFor(int w, int h) const {
  if (scaleMode == CanvasScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1;
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1;
  float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // Blending the logarithms makes the mix geometric: a 3840x1080 screen with a 1920x1080 reference
  // and a match of 0.5 gives 1 and 0, so the scale is 2^0.5, about 1.41.
  float lw = std::log2(w / referenceResolution.x), lh = std::log2(h / referenceResolution.y);
  return std::pow(2.0f, lw + (lh - lw) * m);
}

void Canvas::OnCreate() {
  RectTransform* rt = Owner().GetComponent<RectTransform>();
  if (!rt) rt = &Owner().AddComponent<RectTransform>();
  // The flag lets IsCanvas answer without a component lookup, and it ends the ParentRect walk
  // here.
  rt->canvasRoot = true;
}

void Canvas::OnDestroy() {
  if (RectTransform* rt = Owner().GetComponent<RectTransform>()) rt->canvasRoot = false;
}

float Canvas::Scale() const { return ScaleFor(ScreenWidth(), ScreenHeight()); }

// Looks only at the direct parent object; one without a RectTransform ends the chain.
RectTransform* RectTransform::ParentRect() const {
  if (IsCanvas()) return nullptr;
  SceneObject* p = Owner().Parent();
  return p ? p->GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::FindCanvas() const { return Owner().GetComponentInParent<Canvas>(); }

void RectTransform::Place(Vector2& pos, Vector2& size, const Rect* parentRect) const {
  // A canvas ignores its own anchors and sizeDelta and takes the screen's size in units: 1920
  // pixels at scale 2 are 960 units.
  if (Canvas* own = IsCanvas() ? Owner().GetComponent<Canvas>() : nullptr) {
    float s = own->Scale();
    size = {Canvas::ScreenWidth() / s, Canvas::ScreenHeight() / s};
    pos = {size.x * pivot.x, size.y * pivot.y};  // relative to the screen's lower-left corner, in units
    return;
  }
  Rect parent{0, 0, 0, 0};
  if (parentRect) parent = *parentRect;
  else if (RectTransform* p = ParentRect()) parent = p->GetRect();
  Vector2 a0 = Sane(anchorMin, 1e3f), a1 = Sane(anchorMax, 1e3f), pv = Sane(pivot, 1e3f), sd = Sane(sizeDelta),
          ap = Sane(anchoredPosition);
  Vector2 amin{parent.x + a0.x * parent.width, parent.y + a0.y * parent.height};
  Vector2 amax{parent.x + a1.x * parent.width, parent.y + a1.y * parent.height};
  // With a parent 200 wide, anchors at 0 and 1 and a sizeDelta.x of -20, the width is 180.
  size = Sane(Vector2{amax.x - amin.x + sd.x, amax.y - amin.y + sd.y});
  pos = Sane(Vector2{amin.x + (amax.x - amin.x) * pv.x + ap.x, amin.y + (amax.y - amin.y) * pv.y + ap.y});
}

Rect RectTransform::GetRect() const {
  Vector2 pos, size;
  Place(pos, size);
  Vector2 pv = Sane(pivot, 1e3f);
  return Rect{Sane(-pv.x * size.x), Sane(-pv.y * size.y), size.x, size.y};
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  Rect parent{0, 0, 0, 0};
  if (RectTransform* p = ParentRect()) parent = p->GetRect();
  if (axis == 0) sizeDelta.x = size - (anchorMax.x - anchorMin.x) * parent.width;
  else sizeDelta.y = size - (anchorMax.y - anchorMin.y) * parent.height;
}

Affine2 RectTransform::LocalToParentMatrix(const Rect& parentRect) const { return LocalToParent(&parentRect); }

Rect RectTransform::GetRectIn(const Rect& parentRect) const {
  Vector2 pos, size;
  Place(pos, size, &parentRect);
  Vector2 pv = Sane(pivot, 1e3f);
  return Rect{Sane(-pv.x * size.x), Sane(-pv.y * size.y), size.x, size.y};
}

void RectTransform::Layout(const Rect& parentRect, Affine2& toParent, Rect& rect) const {
  Vector2 pos, size;
  Place(pos, size, &parentRect);
  Vector2 pv = Sane(pivot, 1e3f);
  rect = Rect{Sane(-pv.x * size.x), Sane(-pv.y * size.y), size.x, size.y};
  const Transform& t = GetTransform();
  if (IsCanvas()) {
    toParent = LocalToParent(&parentRect);
  } else if (t.LocalRotation().z == 0) {
    Vector3 s = t.LocalScale();
    toParent = Affine2{s.x, 0, 0, s.y, pos.x, pos.y};
  } else {
    Vector3 s = t.LocalScale();
    toParent = Affine2::Translate(pos.x, pos.y) * Affine2::Rotate(ZRotation(t)) * Affine2::Scale(s.x, s.y);
  }
}

Affine2 RectTransform::LocalToParent(const Rect* parentRect) const {
  Vector2 pos, size;
  Place(pos, size, parentRect);
  const Transform& t = GetTransform();
  Vector3 s = t.LocalScale();
  if (Canvas* own = IsCanvas() ? Owner().GetComponent<Canvas>() : nullptr) {
    float k = own->Scale();
    // The pivot offset is in canvas units, so it is applied before the scale. The canvas object's
    // own Transform scale and rotation play no part.
    return Affine2::Scale(k, k) * Affine2::Translate(pos.x, pos.y);
  }
  if (t.LocalRotation().z == 0) return Affine2{s.x, 0, 0, s.y, pos.x, pos.y};  // upright: no trigonometry
  return Affine2::Translate(pos.x, pos.y) * Affine2::Rotate(ZRotation(t)) * Affine2::Scale(s.x, s.y);
}

Affine2 RectTransform::LocalToScreen() const {
  Affine2 m = LocalToParent();
  // Each parent's map goes on the left, because it has to act after the maps of the nodes below
  // it.
  for (const RectTransform* p = ParentRect(); p; p = p->ParentRect()) m = p->LocalToParent() * m;
  return m;
}

bool RectTransform::ScreenPointToLocalPoint(Vector2 screen, Vector2& local) const {
  Affine2 inv;
  if (!LocalToScreen().Inverse(inv)) return false;
  local = inv.Apply(screen);
  return true;
}

bool RectTransform::ContainsScreenPoint(Vector2 screen) const {
  Vector2 p;
  return ScreenPointToLocalPoint(screen, p) && GetRect().Contains(p);
}

bool RectTransform::SetPivotScreenPosition(Vector2 screen) {
  if (IsCanvas()) return false;  // a canvas covers the screen; it is not moved
  RectTransform* parent = ParentRect();
  Affine2 parentToScreen = parent ? parent->LocalToScreen() : Affine2{};
  Affine2 inv;
  if (!parentToScreen.Inverse(inv)) return false;
  Vector2 target = inv.Apply(screen);
  Vector2 pos, size;
  Place(pos, size);
  // Only the difference is added, so the anchors keep their share of the position: with pos.x 40,
  // a target of 55 and an anchoredPosition.x of 10, the new value is 25.
  anchoredPosition = Sane(Vector2{anchoredPosition.x + target.x - pos.x, anchoredPosition.y + target.y - pos.y});
  return true;
}

float RectTransform::ScreenRotation() const {
  Affine2 m = LocalToScreen();
  return std::atan2(m.b, m.a) * 180.0f / 3.14159265358979f;
}

// Replaces only the node's own part of the turn: with 10 of its own and 30 on the screen, asking
// for 0 sets -20, which cancels the parents' 20. Rotation about x and y is reset to 0.
void RectTransform::SetScreenRotation(float degrees) {
  float current = ScreenRotation();
  float own = ZRotation(GetTransform());
  GetTransform().SetLocalEulerAngles({0, 0, own + degrees - current});
}

Rect RectTransform::ScreenBounds() const { return LocalToScreen().MapBounds(GetRect()); }

}  // namespace vk
