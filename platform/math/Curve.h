#pragma once
// A keyed float curve: cubic Hermite segments between keys sorted by time. Outside the key range
// the curve holds the first / last value. No keys → 0; one key → its value everywhere.
#include <initializer_list>
#include <vector>

namespace vk {

class Curve {
 public:
  struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    // Slopes (value per unit time) arriving at and leaving the key.
    float inTangent = 0.0f;
    float outTangent = 0.0f;
  };

  Curve() = default;
  // Keys are sorted by time; of several keys with the same time only the first is kept.
  Curve(std::initializer_list<Keyframe> keys);

  // Adds a key with flat (zero) tangents. Returns its index, or -1 (curve unchanged) when a key
  // already exists at that time.
  int AddKey(float time, float value);
  int AddKey(const Keyframe& key);
  // Removes the key at index; false for an index out of range.
  bool RemoveKey(int index);

  float Evaluate(float t) const;

  const std::vector<Keyframe>& Keys() const { return keys; }
  int KeyCount() const { return static_cast<int>(keys.size()); }

 private:
  std::vector<Keyframe> keys;
};

}  // namespace vk
