#pragma once
// Routines: C++20 coroutines that wait on game time, frames, the end of the frame or the next fixed
// step. A routine is started by a component (Component::StartRoutine) and runs on the main thread,
// resumed by the world's RoutineScheduler; it never outlives its owner.
//
//   Routine Blink() {
//     while (true) { Toggle(); co_await WaitSeconds{0.5f}; }
//   }
//   StartRoutine(Blink());
//
// A routine may co_await another Routine; it resumes when that one finishes.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace vk {

struct WaitSeconds {        // game time (scaled); resumes in a later frame
  float seconds;
};
struct WaitRealSeconds {    // real time, unaffected by time scale
  float seconds;
};
struct NextFrame {};        // resumes in the next frame, after frame updates
struct EndOfFrame {};       // resumes at the end of this frame
struct NextFixedStep {};    // resumes after the next fixed step
struct WaitUntil {          // resumes in the first later frame where the predicate holds
  std::function<bool()> predicate;
};

enum class RoutineWait : uint8_t { None, Seconds, RealSeconds, Frame, EndOfFrame, FixedStep, Until, Child };

class Routine {
 public:
  struct promise_type {
    RoutineWait wait = RoutineWait::None;
    double seconds = 0;
    std::function<bool()> until;
    std::coroutine_handle<promise_type> child;
    bool failed = false;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    std::suspend_always await_transform(WaitSeconds w) {
      wait = RoutineWait::Seconds;
      seconds = w.seconds;
      return {};
    }
    std::suspend_always await_transform(WaitRealSeconds w) {
      wait = RoutineWait::RealSeconds;
      seconds = w.seconds;
      return {};
    }
    std::suspend_always await_transform(NextFrame) {
      wait = RoutineWait::Frame;
      return {};
    }
    std::suspend_always await_transform(EndOfFrame) {
      wait = RoutineWait::EndOfFrame;
      return {};
    }
    std::suspend_always await_transform(NextFixedStep) {
      wait = RoutineWait::FixedStep;
      return {};
    }
    std::suspend_always await_transform(WaitUntil w) {
      wait = RoutineWait::Until;
      until = std::move(w.predicate);
      return {};
    }
    std::suspend_always await_transform(Routine&& sub);
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle(h) {}
  Routine(Routine&& o) noexcept : handle(std::exchange(o.handle, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle) handle.destroy();
      handle = std::exchange(o.handle, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle) handle.destroy();
  }

  bool Valid() const { return static_cast<bool>(handle); }
  Handle Release() { return std::exchange(handle, {}); }

 private:
  Handle handle;
};

inline std::suspend_always Routine::promise_type::await_transform(Routine&& sub) {
  wait = RoutineWait::Child;
  child = sub.Release();
  return {};
}

// Identifies a started routine; 0 = none. Stale handles are harmless.
struct RoutineHandle {
  uint64_t id = 0;
  bool IsNull() const { return id == 0; }
  friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;
};

}  // namespace vk
