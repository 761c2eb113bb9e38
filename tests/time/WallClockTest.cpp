/*
 * Checks calendar arithmetic, strict date parsing and the current time as a wall clock reports
 * them. Parsing and day counts work on fixed text, while tests of the present moment replace the
 * time source with a fixed millisecond count. Local dates also depend on the TZ variable, which is
 * set for a scope and then restored. The override and TZ are both shared by the whole process, so
 * each has to be undone before another test runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/time/WallClock.h"

namespace vk {
namespace {

// Sets TZ for the scope and restores the previous value.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("TZ")) previous = old;
    setenv("TZ", tz, 1);
    // Functions such as localtime_r need not reread TZ by themselves, so tzset applies the change;
    // the destructor calls it again after restoring.
    tzset();
  }
  ~ScopedTimeZone() {
    if (previous) {
      setenv("TZ", previous->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> previous;
};

// TearDown runs even when an ASSERT ends the test early, so a fixed time cannot leak into later
// tests.
class WallClockOverride : public ::testing::Test {
 protected:
  void TearDown() override { WallClock::SetWallClockOverride(nullptr); }
  static void SetNow(int64_t ms) {
    // ms is captured by value because the override is called after SetNow has returned.
    WallClock::SetWallClockOverride([ms] { return ms; });
  }
};

// Results are signed, counted from the first date to the second. The 10957 days from 1970 to 2000
// are 30 * 365 = 10950 plus the seven leap days of 1972 to 1996.
TEST(WallClock, DaysBetweenCountsCalendarDays) {
  struct Case {
    const char* from;
    const char* to;
    int days;
  };
  const Case cases[] = {
      {"2024-03-15", "2024-03-15", 0},
      {"2024-03-15", "2024-03-16", 1},
      {"2024-03-16", "2024-03-15", -1},
      {"2024-01-31", "2024-02-01", 1},   // month end
      {"2023-12-31", "2024-01-01", 1},   // year end
      {"2024-02-28", "2024-03-01", 2},   // leap year: 29 February exists
      {"2023-02-28", "2023-03-01", 1},   // common year
      {"2000-02-28", "2000-03-01", 2},   // divisible by 400: leap
      {"1900-02-28", "1900-03-01", 1},   // divisible by 100 only: not leap
      {"2024-01-01", "2025-01-01", 366},
      {"2023-01-01", "2024-01-01", 365},
      {"1970-01-01", "2000-01-01", 10957},
      {"2024-04-30", "2024-05-01", 1},
  };
  for (const auto& c : cases) {
    std::optional<int> d = WallClock::DaysBetween(c.from, c.to);
    // Must be an ASSERT, since the next line reads the optional.
    ASSERT_TRUE(d.has_value()) << c.from << " .. " << c.to;
    EXPECT_EQ(*d, c.days) << c.from << " .. " << c.to;
  }
}

// Each bad text is also tried as either argument of DaysBetween, so both sides must be validated.
// The list covers wrong widths and separators, months and days out of range, and extra characters
// around a valid date.
TEST(WallClock, ParseDateIsStrict) {
  const char* bad[] = {"",           "2024-1-05",  "2024-01-5",   "24-01-05",    "2024/01/05", "2024-13-01",
                       "2024-00-10", "2024-01-00", "2024-01-32",  "2023-02-29",  "2024-04-31", "2024-01-05 ",
                       " 2024-01-05", "2024-01-05T00:00", "20x4-01-05", "-024-01-05"};
  for (const char* text : bad) {
    EXPECT_FALSE(WallClock::ParseDate(text).has_value()) << '"' << text << '"';
    EXPECT_FALSE(WallClock::DaysBetween(text, "2024-01-01").has_value()) << '"' << text << '"';
    EXPECT_FALSE(WallClock::DaysBetween("2024-01-01", text).has_value()) << '"' << text << '"';
  }
  EXPECT_EQ(WallClock::ParseDate("2024-02-29"), (Date{2024, 2, 29}));
  EXPECT_EQ(WallClock::ParseDate("0001-01-01"), (Date{1, 1, 1}));
  EXPECT_EQ(WallClock::FormatDate(Date{2024, 2, 9}), "2024-02-09");
  EXPECT_EQ(WallClock::DaysSinceEpoch(Date{1970, 1, 1}), 0);
  EXPECT_EQ(WallClock::DaysSinceEpoch(Date{1969, 12, 31}), -1);
}

TEST_F(WallClockOverride, NowComesFromTheOverride) {
  SetNow(1709251200123);  // 2024-03-01T00:00:00.123Z
  EXPECT_EQ(WallClock::UtcNowMilliseconds(), 1709251200123);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(WallClock::UtcNow().time_since_epoch()).count(),
            1709251200123);
  WallClock::SetWallClockOverride(nullptr);
  int64_t real = WallClock::UtcNowMilliseconds();
  EXPECT_GT(real, 1700000000000);  // after November 2023: the system clock is back
}

// POSIX TZ strings count westwards, so XXX-9 is nine hours ahead of UTC: 20:00 becomes 05:00 on 1
// March. At YYY+10 the same instant is 10:00 on 29 February.
TEST_F(WallClockOverride, LocalDateFollowsTheTimeZoneAcrossMidnight) {
  SetNow(1709236800000);  // 2024-02-29T20:00:00Z
  {
    ScopedTimeZone tz("UTC0");
    EXPECT_EQ(WallClock::LocalDate(), "2024-02-29");
  }
  {
    ScopedTimeZone tz("XXX-9");  // UTC+9: already the next morning
    EXPECT_EQ(WallClock::LocalDate(), "2024-03-01");
  }
  {
    ScopedTimeZone tz("YYY+10");  // UTC-10
    EXPECT_EQ(WallClock::LocalDate(), "2024-02-29");
    SetNow(1704070800000);  // 2024-01-01T01:00:00Z → still New Year's Eve at UTC-10
    EXPECT_EQ(WallClock::LocalDate(), "2023-12-31");
    EXPECT_EQ(WallClock::DaysBetween(WallClock::LocalDate(), "2024-01-01"), 1);
  }
}

TEST(WallClock, FormatDateOfATimePointIsTheLocalCalendarDate) {
  ScopedTimeZone tz("UTC0");
  using std::chrono::system_clock;
  EXPECT_EQ(WallClock::FormatDate(system_clock::time_point{}), "1970-01-01");
  // 951782400 / 86400 is exactly 11016 days: 10957 up to 2000-01-01 and 59 more.
  EXPECT_EQ(WallClock::FormatDate(system_clock::time_point{std::chrono::seconds(951782400)}), "2000-02-29");
  // One second before the epoch belongs to the previous day; a division that rounds towards zero
  // would give 1970-01-01.
  EXPECT_EQ(WallClock::FormatDate(system_clock::time_point{std::chrono::seconds(-1)}), "1969-12-31");
}

}  // namespace
}  // namespace vk
