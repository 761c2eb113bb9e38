#pragma once
// Runs routines for one world. Each routine has an owner key (the owning component's id) so all
// routines of an owner can be stopped together. Resume order is start order.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/routine/Routine.h"

namespace vk {

enum class RoutinePhase : uint8_t { Frame, EndOfFrame, FixedStep };

class RoutineScheduler {
 public:
  RoutineScheduler() = default;
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;
  ~RoutineScheduler();

  // Runs the routine at once up to its first wait. An empty routine gives a null handle.
  RoutineHandle Start(Routine routine, uint64_t owner);
  void Stop(RoutineHandle handle);
  void StopAll(uint64_t owner);
  void StopEverything();
  bool IsRunning(RoutineHandle handle) const;
  size_t Count() const;

  // Called by the world at the start of each frame (before fixed steps) with the clocks.
  void BeginFrame(uint64_t frame, double gameTime, double realTime);
  // Called after each fixed step's simulation.
  void FixedStepDone();
  // Resumes every routine whose wait is over in this phase.
  void Resume(RoutinePhase phase);

 private:
  struct Entry {
    uint64_t id = 0;
    uint64_t owner = 0;
    std::vector<Routine::Handle> stack;  // back() is the innermost running routine
    double wakeTime = 0;
    uint64_t suspendFrame = 0;
    uint64_t suspendTick = 0;
    uint64_t suspendFixed = 0;
    bool stopped = false;
    bool running = false;
  };
  // Runs the entry until it suspends on a wait or finishes. Returns false when finished.
  bool Step(Entry& e);
  bool IsDue(const Entry& e, RoutinePhase phase) const;
  void Destroy(Entry& e);
  void Compact();

  std::vector<std::unique_ptr<Entry>> entries;
  uint64_t nextId = 1;
  uint64_t frame = 0;
  uint64_t tick = 0;
  uint64_t fixedCount = 0;
  double gameTime = 0;
  double realTime = 0;
  int depth = 0;
};

}  // namespace vk
