#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/random/ShotRandom.h"

namespace vk {
namespace {

TEST(ShotRandom, IsReferencePcg32SeededWithTheByteOnStream54) {
  // Published output of the PCG32 reference demo, pcg32_srandom_r(42, 54).
  ShotRandom r(42);
  const uint32_t expected[] = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};
  for (uint32_t e : expected) EXPECT_EQ(r.NextU32(), e);
}

TEST(ShotRandom, GoldenSequencesArePinned) {
  // Every peer must draw exactly these; a change here breaks network compatibility.
  struct Golden {
    uint8_t seed;
    std::vector<uint32_t> u32;
    std::vector<int> next3;
  };
  const Golden goldens[] = {
      {0,
       {0x47C28B93u, 0xB98F6A27u, 0x7D3DCB1Eu, 0xF0761116u, 0x9CC33F5Bu, 0xBE0E744Du},
       {2, 2, -1, 1, -2, -2, -1, 1, 0, 0, -3, -3}},
      {1,
       {0x9B6BDDA9u, 0x0C31FC48u, 0xCE97F8EFu, 0x822C03D4u, 0x943E8CF2u, 0x1B75DDE3u},
       {-2, 1, -2, -1, 1, -2, 1, -2, -1, 2, -1, 1}},
      {255,
       {0xAA496438u, 0x5A3FA2F5u, 0x620996EFu, 0xE4994EFFu, 0xB34AB726u, 0xB90B9056u},
       {-3, 2, -2, 0, -3, -3, 0, -1, 2, -3, 2, 0}},
  };
  for (const auto& g : goldens) {
    ShotRandom a(g.seed), b(g.seed);
    for (size_t i = 0; i < g.u32.size(); ++i) EXPECT_EQ(a.NextU32(), g.u32[i]) << "seed " << int(g.seed) << " #" << i;
    for (size_t i = 0; i < g.next3.size(); ++i) EXPECT_EQ(b.Next(3), g.next3[i]) << "seed " << int(g.seed) << " #" << i;
  }
}

TEST(ShotRandom, NextStaysInMinusSToSMinusOne) {
  struct Case {
    int s;
    int lo, hi;
  };
  const Case cases[] = {{1, -1, 0}, {2, -2, 1}, {5, -5, 4}, {255, -255, 254}, {INT_MAX, -INT_MAX, INT_MAX - 1}};
  for (const auto& c : cases) {
    ShotRandom r(7);
    std::set<int> seen;
    for (int i = 0; i < 4000; ++i) {
      int v = r.Next(c.s);
      ASSERT_GE(v, c.lo) << "s=" << c.s;
      ASSERT_LE(v, c.hi) << "s=" << c.s;
      seen.insert(v);
    }
    if (c.s <= 5) {
      // Both ends are reachable: -s included, s excluded.
      EXPECT_EQ(*seen.begin(), c.lo) << "s=" << c.s;
      EXPECT_EQ(*seen.rbegin(), c.hi) << "s=" << c.s;
    }
  }
}

TEST(ShotRandom, NonPositiveSpreadReturnsZeroWithoutDrawing) {
  ShotRandom r(9), reference(9);
  for (int s : {0, -1, -100, INT_MIN}) EXPECT_EQ(r.Next(s), 0) << s;
  // The stream did not advance: draw order a, b, c per pellet stays aligned across peers.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.NextU32(), reference.NextU32());
}

TEST(ShotRandom, DrawsAreUniform) {
  // Chi-square over the 8 values of Next(4); 99.9% critical value for 7 degrees of freedom is 24.3.
  for (int seed : {0, 1, 128, 255}) {
    ShotRandom r(static_cast<uint8_t>(seed));
    const int kDraws = 80000;
    int counts[8] = {};
    for (int i = 0; i < kDraws; ++i) counts[r.Next(4) + 4]++;
    double chi = 0;
    for (int c : counts) {
      double d = c - kDraws / 8.0;
      chi += d * d / (kDraws / 8.0);
    }
    EXPECT_LT(chi, 24.3) << "seed " << seed;
  }
}

TEST(ShotRandom, LargeSpansStayUnbiased) {
  // span 2s = 3 * 2^30: a plain r % span would put half the draws in the lowest third.
  const int s = 3 << 29;
  ShotRandom r(3);
  int lowThird = 0;
  const int kDraws = 30000;
  for (int i = 0; i < kDraws; ++i) lowThird += r.Next(s) < -s + (1 << 30);
  EXPECT_NEAR(lowThird / double(kDraws), 1.0 / 3.0, 0.02);
}

TEST(ShotRandom, EverySeedStartsADifferentSequence) {
  std::set<uint64_t> firsts;
  for (int seed = 0; seed < 256; ++seed) {
    ShotRandom r(static_cast<uint8_t>(seed));
    uint64_t a = r.NextU32();
    firsts.insert((a << 32) | r.NextU32());
  }
  EXPECT_EQ(firsts.size(), 256u);
}

}  // namespace
}  // namespace vk
