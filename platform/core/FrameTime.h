#pragma once
// The time values of the current frame, owned and advanced by the World.
#include <cstdint>

namespace vk {

struct FrameTime {
  // Seconds of game time this frame took; inside a fixed step it reads fixedDeltaTime.
  float deltaTime = 0;
  // Length of one fixed (physics) step in game seconds.
  float fixedDeltaTime = 0.02f;
  // Unscaled real seconds this frame took.
  float unscaledDeltaTime = 0;
  // Game seconds since the world started (scaled).
  double time = 0;
  // Game time at the start of the current (or last) fixed step.
  double fixedTime = 0;
  // Game seconds since the last scene load completed.
  double timeSinceSceneLoad = 0;
  // Real seconds since the world started, unaffected by time scale.
  double realtimeSinceStartup = 0;
  float timeScale = 1;
  // Longest game time one frame may take (limits fixed steps after a stall).
  float maximumDeltaTime = 0.3333f;
  uint64_t frameCount = 0;
  uint64_t fixedStepCount = 0;
  bool inFixedStep = false;
};

}  // namespace vk
