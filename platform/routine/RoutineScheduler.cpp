/*
 * Drives coroutines by polling: each started routine becomes an entry holding a stack of coroutine
 * handles, and a routine that awaits another has it pushed on top. Step resumes the top until it
 * suspends on a wait, then stamps the entry with the current frame, tick and fixed-step count.
 * Resume walks the entries in start order and IsDue compares those stamps with the counters, so
 * BeginFrame and FixedStepDone must have moved them first. Stopped entries stay in the list until
 * Compact runs outside any Step.
 */
#include "platform/routine/RoutineScheduler.h"

#include <algorithm>
#include <exception>

#include "platform/log/Log.h"

namespace vk {

void Routine::promise_type::unhandled_exception() {
  // Step ends the whole entry on this flag, so an exception in a sub-routine also ends the
  // routines awaiting it.
  failed = true;
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error("A routine stopped with an exception: {}", e.what());
  } catch (...) {
    Log::Error("A routine stopped with an unknown exception");
  }
}

RoutineScheduler::~RoutineScheduler() { StopEverything(); }

RoutineHandle RoutineScheduler::Start(Routine routine, uint64_t owner) {
  if (!routine.Valid()) return RoutineHandle{};
  auto e = std::make_unique<Entry>();
  e->id = nextId++;
  e->owner = owner;
  e->stack.push_back(routine.Release());
  // Entries are held by pointer, so raw stays valid when the routine starts others and the vector
  // grows.
  Entry* raw = e.get();
  entries.push_back(std::move(e));
  RoutineHandle handle{raw->id};
  if (!Step(*raw)) Destroy(*raw);
  return handle;
}

void RoutineScheduler::Destroy(Entry& e) {
  // Innermost first, so a sub-routine's frame goes before that of the parent awaiting it.
  for (auto it = e.stack.rbegin(); it != e.stack.rend(); ++it) it->destroy();
  e.stack.clear();
  e.stopped = true;
}

bool RoutineScheduler::Step(Entry& e) {
  // Runs the innermost routine; when it finishes, its parent continues at once.
  e.running = true;
  ++depth;
  bool alive = true;
  while (true) {
    if (e.stopped) {
      alive = false;
      break;
    }
    Routine::Handle h = e.stack.back();
    h.promise().wait = RoutineWait::None;
    h.resume();
    // The routine may have stopped itself while running; Stop then only sets the flag, and Step's
    // caller destroys the handles.
    if (e.stopped) {
      alive = false;
      break;
    }
    auto& p = h.promise();
    if (h.done() || p.failed) {
      // Copied out because the promise lives in the frame that destroy frees.
      bool failed = p.failed;
      h.destroy();
      e.stack.pop_back();
      if (e.stack.empty() || failed) {
        alive = false;
        break;
      }
      continue;  // resume the parent right away
    }
    if (p.wait == RoutineWait::Child) {
      Routine::Handle child = p.child;
      p.child = {};
      if (!child) continue;
      e.stack.push_back(child);
      continue;  // a sub-routine starts at once
    }
    // Suspended on a wait.
    e.suspendFrame = frame;
    e.suspendTick = tick;
    e.suspendFixed = fixedCount;
    if (p.wait == RoutineWait::Seconds) e.wakeTime = gameTime + std::max(0.0, p.seconds);
    if (p.wait == RoutineWait::RealSeconds) e.wakeTime = realTime + std::max(0.0, p.seconds);
    if (p.wait == RoutineWait::None) p.wait = RoutineWait::Frame;  // a bare suspension waits a frame
    break;
  }
  --depth;
  e.running = false;
  return alive;
}

bool RoutineScheduler::IsDue(const Entry& e, RoutinePhase phase) const {
  if (e.stopped || e.running || e.stack.empty()) return false;
  auto& p = e.stack.back().promise();
  switch (p.wait) {
    case RoutineWait::Frame: return phase == RoutinePhase::Frame && frame > e.suspendFrame;
    case RoutineWait::Seconds:
      // Suspended at gameTime 2.0 for 0.5 seconds, wakeTime is 2.5; the first later frame at about
      // 2.49999 or more resumes it.
      return phase == RoutinePhase::Frame && frame > e.suspendFrame && gameTime + 1e-5 >= e.wakeTime;
    case RoutineWait::RealSeconds:
      return phase == RoutinePhase::Frame && frame > e.suspendFrame && realTime + 1e-5 >= e.wakeTime;
    case RoutineWait::Until:
      return phase == RoutinePhase::Frame && frame > e.suspendFrame && (!p.until || p.until());
    // Resume advances tick on each pass, so a wait begun in a Frame pass can end in the same
    // frame's EndOfFrame pass, while one begun during an EndOfFrame pass needs a later one.
    case RoutineWait::EndOfFrame: return phase == RoutinePhase::EndOfFrame && tick > e.suspendTick;
    case RoutineWait::FixedStep: return phase == RoutinePhase::FixedStep && fixedCount > e.suspendFixed;
    default: return false;
  }
}

void RoutineScheduler::Resume(RoutinePhase phase) {
  ++tick;
  // Routines started while resuming are checked too, but their waits begin after this tick.
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry* e = entries[i].get();
    if (!IsDue(*e, phase)) continue;
    if (!Step(*e)) Destroy(*e);
  }
  // Above depth zero an outer Resume may still be walking by index and a Step still uses its
  // entry, so removal waits.
  if (depth == 0) Compact();
}

void RoutineScheduler::BeginFrame(uint64_t f, double g, double r) {
  frame = f;
  gameTime = g;
  realTime = r;
}

void RoutineScheduler::FixedStepDone() { ++fixedCount; }

void RoutineScheduler::Stop(RoutineHandle handle) {
  for (auto& e : entries)
    if (e->id == handle.id && !e->stopped) {
      if (e->running) {
        e->stopped = true;  // torn down once it suspends
      } else {
        Destroy(*e);
      }
    }
  if (depth == 0) Compact();
}

void RoutineScheduler::StopAll(uint64_t owner) {
  for (auto& e : entries)
    if (e->owner == owner && !e->stopped) {
      if (e->running) {
        e->stopped = true;
      } else {
        Destroy(*e);
      }
    }
  if (depth == 0) Compact();
}

void RoutineScheduler::StopEverything() {
  for (auto& e : entries)
    if (!e->running) Destroy(*e);
  entries.clear();
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
  for (auto& e : entries)
    if (e->id == handle.id) return !e->stopped;
  return false;
}

size_t RoutineScheduler::Count() const {
  return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](auto& e) { return !e->stopped; }));
}

void RoutineScheduler::Compact() {
  std::erase_if(entries, [](auto& e) { return e->stopped && !e->running; });
}

}  // namespace vk
