#pragma once
// FrameTimers: where a World's frame spends its time. Handed to World::SetFrameTimers, it measures
// each phase of World::Frame and each WorldSystem (all of a system's frame hooks summed), frame by
// frame. Without one the world measures nothing and pays one null check per phase and system call.
//
// For every phase, system and the whole frame it keeps the last frame's duration, a rolling average
// over the last Window() frames, the mean and the maximum since Reset. Durations are seconds of
// the timers' own clock (a steady real clock unless SetClock gives another), never game time.
// Readers (the performance overlay, `vornik --profile N`) ask by phase or by system name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/time/Clock.h"

namespace vk {

class WorldSystem;

// The phases of World::Frame, in order (see World.h).
enum class FramePhase : uint8_t {
  Dispatch,    // 1. network messages, service callbacks, scene loads in flight
  FixedSteps,  // 2. every fixed step of the frame: PhysicsStep, simulation, fixed-step routines
  Input,       // 3. input sampling
  Update,      // 4. FrameUpdate, delayed calls, routines
  Animate,     // 5. animation
  LateUpdate,  // 6. LateUpdate
  Render,      // 7. rendering, DrawGui, then the systems' AfterGui (overlays, presenting)
  EndOfFrame,  // 8. end-of-frame routines, due destructions, systems' EndFrame
};
inline constexpr size_t kFramePhaseCount = 8;
const char* FramePhaseName(FramePhase phase);

struct TimerFigures {
  double last = 0;     // seconds in the last finished frame
  double average = 0;  // mean over the rolling window
  double mean = 0;     // mean over every frame since Reset
  double max = 0;      // longest frame since Reset
};

// One line of the timers for a display: kind is "phase", "total" (the whole frame) or "system".
struct TimerRow {
  const char* kind;
  std::string name;
  TimerFigures figures;
};

class FrameTimers {
 public:
  explicit FrameTimers(const Clock* clock = nullptr);
  FrameTimers(const FrameTimers&) = delete;
  FrameTimers& operator=(const FrameTimers&) = delete;

  // The clock durations are read from (null: the timers' own steady clock).
  void SetClock(const Clock* clock);
  // Frames in the rolling average (at least 1; default 60). Clears the window.
  void SetWindow(size_t frames);
  size_t Window() const { return window; }
  // Forgets every figure and system.
  void Reset();

  // ---- readers ----
  // Finished frames since Reset.
  uint64_t Frames() const { return frames; }
  TimerFigures Phase(FramePhase phase) const;
  TimerFigures Frame() const;
  // Systems in the order first seen; a system's name is its Name() or, when empty, its class name.
  std::vector<std::string> SystemNames() const;
  // Zeros when no system of that name was measured.
  TimerFigures System(std::string_view name) const;
  bool HasSystem(std::string_view name) const;
  // Every phase in frame order, the whole frame, then every system: what a display lists.
  std::vector<TimerRow> Rows() const;
  // Rows() as a fixed-width table in milliseconds.
  std::string Table() const;

  // ---- called by the World's frame ----
  double Now() const { return clock->NowSeconds(); }
  void BeginFrame();
  void EndFrame();
  void AddPhase(FramePhase phase, double seconds);
  void AddSystem(const WorldSystem& system, double seconds);

 private:
  struct Series {
    double current = 0;
    double last = 0;
    double total = 0;
    double max = 0;
    std::vector<double> ring;
    size_t next = 0;
    size_t filled = 0;
    double ringSum = 0;
    void Close(size_t window);
    TimerFigures Figures(uint64_t frames) const;
  };
  struct SystemSeries {
    std::string name;
    Series series;
  };
  struct SystemKey {
    std::type_index type;
    size_t index;
  };

  RealClock ownClock;
  const Clock* clock;
  size_t window = 60;
  uint64_t frames = 0;
  double frameStart = 0;
  bool inFrame = false;
  Series phases[kFramePhaseCount];
  Series frame;
  std::vector<SystemSeries> systems;
  std::unordered_map<const WorldSystem*, SystemKey> systemIndex;
};

// Times one phase into `timers` (which may be null: then it does nothing).
class FramePhaseScope {
 public:
  FramePhaseScope(FrameTimers* timers, FramePhase phase)
      : timers(timers), phase(phase), start(timers ? timers->Now() : 0) {}
  ~FramePhaseScope() {
    if (timers) timers->AddPhase(phase, timers->Now() - start);
  }
  FramePhaseScope(const FramePhaseScope&) = delete;
  FramePhaseScope& operator=(const FramePhaseScope&) = delete;

 private:
  FrameTimers* timers;
  FramePhase phase;
  double start;
};

}  // namespace vk
