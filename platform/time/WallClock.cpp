/*
 * Turns the system clock, or a test's override, into calendar dates and counts whole days between
 * them. Every reading of the current time passes through UtcNowMilliseconds, so one override
 * steers them all. Day arithmetic goes through a serial day number, with DaysSinceEpoch and
 * CivilFromDays as inverses, and leaves time zones and daylight saving out of it.
 */
#include "platform/time/WallClock.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace vk {

namespace {

std::function<int64_t()>& Override() {
  // A function-local static is built on first use, so the hook is ready even for code that runs
  // during static initialisation.
  static std::function<int64_t()> hook;
  return hook;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Inverse of DaysSinceEpoch (H. Hinnant's civil_from_days).
Date CivilFromDays(int64_t z) {
  // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last, so month
  // lengths follow one formula. For z = 0: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives
  // 1970-01-01.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

}  // namespace

int64_t WallClock::UtcNowMilliseconds() {
  if (const auto& hook = Override()) return hook();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::chrono::system_clock::time_point WallClock::UtcNow() {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::milliseconds(UtcNowMilliseconds())));
}

std::string WallClock::LocalDate() { return FormatDate(UtcNow()); }

std::string WallClock::FormatDate(std::chrono::system_clock::time_point t) {
  // Floor, not truncation, keeps instants before 1970 on the right day: half a second before the
  // epoch becomes -1, not 0.
  auto secs = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm local{};
  if (localtime_r(&tt, &local) != nullptr) {
    return FormatDate(Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
  }
  // Out of the C library's range: fall back to the UTC calendar date.
  int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  return FormatDate(CivilFromDays(days));
}

std::string WallClock::FormatDate(const Date& date) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buf;
}

std::optional<Date> WallClock::ParseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](size_t pos, size_t len) -> int {
    int v = 0;
    for (size_t i = pos; i < pos + len; ++i) {
      char c = text[i];
      // The -1 fails the range checks below, so a sign or space in a field rejects the text.
      if (c < '0' || c > '9') return -1;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  int y = number(0, 4), m = number(5, 2), d = number(8, 2);
  if (y < 0 || m < 1 || m > 12 || d < 1) return std::nullopt;
  if (d > DaysInMonth(y, m)) return std::nullopt;
  return Date{y, m, d};
}

int64_t WallClock::DaysSinceEpoch(const Date& date) {
  // H. Hinnant's days_from_civil.
  int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // belongs to era -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = date.month > 2 ? date.month - 3 : date.month + 9;
  // Days since 1 March: 1 March gives 0 and 1 January gives 306. So 2024-02-29 is day 19782 and
  // 2024-03-01 is day 19783.
  const int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::optional<int> WallClock::DaysBetween(std::string_view from, std::string_view to) {
  auto a = ParseDate(from);
  auto b = ParseDate(to);
  if (!a || !b) return std::nullopt;
  return static_cast<int>(DaysSinceEpoch(*b) - DaysSinceEpoch(*a));
}

void WallClock::SetWallClockOverride(std::function<int64_t()> nowMilliseconds) {
  Override() = std::move(nowMilliseconds);
}

}  // namespace vk
