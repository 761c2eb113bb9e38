#pragma once
// The unique object id shared by user ids, character keys, placed objects and spawn markers: three
// upper-case hexadecimal groups joined by "-" (wall clock, game clock, random), e.g.
// 65A1F3C2-2FAF080-1DCD64FF. See docs/formats.md.
#include <cstdint>
#include <string>

namespace vk {

// A fresh id from the wall clock, the time since the process started and the process's generator.
std::string GetUniqueID();

// The id of the given parts: seconds since 1970-01-01 08:00:00 UTC, seconds since start, and a
// random value in [0, 999 999 999]. Each clock is rounded to the nearest integer (ties to even)
// and taken modulo 2^32, so a group is always 1 to 8 digits.
std::string FormatUniqueID(double wallSeconds, double gameSeconds, uint32_t random);

}  // namespace vk
