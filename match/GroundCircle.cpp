/*
 * Rebuilds a line renderer's points as a ring draped over the ground, but only when the centre or
 * radius differs from the last one drawn.
 */
#include "match/GroundCircle.h"

#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/math/Scalar.h"
#include "platform/physics/Physics.h"
#include "platform/render/LineRenderer.h"

namespace vk {

void GroundCircle::LateUpdate() {
  auto* line = Owner().GetComponent<LineRenderer>();
  if (!line) return;
  const Transform& t = GetTransform();
  Vector3 centre = t.Position();
  float radius = std::fabs(t.LocalScale().x) * 0.5f;
  // drawnRadius starts at -1, which no absolute value equals, so the first call with a line
  // renderer draws.
  if (radius == drawnRadius && centre == drawnCentre) return;
  drawnRadius = radius;
  drawnCentre = centre;
  int n = math::Clamp(segments, 3, 1024);
  std::vector<Vector3> points;
  points.reserve(static_cast<size_t>(n) + 1);
  constexpr float kProbeHeight = 2000.0f;
  // The end is inclusive: 96 segments give 97 points, the last back over the first to close the
  // ring.
  for (int i = 0; i <= n; ++i) {
    float a = static_cast<float>(i) / n * 2.0f * math::kPi;
    Vector3 p{centre.x + std::cos(a) * radius, centre.y, centre.z + std::sin(a) * radius};
    RaycastHit hit;
    // The ray runs from height 2000 down to -2000; ground outside that span is not found.
    if (Physics::Raycast(GetWorld(), Vector3{p.x, kProbeHeight, p.z}, Vector3::Down(), hit, 2 * kProbeHeight,
                         1u << kGroundLayer, QueryTriggers::Ignore))
      p.y = hit.point.y;
    p.y += lift;
    points.push_back(p);
  }
  line->useWorldSpace = true;
  line->SetPositions(std::move(points));
}

}  // namespace vk
