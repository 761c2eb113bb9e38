#pragma once
// Monotonic real-time clocks. Code that needs "now" takes a Clock& so tests can swap in a
// ManualClock and run minutes of game time in a moment.
#include <chrono>

namespace vk {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since an arbitrary, fixed origin; never goes backwards.
  virtual double NowSeconds() const = 0;
};

// Process real time from std::chrono::steady_clock; the origin is the clock's construction.
class RealClock final : public Clock {
 public:
  RealClock() : origin(std::chrono::steady_clock::now()) {}
  double NowSeconds() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
  }

 private:
  std::chrono::steady_clock::time_point origin;
};

// A clock that only moves when told to. Starts at `start` seconds.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(double start = 0.0) : now(start) {}
  double NowSeconds() const override { return now; }
  // Negative or non-finite steps are ignored: the clock is monotonic.
  void Advance(double seconds) {
    if (seconds > 0.0 && seconds < 1e300) now += seconds;
  }
  // Jumps to an absolute time (tests may go back; Advance never does).
  void Set(double seconds) { now = seconds; }

 private:
  double now;
};

}  // namespace vk
