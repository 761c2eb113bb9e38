/*
 * Reads and writes both preferences through one pair of helpers that clamp in each direction, so
 * an out-of-range value already in the store is still corrected on reading: 50 reads as 10.
 */
#include "control/LookSensitivity.h"

#include <cmath>

#include "platform/math/Scalar.h"
#include "platform/store/Preferences.h"

namespace vk {

namespace {
float Read(std::string_view key) {
  const float v = Preferences::GetFloat(key, 1.0f);
  return std::isfinite(v) ? LookSensitivity::Sanitize(v) : 1.0f;
}
bool Write(std::string_view key, float value) {
  // Sanitize would turn a non-finite value into 1 and overwrite the player's setting, so it is
  // refused first.
  if (!std::isfinite(value)) return false;
  return Preferences::SetFloat(key, LookSensitivity::Sanitize(value));
}
}  // namespace

float LookSensitivity::Sanitize(float value) { return std::isfinite(value) ? math::Clamp(value, kMin, kMax) : 1.0f; }
float LookSensitivity::Mouse() { return Read(kMouseKey); }
float LookSensitivity::Touch() { return Read(kTouchKey); }
bool LookSensitivity::SetMouse(float value) { return Write(kMouseKey, value); }
bool LookSensitivity::SetTouch(float value) { return Write(kTouchKey, value); }

}  // namespace vk
