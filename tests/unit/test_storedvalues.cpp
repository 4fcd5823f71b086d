// Numbers as settings files store them: floats in hundredths and 1/65536 steps that save again
// unchanged, and the saturating conversions of the upgrades.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "files/storedvalues.h"

namespace {

TEST(StoredValues, HundredthsWords) {
  const struct {
    float value;
    int32_t word;
  } rows[] = {
      {0.83f, 83},  // held as 0.829999983: truncating would store 82
      {-0.41f, -41},
      {0.57f, 57},
      {-0.4082483f, -40},  // between two hundredths: truncated toward zero
      {0.8164966f, 81},
      {0.0f, 0},
      {83886.07f, 8388607},
      {21474836.0f, 2147483600},
      {3e9f, 2147483600},
      {-INFINITY, -2147483600},
      {NAN, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(hundredthsWord(r.value), r.word) << r.value;
}

// Every word up to 2^23 reads back to itself; larger words settle after one save. Checked on
// every 4099th word and the ends of the range.
TEST(StoredValues, WordsSaveAgainUnchanged) {
  auto check = [](int64_t w) {
    const int32_t word = static_cast<int32_t>(w);
    const int32_t hundredths = hundredthsWord(hundredthsValue(word));
    if (word > -8388608 && word < 8388608) EXPECT_EQ(hundredths, word);
    ASSERT_EQ(hundredthsWord(hundredthsValue(hundredths)), hundredths) << word;
    const int32_t fixed = fixed16Word(fixed16Value(word));
    if (word > -16777216 && word < 16777216) EXPECT_EQ(fixed, word);
    ASSERT_EQ(fixed16Word(fixed16Value(fixed)), fixed) << word;
  };
  for (int64_t w = INT32_MIN; w <= INT32_MAX; w += 4099) check(w);
  for (int64_t w : {int64_t(INT32_MIN), int64_t(INT32_MIN) + 1, int64_t(INT32_MAX) - 1, int64_t(INT32_MAX)}) check(w);
}

TEST(StoredValues, ConversionsSaturate) {
  const struct {
    double value;
    int32_t truncated;
  } rows[] = {
      {NAN, 0},           {INFINITY, INT_MAX},      {-INFINITY, INT_MIN},    {1e300, INT_MAX},
      {-1e300, INT_MIN},  {2147483648.0, INT_MAX},  {-2147483649.0, INT_MIN}, {-2.9, -2},
      {6.2e9, INT_MAX},
  };
  for (const auto& r : rows) EXPECT_EQ(truncatedInt32(r.value), r.truncated) << r.value;
  EXPECT_EQ(fixed16Word(NAN), 0);
  EXPECT_EQ(fixed16Word(40000.0f), INT_MAX);
  EXPECT_EQ(fixed16Word(-32768.0f), INT_MIN);
  EXPECT_EQ(saturatedInt32(100 - int64_t(INT_MIN)), INT_MAX);
  EXPECT_EQ(saturatedInt32(int64_t(INT_MIN) - 1), INT_MIN);
}

}  // namespace
