#pragma once
// A polyline drawn as a camera-facing ribbon of the given width (world units), unlit, with fog.
// Points are in world space, or in the object's local space when useWorldSpace is false (then they
// follow the object's transform, scale included). `loop` joins the last point to the first.
#include <vector>

#include "platform/math/Color.h"
#include "platform/math/Vector3.h"
#include "platform/render/Renderer.h"

namespace vk {

class LineRenderer : public Renderer {
  VK_COMPONENT(LineRenderer, Renderer)
 public:
  LineRenderer() : Renderer(Kind::Line) {}

  std::vector<Vector3> positions;
  bool useWorldSpace = true;
  bool loop = false;
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  Color startColor = Color::White();
  Color endColor = Color::White();

  int PositionCount() const { return static_cast<int>(positions.size()); }
  // Grows with zero points or shrinks.
  void SetPositionCount(int count) { positions.resize(count > 0 ? static_cast<size_t>(count) : 0); }
  // Ignored outside 0..PositionCount()-1.
  void SetPosition(int index, const Vector3& p) {
    if (index >= 0 && index < PositionCount()) positions[static_cast<size_t>(index)] = p;
  }
  Vector3 GetPosition(int index) const {
    return index >= 0 && index < PositionCount() ? positions[static_cast<size_t>(index)] : Vector3::Zero();
  }
  void SetPositions(std::vector<Vector3> points) { positions = std::move(points); }
  void SetWidth(float w) { startWidth = endWidth = w; }
  void SetColor(Color c) { startColor = endColor = c; }

  // Sets `segments` + 1 points on a circle of `radius` in the local XZ plane (closed by repetition),
  // starting at `startDegrees` and turning clockwise seen from above.
  void SetCircle(float radius, int segments, float startDegrees = 0);

  static void Reflect(TypeBuilder<LineRenderer>& t) {
    t.Field("positions", &LineRenderer::positions)
        .Field("useWorldSpace", &LineRenderer::useWorldSpace)
        .Field("loop", &LineRenderer::loop)
        .Field("startWidth", &LineRenderer::startWidth)
        .Field("endWidth", &LineRenderer::endWidth)
        .Field("startColor", &LineRenderer::startColor)
        .Field("endColor", &LineRenderer::endColor);
  }
};

// Fills its object's line renderer with a circle when created (content-only helper).
class LineCircle : public Component {
  VK_COMPONENT(LineCircle, Component)
 public:
  float radius = 10;
  int segments = 64;
  void OnCreate() override;
  static void Reflect(TypeBuilder<LineCircle>& t) {
    t.Field("radius", &LineCircle::radius).Field("segments", &LineCircle::segments);
  }
};

}  // namespace vk
