#pragma once
// Calendar time: UTC now, the local date and whole-day arithmetic on "yyyy-MM-dd" strings.
// Parsing and formatting are done by hand, so the process locale never matters.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vk {

// A calendar date (proleptic Gregorian).
struct Date {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  friend bool operator==(const Date&, const Date&) = default;
};

class WallClock {
 public:
  // Milliseconds since 1970-01-01T00:00:00Z (or the override's answer).
  static int64_t UtcNowMilliseconds();
  static std::chrono::system_clock::time_point UtcNow();
  // Today in the local time zone as "yyyy-MM-dd".
  static std::string LocalDate();
  // The local-time calendar date of t as "yyyy-MM-dd".
  static std::string FormatDate(std::chrono::system_clock::time_point t);
  static std::string FormatDate(const Date& date);
  // Strictly "yyyy-MM-dd" (four-digit year, two-digit month and day, a real calendar date).
  static std::optional<Date> ParseDate(std::string_view text);
  // Calendar days from `from` to `to` (negative when `to` is earlier); nullopt if either is not a date.
  static std::optional<int> DaysBetween(std::string_view from, std::string_view to);
  // Days since 1970-01-01 for a valid date.
  static int64_t DaysSinceEpoch(const Date& date);

  // Tests: replace the source of UtcNowMilliseconds (and so UtcNow and LocalDate). Empty restores
  // the system clock. Not thread-safe against concurrent readers; set it before starting threads.
  static void SetWallClockOverride(std::function<int64_t()> nowMilliseconds);
};

}  // namespace vk
