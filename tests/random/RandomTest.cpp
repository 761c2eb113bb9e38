/*
 * Checks a seeded random generator from its raw 32-bit words up to ranges, discs, spheres and
 * rotations. The first tests pin the word stream to known numbers, and the later ones check how
 * words are mapped to values, at the edges by exact comparison and in the bulk by counting. Draws
 * come from fixed seeds or states, so the statistical checks repeat exactly and do not fail by
 * chance from run to run. The last test reseeds the shared global generator and leaves it in that
 * state.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <set>

#include "platform/random/Random.h"

namespace vk {
namespace {

TEST(Random, CoreIsReferenceXoshiro128StarStar) {
  // Output of the reference xoshiro128** for the state {1, 2, 3, 4}.
  Random r = Random::FromState(1, 2, 3, 4);
  // The first two can be followed by hand: s1 = 2 gives rotl(10, 7) * 9 = 1280 * 9 = 11520, and
  // the step then turns s1 into 0, so the next output is 0.
  const uint32_t expected[] = {11520u, 0u, 5927040u, 70819200u, 2031721883u,
                               1637235492u, 1287239034u, 3734860849u, 3729100597u, 4258142804u};
  for (uint32_t e : expected) EXPECT_EQ(r.NextU32(), e);
}

TEST(Random, SeedingGoesThroughSplitMix64) {
  // SplitMix64 from 0 yields 0xE220A8397B1DCDAF, 0x6E789E6AA1B965F4 (published); low words first.
  Random seeded(0);
  Random expected = Random::FromState(0x7B1DCDAFu, 0xE220A839u, 0xA1B965F4u, 0x6E789E6Au);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(seeded.NextU32(), expected.NextU32());
  // Pinned: the same seed gives this stream on every platform.
  Random again(0);
  // The loop above compares two generators of the same class and would still pass if both changed
  // alike; these literals would not.
  const uint32_t golden[] = {0xDEC9045Du, 0x9A089D75u, 0xAB77D362u, 0xC3E16405u};
  for (uint32_t g : golden) EXPECT_EQ(again.NextU32(), g);
}

TEST(Random, SameSeedSameSequenceAndSeedRestarts) {
  Random a(12345), b(12345), c(12346);
  bool differs = false;
  for (int i = 0; i < 50; ++i) {
    uint32_t va = a.NextU32();
    EXPECT_EQ(va, b.NextU32());
    // Single outputs of two seeds may coincide, so one difference in 50 is enough.
    differs |= va != c.NextU32();
  }
  EXPECT_TRUE(differs);
  // By now this generator has drawn 50 words; seeding must replace its whole state, not mix into
  // it.
  a.Seed(12345);
  Random fresh(12345);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Range(0, 1000), fresh.Range(0, 1000));
  // The all-zero state would be stuck at zero forever; it is replaced.
  Random z = Random::FromState(0, 0, 0, 0);
  // The OR stays zero only if all eight outputs are zero.
  uint32_t any = 0;
  for (int i = 0; i < 8; ++i) any |= z.NextU32();
  EXPECT_NE(any, 0u);
}

TEST(Random, IntRangeExcludesTheUpperBound) {
  struct Case {
    int min, max;
  };
  const Case cases[] = {{0, 2}, {-3, 3}, {10, 11}, {-5, -1}, {0, 7}};
  for (const auto& c : cases) {
    Random r(99);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
      int v = r.Range(c.min, c.max);
      ASSERT_GE(v, c.min);
      ASSERT_LT(v, c.max);
      seen.insert(v);
    }
    // The values are already known to lie in [min, max), so a set of max - min members means none
    // is missing.
    EXPECT_EQ(static_cast<int>(seen.size()), c.max - c.min) << c.min << ".." << c.max;  // every value reached
  }
}

TEST(Random, EmptyOrInvertedIntRangeReturnsTheLowerBound) {
  // INT_MAX with INT_MIN also covers bounds whose difference does not fit in an int.
  const int cases[][2] = {{5, 5}, {5, 3}, {0, -10}, {INT_MAX, INT_MIN}, {-7, -7}};
  Random r(3), reference(3);
  for (const auto& c : cases) EXPECT_EQ(r.Range(c[0], c[1]), c[0]) << c[0] << ", " << c[1];
  // Both generators began with the same seed, so a single word drawn by the calls above would put
  // them out of step.
  EXPECT_EQ(r.NextU32(), reference.NextU32());  // and draws nothing
}

TEST(Random, FullIntRangeDoesNotOverflow) {
  Random r(5);
  bool negative = false, positive = false;
  for (int i = 0; i < 1000; ++i) {
    // The span is 2^32 - 1, which fits in 32 unsigned bits but overflows a signed int.
    int v = r.Range(INT_MIN, INT_MAX);
    EXPECT_LT(v, INT_MAX);
    negative |= v < 0;
    positive |= v > 0;
  }
  EXPECT_TRUE(negative && positive);
}

TEST(Random, IntRangeIsUniform) {
  Random r(2024);
  const int kDraws = 100000;
  int counts[10] = {};
  for (int i = 0; i < kDraws; ++i) counts[r.Range(0, 10)]++;
  // Chi-square sum over ten buckets of 10000 expected draws each; a bucket holding 10100 adds
  // 100^2 / 10000 = 1.
  double chi = 0;
  for (int c : counts) {
    double d = c - kDraws / 10.0;
    chi += d * d / (kDraws / 10.0);
  }
  EXPECT_LT(chi, 27.9);  // 99.9% critical value, 9 degrees of freedom
}

TEST(Random, LargeIntRangesStayUnbiased) {
  // span 3 * 2^30: a plain r % span would put half the draws in the lowest third.
  Random r(8);
  int lowThird = 0;
  const int kDraws = 30000;
  // The lowest third is 2^30 values wide. With a plain remainder, the 2^30 words left over above
  // the span would fall on it again, giving it 2 of every 4 words.
  for (int i = 0; i < kDraws; ++i) lowThird += r.Range(INT_MIN, 1 << 30) < INT_MIN + (1 << 30);
  EXPECT_NEAR(lowThird / double(kDraws), 1.0 / 3.0, 0.02);
}

TEST(Random, FloatRangeIsInclusiveAndOrderFree) {
  Random r(11);
  EXPECT_EQ(r.Range(2.5f, 2.5f), 2.5f);
  // Each starts at the opposite end, so the first draw replaces both.
  float lo = 1, hi = 0;
  for (int i = 0; i < 20000; ++i) {
    float v = r.Range(-2.0f, 3.0f);
    ASSERT_GE(v, -2.0f);
    ASSERT_LE(v, 3.0f);
    float w = r.Range(3.0f, 1.0f);  // inverted bounds still stay between them
    ASSERT_GE(w, 1.0f);
    ASSERT_LE(w, 3.0f);
    float u = r.Value();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
    lo = std::min(lo, u);
    hi = std::max(hi, u);
  }
  EXPECT_LT(lo, 0.001f);
  EXPECT_GT(hi, 0.999f);
}

// A state whose next xoshiro128** output is `out`: the output is rotl(s1 * 5, 7) * 9, so invert it.
Random StateGiving(uint32_t out) {
  // 9 * 0x38E38E39 = 2^33 + 1 and 5 * 0xCCCCCCCD = 2^34 + 1, so both products are 1 in 32 bits.
  const uint32_t inv9 = 0x38E38E39u, inv5 = 0xCCCCCCCDu;  // multiplicative inverses mod 2^32
  uint32_t x = out * inv9;
  // Undoes the steps in reverse order: the multiplication by 9, then the rotation (right by 7),
  // then the multiplication by 5.
  uint32_t s1 = ((x >> 7) | (x << 25)) * inv5;
  // The output depends on s1 alone. The 1 keeps the state from being all zero when `out` is 0,
  // since FromState would replace such a state.
  return Random::FromState(1, s1, 0, 0);
}

// Relies on Value and the float Range using the first word drawn, as StateGiving controls only
// that one.
TEST(Random, FloatRangeReachesBothEndsExactly) {
  {
    Random r = StateGiving(0);
    EXPECT_EQ(r.Value(), 0.0f);
  }
  {
    Random r = StateGiving(0xFFFFFFFFu);
    EXPECT_EQ(r.Value(), 1.0f);
  }
  {
    Random r = StateGiving(0);
    EXPECT_EQ(r.Range(-2.0f, 3.0f), -2.0f);
  }
  {
    Random r = StateGiving(0xFFFFFFFFu);
    EXPECT_EQ(r.Range(-2.0f, 3.0f), 3.0f);
  }
  {
    Random r = StateGiving(0xFFFFFFFFu);
    EXPECT_EQ(r.Range(0.1f, 1e7f), 1e7f);  // rounding never lands past the upper bound
  }
}

TEST(Random, InsideUnitCircleIsUniformOverTheDisc) {
  Random r(77);
  const int kDraws = 40000;
  int innerHalf = 0;
  double sx = 0, sy = 0;
  for (int i = 0; i < kDraws; ++i) {
    Vector2 p = r.InsideUnitCircle();
    ASSERT_LE(p.SqrMagnitude(), 1.0f);
    innerHalf += p.SqrMagnitude() <= 0.25f;
    sx += p.x;
    sy += p.y;
  }
  // Area fraction inside radius 0.5 is 1/4 (a uniform radius would give 1/2).
  EXPECT_NEAR(innerHalf / double(kDraws), 0.25, 0.015);
  // The radius check says nothing about direction; a mean away from the origin would reveal
  // samples leaning to one side.
  EXPECT_NEAR(sx / kDraws, 0.0, 0.01);
  EXPECT_NEAR(sy / kDraws, 0.0, 0.01);
}

TEST(Random, SphereSamplers) {
  Random r(78);
  const int kDraws = 40000;
  int innerHalf = 0;
  double sy = 0, sy2 = 0;
  for (int i = 0; i < kDraws; ++i) {
    Vector3 p = r.InsideUnitSphere();
    ASSERT_LE(p.SqrMagnitude(), 1.0f);
    innerHalf += p.SqrMagnitude() <= 0.25f;
    Vector3 s = r.OnUnitSphere();
    ASSERT_NEAR(s.Magnitude(), 1.0f, 1e-5f);
    sy += s.y;
    sy2 += s.y * s.y;
  }
  EXPECT_NEAR(innerHalf / double(kDraws), 0.125, 0.01);  // volume fraction (1/2)^3
  // On the sphere each coordinate is uniform in [-1, 1]: mean 0, mean square 1/3.
  EXPECT_NEAR(sy / kDraws, 0.0, 0.01);
  // The mean alone would miss crowding at the poles: an evenly drawn angle from the y axis also
  // averages 0, but its mean square is 1/2.
  EXPECT_NEAR(sy2 / kDraws, 1.0 / 3.0, 0.01);
}

TEST(Random, RotationUniformIsUnitAndIsotropic) {
  Random r(79);
  const int kDraws = 40000;
  double fy = 0, fy2 = 0;
  for (int i = 0; i < kDraws; ++i) {
    Quaternion q = r.RotationUniform();
    ASSERT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    // A uniform rotation carries a fixed vector to a uniform point on the sphere, so the sphere's
    // moments apply here too.
    Vector3 f = q * Vector3::Forward();
    fy += f.y;
    fy2 += f.y * f.y;
  }
  EXPECT_NEAR(fy / kDraws, 0.0, 0.01);
  EXPECT_NEAR(fy2 / kDraws, 1.0 / 3.0, 0.01);
}

TEST(Random, GlobalIsOneInstanceAndCanBeSeeded) {
  Random& g = Random::Global();
  EXPECT_EQ(&g, &Random::Global());
  g.Seed(42);
  Random expected(42);
  // Fetches the instance anew for each draw, so the seed set through `g` must have reached the
  // shared state.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Random::Global().Range(0, 1 << 30), expected.Range(0, 1 << 30));
  // Two calls in a row may fall within one clock tick and must still differ.
  EXPECT_NE(Random::ClockSeed(), Random::ClockSeed());
}

}  // namespace
}  // namespace vk
