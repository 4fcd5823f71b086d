// The random generator, range draws, polar helpers and the complex product.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <vector>

#include "imaging/mathhelpers.h"
#include "imaging/random.h"

namespace {

std::vector<int32_t> drawRange(uint32_t seed, int32_t a, int32_t b, int count) {
  seedRandom(seed);
  std::vector<int32_t> values;
  for (int i = 0; i < count; ++i) values.push_back(randomInRange(a, b));
  return values;
}

// The classic C runtime sequence: the same numbers natively and on Windows.
TEST(RandomNumbers, ClassicSequence) {
  seedRandom(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int value : expected) EXPECT_EQ(nextRandom(), value);
}

TEST(RandomNumbers, RangeDrawsFollowTheSeed) {
  EXPECT_EQ(drawRange(12345, 0, 100, 12),
            (std::vector<int32_t>{90, 45, 76, 54, 53, 82, 25, 54, 38, 29, 78, 83}));
  EXPECT_EQ(drawRange(12345, -7, 7, 8), (std::vector<int32_t>{3, 6, 5, -1, 5, -1, -2, -5}));
  // Mask 15 over 0..10: draws of 11, 14 and 13 (bits 4..7 of the third, fifth and
  // seventh numbers) are rejected and drawn again.
  EXPECT_EQ(drawRange(1, 10, 0, 8), (std::vector<int32_t>{2, 2, 8, 6, 10, 5, 9, 4}));
  EXPECT_EQ(drawRange(1, 0, 10, 8), drawRange(1, 10, 0, 8));
}

TEST(RandomNumbers, RangeEdges) {
  for (int32_t v : drawRange(7, 5, 5, 50)) EXPECT_EQ(v, 5);

  const std::vector<int32_t> bits = drawRange(7, 0, 1, 200);
  EXPECT_EQ(std::set<int32_t>(bits.begin(), bits.end()), (std::set<int32_t>{0, 1}));

  // Only 11 bits of a draw are used, so a wide range yields its lowest 2048 values.
  int32_t largest = 0;
  for (int32_t v : drawRange(99, 0, 5000, 20000)) {
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 2047);
    largest = std::max(largest, v);
  }
  EXPECT_EQ(largest, 2047);

  for (int32_t v : drawRange(3, INT_MIN, INT_MAX, 100)) ASSERT_LE(v, INT_MIN + 2047);
  for (int32_t v : drawRange(3, INT_MAX - 3, INT_MAX, 100)) ASSERT_GE(v, INT_MAX - 3);
}

TEST(RandomAndMaths, CartesianToPolar) {
  struct Row {
    const char* name;
    float x, y, angle, length;
  } rows[] = {
      {"+x", 1, 0, 0.0f, 1},         {"+y", 0, 1, 1.5707964f, 1},
      {"-x", -1, 0, 3.1415927f, 1},  {"-y", 0, -1, 4.712389f, 1},
      {"zero", 0, 0, 3.1415927f, 0}, {"diagonal", 3, 3, 0.7853982f, 4.2426405f},
      {"third quadrant", -2, -2, 3.926991f, 2.828427f},
  };
  for (const Row& row : rows) {
    float angle = -1, length = -1;
    cartesianToPolar(row.x, row.y, &angle, &length);
    EXPECT_NEAR(angle, row.angle, 1e-6f) << row.name;
    EXPECT_NEAR(length, row.length, 1e-6f) << row.name;
    EXPECT_GE(angle, 0.0f) << row.name;
    EXPECT_LT(angle, kTwoPiFloat) << row.name;
  }
}

TEST(RandomAndMaths, PolarRoundTrip) {
  for (float angle = 0.05f; angle < 6.2f; angle += 0.37f) {
    float x, y, back, length;
    polarToCartesian(&x, &y, angle, 0.75f);
    cartesianToPolar(x, y, &back, &length);
    EXPECT_NEAR(back, angle, 2e-6f);
    EXPECT_NEAR(length, 0.75f, 1e-6f);
  }
}

TEST(RandomAndMaths, ComplexMultiply) {
  double out[2];
  complexMultiply(out, 1, 2, 3, 4);
  EXPECT_EQ(out[0], -5.0);
  EXPECT_EQ(out[1], 10.0);
  complexMultiply(out, 0, 1, 0, 1);  // i * i
  EXPECT_EQ(out[0], -1.0);
  EXPECT_EQ(out[1], 0.0);
}

}  // namespace
