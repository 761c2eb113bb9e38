// Back-off of addresses whose handshakes keep failing, and the log budget for faults that remote
// peers cause.
#include <gtest/gtest.h>

#include "platform/log/Log.h"
#include "platform/net/NetAdmission.h"
#include "platform/net/NetFaultLog.h"

namespace vk {
namespace {

TEST(NetAdmissionTest, BackOffStartsAfterRepeatedFailuresDoublesAndIsClearedByASuccess) {
  NetAdmission a;
  a.Configure(NetBackoffSettings{});  // 5 failures in 30 s; 2 s doubling to 60 s
  const uint32_t attacker = 0x0200007F, other = 0x0300007F;
  double length = 0;
  // RecordFailure returns true only when a back-off begins, so the first four failures return
  // false. The fifth, at 1.5, blocks the address for 2 s until 3.5, which is why 3.4 and 3.6 are
  // probed below.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(a.RecordFailure(attacker, 1.0 + i * 0.1, &length));
  EXPECT_FALSE(a.BackedOff(attacker, 1.5));
  EXPECT_TRUE(a.RecordFailure(attacker, 1.5, &length));
  EXPECT_EQ(length, 2.0);
  EXPECT_TRUE(a.BackedOff(attacker, 3.4));
  EXPECT_FALSE(a.BackedOff(other, 3.4)) << "only that address";
  EXPECT_FALSE(a.BackedOff(attacker, 3.6));
  // Each further run of failures within the window doubles the back-off, up to the ceiling.
  double t = 3.6;
  std::vector<double> lengths;
  // Each run begins 0.1 s after the previous back-off ends: the first at 3.6 gives 4 s, the next
  // at 7.7 gives 8 s. After the 32 s one the gap exceeds the 30 s window, yet the length still
  // grows, to the ceiling of 60.
  for (int run = 0; run < 7; ++run) {
    for (int i = 0; i < 5; ++i) a.RecordFailure(attacker, t, &length);
    lengths.push_back(length);
    t += length + 0.1;
  }
  EXPECT_EQ(lengths, (std::vector<double>{4, 8, 16, 32, 60, 60, 60}));
  // A welcomed connection clears the record.
  a.RecordSuccess(attacker);
  EXPECT_FALSE(a.BackedOff(attacker, t));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(a.RecordFailure(attacker, t));
  EXPECT_TRUE(a.RecordFailure(attacker, t, &length));
  EXPECT_EQ(length, 2.0) << "starting over";
}

TEST(NetAdmissionTest, FailuresSpreadOverMoreThanTheWindowNeverBackOffAndTheTableIsBounded) {
  NetAdmission a;
  NetBackoffSettings s;
  s.maxAddresses = 64;
  a.Configure(s);
  // Failures at 0, 8, 16 and 24 share a window; by the one at 32, the first has dropped out.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(a.RecordFailure(7, i * 8.0)) << "four failures per 30 s at most";
  // A thousand addresses fail at the same instant, so the limit must hold without any of them
  // having aged out.
  for (uint32_t host = 100; host < 1100; ++host) a.RecordFailure(host, 500.0);
  EXPECT_LE(a.Tracked(), 64u);
}

TEST(NetFaultLogTest, LinesAreBudgetedPerAddressAndOverallWithOneSummaryASecond) {
  LogCapture log;
  NetFaultLog budget(5, 20);
  int allowedA = 0, allowedOthers = 0;
  for (int i = 0; i < 1000; ++i) allowedA += budget.Allow(1, 10.0 + i * 0.0001);
  for (uint32_t host = 2; host < 50; ++host) allowedOthers += budget.Allow(host, 10.2);
  EXPECT_EQ(allowedA, 5);
  EXPECT_EQ(allowedOthers, 15) << "20 a second overall";
  budget.Summarise(10.5);
  EXPECT_EQ(log.Count("log lines suppressed"), 0u) << "not before the second is over";
  budget.Summarise(11.0);
  // Address 1 loses 995 of 1000 lines and uses 5 of the 20. The 48 others share the remaining 15,
  // so 33 lose theirs: 995 + 33 = 1028 lines from 34 addresses.
  EXPECT_EQ(log.Count("Network faults: 1028 log lines suppressed"), 1u);
  EXPECT_TRUE(log.Contains("(from 34 addresses)", LogLevel::Warning));
  EXPECT_TRUE(budget.Allow(1, 11.0)) << "a new second, a new budget";
  budget.Summarise(12.5);
  EXPECT_EQ(log.Count("log lines suppressed"), 1u) << "nothing left out, no summary";
  // The total runs on across summaries; only the per-second counts start afresh.
  EXPECT_EQ(budget.SuppressedTotal(), 1028u);
}

}  // namespace
}  // namespace vk
