#include "items/UniqueId.h"

#include <chrono>
#include <cmath>
#include <random>

#include <fmt/format.h>

namespace vk {

namespace {

// Round half to even, then wrap into 32 bits (the text a two's-complement wrap of the signed value
// gives). Non-finite values read 0.
uint32_t Wrap32(double v) {
  if (!std::isfinite(v)) return 0;
  const double r = std::nearbyint(std::fmod(v, 4294967296.0));
  return static_cast<uint32_t>(static_cast<int64_t>(r));
}

const auto kProcessStart = std::chrono::steady_clock::now();

}  // namespace

std::string FormatUniqueID(double wallSeconds, double gameSeconds, uint32_t random) {
  return fmt::format("{:X}-{:X}-{:X}", Wrap32(wallSeconds), Wrap32(gameSeconds * 1000000.0), random % 1000000000u);
}

std::string GetUniqueID() {
  // One generator for the process, seeded once: two ids made in the same clock tick still differ.
  static std::mt19937 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(),
                       static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count())};
    return std::mt19937(seed);
  }();
  std::uniform_int_distribution<uint32_t> draw(0, 999999999);
  using namespace std::chrono;
  const double sinceEpoch = duration<double>(system_clock::now().time_since_epoch()).count();
  const double wall = sinceEpoch - 8.0 * 3600.0;  // the epoch is 1970-01-01 08:00:00 UTC
  const double game = duration<double>(steady_clock::now() - kProcessStart).count();
  return FormatUniqueID(wall, game, draw(generator));
}

}  // namespace vk
