/*
 * Keeps keyframes sorted by strictly increasing time and interpolates between neighbours with a
 * cubic Hermite spline. Evaluate depends on that order for its binary search and for a non-zero
 * segment length.
 */
#include "platform/math/Curve.h"

#include <algorithm>
#include <cmath>

namespace vk {

Curve::Curve(std::initializer_list<Keyframe> list) {
  for (const Keyframe& k : list) AddKey(k);
}

int Curve::AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0.0f, 0.0f}); }

int Curve::AddKey(const Keyframe& key) {
  if (!std::isfinite(key.time)) return -1;
  auto it = std::lower_bound(keys.begin(), keys.end(), key.time,
                             [](const Keyframe& k, float t) { return k.time < t; });
  // A key at an existing time is refused, not replaced, so the first one wins.
  if (it != keys.end() && it->time == key.time) return -1;
  it = keys.insert(it, key);
  return static_cast<int>(it - keys.begin());
}

bool Curve::RemoveKey(int index) {
  if (index < 0 || index >= KeyCount()) return false;
  keys.erase(keys.begin() + index);
  return true;
}

float Curve::Evaluate(float t) const {
  if (keys.empty()) return 0.0f;
  if (std::isnan(t)) return keys.front().value;
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // First key strictly after t; the segment is [hi - 1, hi].
  auto hi = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
  const Keyframe& k0 = *(hi - 1);
  const Keyframe& k1 = *hi;
  // Tangents are slopes per unit of time, hence the scaling by dt below. With flat keys (0, 0) and
  // (2, 10), t = 0.5 gives s = 0.25, h01 = 0.15625 and a result of 1.5625.
  float dt = k1.time - k0.time;
  float s = (t - k0.time) / dt;
  float s2 = s * s, s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1;
  float h10 = s3 - 2 * s2 + s;
  float h01 = -2 * s3 + 3 * s2;
  float h11 = s3 - s2;
  return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

}  // namespace vk
