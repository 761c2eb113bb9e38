#pragma once
// An axis-aligned rectangle: position of its minimum corner and its size. In the immediate-mode
// interface the minimum corner is the top left (pixels, y down); in the retained tree it is the lower
// left (canvas units, y up).
#include "platform/math/Vector2.h"

namespace vk {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;

  // The largest rectangle of width/height `aspect` inside this one, centred in it.
  Rect FitAspect(float aspect) const {
    Rect r = *this;
    if (width / height > aspect) {
      float w = height * aspect;
      r.x += (width - w) * 0.5f;
      r.width = w;
    } else {
      float h = width / aspect;
      r.y += (height - h) * 0.5f;
      r.height = h;
    }
    return r;
  }
};

// 2-D affine map: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine2 operator*(const Affine2& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d, a * o.tx + c * o.ty + tx,
            b * o.tx + d * o.ty + ty};
  }
  float Determinant() const { return a * d - b * c; }
  // False when the map collapses the plane (a zero scale).
  bool Inverse(Affine2& out) const {
    float det = Determinant();
    if (det > -1e-12f && det < 1e-12f) return false;
    float id = 1.0f / det;
    out.a = d * id;
    out.b = -b * id;
    out.c = -c * id;
    out.d = a * id;
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
  }
  // The inverse, or identity when there is none.
  Affine2 InverseOr() const {
    Affine2 out;
    if (!Inverse(out)) return Affine2{};
    return out;
  }
  static Affine2 Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static Affine2 Scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Affine2 Rotate(float degrees);
  // The axis-aligned bounds of rectangle `r` once mapped.
  Rect MapBounds(const Rect& r) const {
    Vector2 p[4] = {Apply({r.x, r.y}), Apply({r.xMax(), r.y}), Apply({r.xMax(), r.yMax()}), Apply({r.x, r.yMax()})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Vector2& q : p) {
      x0 = q.x < x0 ? q.x : x0;
      x1 = q.x > x1 ? q.x : x1;
      y0 = q.y < y0 ? q.y : y0;
      y1 = q.y > y1 ? q.y : y1;
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
  }
};

}  // namespace vk
