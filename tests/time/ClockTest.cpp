/*
 * Checks a hand-driven clock, which must ignore unusable steps, and a real clock, which must
 * follow elapsed time without running backwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "platform/time/Clock.h"

namespace vk {
namespace {

// What game code sees: only the Clock interface.
double Elapsed(const Clock& clock, double since) { return clock.NowSeconds() - since; }

TEST(ManualClock, MovesOnlyWhenToldAndNeverBackwardsByAdvance) {
  ManualClock clock;
  EXPECT_EQ(clock.NowSeconds(), 0.0);
  // Fifteen minutes of fixed 20 ms steps run instantly and add up exactly enough.
  for (int i = 0; i < 15 * 60 * 50; ++i) clock.Advance(0.02);
  // 45000 steps of 0.02 make 900. The step has no exact binary form, so the sum may be off by a
  // millionth.
  EXPECT_NEAR(Elapsed(clock, 0.0), 900.0, 1e-6);
  double before = clock.NowSeconds();
  clock.Advance(-5);
  clock.Advance(std::numeric_limits<double>::quiet_NaN());
  clock.Advance(std::numeric_limits<double>::infinity());
  EXPECT_EQ(clock.NowSeconds(), before);
  // Set may go back, here from about 900 to 3.5; only Advance is limited to forward steps.
  clock.Set(3.5);
  EXPECT_EQ(clock.NowSeconds(), 3.5);
  EXPECT_EQ(ManualClock(10).NowSeconds(), 10.0);
}

TEST(RealClock, StartsNearZeroAndFollowsRealTime) {
  RealClock clock;
  double start = clock.NowSeconds();
  EXPECT_GE(start, 0.0);
  EXPECT_LT(start, 1.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  double later = clock.NowSeconds();
  // Leaves one millisecond of tolerance below the 20 ms sleep.
  EXPECT_GE(later - start, 0.019);
  double previous = later;
  for (int i = 0; i < 1000; ++i) {
    double now = clock.NowSeconds();
    // Equal readings pass, since two calls can fall within one clock tick.
    ASSERT_GE(now, previous);
    previous = now;
  }
}

}  // namespace
}  // namespace vk
