// The seeded noise tables and the gradient noise built on them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "noisetables.h"

namespace {

// Both builders take the same seed and write into a struct that is zeroed first. The whole-struct
// memcmp in the later tests relies on that zeroing, because padding and any field a builder leaves
// alone must also match.
WaveNoiseTables tablesFor(int32_t seed) {
  WaveNoiseTables t;
  std::memset(&t, 0, sizeof t);
  buildWaveNoiseTables(&t, seed);
  buildNoiseGradients(&t, seed);
  return t;
}

TEST(NoiseTables, FixedSourceTableStaysInRangeAndRepeatsValues) {
  std::set<int> distinct;
  // Every entry must be below 2048, and the set collects the distinct values. Fewer than 2048
  // distinct values means some repeat, so tables drawn from this source cannot be assumed to hold
  // each value once.
  for (int j = 0; j < kWaveTableSize; ++j) {
    ASSERT_LT(kWaveSourceTable[j], 2048);
    distinct.insert(kWaveSourceTable[j]);
  }
  EXPECT_LT(distinct.size(), 2048u) << "values repeat: it is no permutation";
}

TEST(NoiseTables, ReferencePermutationIsAPermutation) {
  // The set has 256 members only if no entry repeats. Together with the first and last entries
  // being pinned, this shows the reference table is a true permutation of 256 values.
  std::set<int> values(kNoiseReferencePermutation, kNoiseReferencePermutation + 256);
  EXPECT_EQ(values.size(), 256u);
  EXPECT_EQ(kNoiseReferencePermutation[0], 151);
  EXPECT_EQ(kNoiseReferencePermutation[255], 180);
}

TEST(NoiseTables, SameSeedGivesIdenticalTables) {
  WaveNoiseTables a = tablesFor(1841), b = tablesFor(1841);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  WaveNoiseTables c = tablesFor(7);
  // Only the wave values are compared for the second seed. A different seed must change them,
  // while the same seed must reproduce the whole struct byte for byte.
  EXPECT_NE(std::memcmp(a.waveValues, c.waveValues, sizeof a.waveValues), 0);
}

TEST(NoiseTables, SeedsRepeatAfterTheirTableSizes) {
  struct Row {
    const char* name;
    int32_t a, b;
  } rows[] = {{"plus 2048", 5, 5 + 2048}, {"minus 2048", 5, 5 - 2048}, {"negative", -1, 2047}};
  for (const Row& r : rows) {
    WaveNoiseTables a = tablesFor(r.a), b = tablesFor(r.b);
    EXPECT_EQ(std::memcmp(a.waveValues, b.waveValues, sizeof a.waveValues), 0) << r.name;
    EXPECT_EQ(std::memcmp(a.noisePermutation, b.noisePermutation, sizeof a.noisePermutation), 0) << r.name;
  }
  // The permutation alone repeats after 256.
  WaveNoiseTables a = tablesFor(3), b = tablesFor(3 + 256);
  EXPECT_EQ(std::memcmp(a.noisePermutation, b.noisePermutation, sizeof a.noisePermutation), 0);
}

TEST(NoiseTables, SeedZeroStartsWithTheReferencePermutation) {
  WaveNoiseTables t = tablesFor(0);
  // Seed 0 leaves the reference order unrotated. The second half repeats the first, so entry 256
  // equals entry 0 and entry 257 equals entry 1.
  EXPECT_EQ(t.noisePermutation[0], 151);
  EXPECT_EQ(t.noisePermutation[1], 160);
  EXPECT_EQ(t.noisePermutation[256], 151);
  EXPECT_EQ(t.noisePermutation[257], 160);
  WaveNoiseTables s = tablesFor(2);  // rotated by the seed
  EXPECT_EQ(s.noisePermutation[0], 137);
  // A rotation by 2 moves the reference's second entry, 160, to the last place: 255 + 2 wraps to
  // index 1.
  EXPECT_EQ(s.noisePermutation[255], 160);
}

TEST(NoiseTables, WaveValuesAreTheShuffledBytesOverTwoFiftyFive) {
  WaveNoiseTables t = tablesFor(1841);
  for (int j = 0; j < kWaveTableSize; ++j) {
    ASSERT_GE(t.waveBytes[j], 0);
    ASSERT_LE(t.waveBytes[j], 255);
    // ASSERT_EQ is exact here. The byte times the reciprocal of 255 must be formed in double and
    // then narrowed to float, exactly as the builder does, or single-bit differences fail the
    // test.
    ASSERT_EQ(t.waveValues[j], static_cast<float>(t.waveBytes[j] * 0.003921568627451));
  }
}

TEST(GradientNoise, ZeroOnTheLatticeAndContinuousBetween) {
  WaveNoiseTables t = tablesFor(1841);
  // The lattice points include negative coordinates and coordinates beyond 255, so wrapping the
  // cell index must not disturb the zero at integer points.
  for (double x : {0.0, 3.0, -7.0, 255.0, 1000.0})
    for (double y : {0.0, 2.0, -300.0}) {
      EXPECT_EQ(gradientNoise(t, x, y), 0.0);
      EXPECT_EQ(gradientNoiseCubic(t, x, y), 0.0);
    }
  // Across a cell border the value moves only a little.
  EXPECT_NEAR(gradientNoise(t, 0.999999, 0.5), gradientNoise(t, 1.000001, 0.5), 1e-5);
  EXPECT_NEAR(gradientNoiseCubic(t, 2.5, -0.999999), gradientNoiseCubic(t, 2.5, -1.000001), 1e-5);
}

TEST(GradientNoise, RepeatsEvery256AndSurvivesHugeOrBrokenInput) {
  WaveNoiseTables t = tablesFor(99);
  EXPECT_NEAR(gradientNoise(t, 0.3, 0.7), gradientNoise(t, 256.3, 0.7), 1e-12);
  // -255.75 floors to -256 with fraction 0.25, and -256 wraps to cell 0. The result must therefore
  // be exactly the value at 0.25, not merely close to it.
  EXPECT_EQ(gradientNoise(t, -255.75, 0.25), gradientNoise(t, 0.25, 0.25));
  // Huge, infinite and NaN inputs must still return without reading outside the tables. The result
  // may be NaN or, if finite, at most 2 in size.
  for (double bad : {1e300, -1e300, double(INFINITY), double(NAN)}) {
    double n = gradientNoise(t, bad, 0.5);
    EXPECT_TRUE(std::isnan(n) || std::fabs(n) <= 2.0) << bad;
    n = gradientNoiseCubic(t, 0.5, bad);
    EXPECT_TRUE(std::isnan(n) || std::fabs(n) <= 2.0) << bad;
  }
}

TEST(FloorOf, SameAsTheLibraryFloor) {
  // Values just below and at 2^23 for float, and near 2^52 for double, sit where the spacing
  // between representable values reaches a half or one. The subnormals ±1e-40 and -1e-310 must
  // floor to 0 and -1 respectively.
  const float floats[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.9999998f, -2.9999998f, 8388607.5f,
                          -8388607.5f, 8388608.0f, 1e20f, -1e20f, INFINITY, -INFINITY, 1e-40f, -1e-40f};
  for (float x : floats) {
    const float a = floorOf(x), b = std::floor(x);
    // The bits are compared, not the values, so that floorOf(-0.0) has to keep its negative sign,
    // as std::floor does.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << x;
  }
  const double doubles[] = {0.0, -0.0, 0.25, -0.25, -7.0, 4503599627370495.5, -4503599627370495.5, 1e300, -1e300, -1e-310};
  for (double x : doubles) {
    const double a = floorOf(x), b = std::floor(x);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << x;
  }
  // NaN compares unequal to itself, so only the NaN result is checked, once for the float overload
  // and once for the double one.
  EXPECT_TRUE(std::isnan(floorOf(NAN)));
  EXPECT_TRUE(std::isnan(floorOf(double(NAN))));
}

}  // namespace
