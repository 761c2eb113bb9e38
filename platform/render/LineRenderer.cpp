#include "platform/render/LineRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/math/Scalar.h"

namespace vk {

void LineRenderer::SetCircle(float radius, int segments, float startDegrees) {
  segments = std::clamp(segments, 3, 4096);
  positions.resize(static_cast<size_t>(segments) + 1);
  for (int k = 0; k <= segments; ++k) {
    // Clockwise seen from above in a left-handed frame: angle measured from +z towards +x.
    float a = (startDegrees + k * 360.0f / segments) * math::kDeg2Rad;
    positions[static_cast<size_t>(k)] = {std::sin(a) * radius, 0, std::cos(a) * radius};
  }
}

void LineCircle::OnCreate() {
  if (auto* line = Owner().GetComponent<LineRenderer>()) {
    line->useWorldSpace = false;
    line->SetCircle(radius, segments);
  }
}

}  // namespace vk
