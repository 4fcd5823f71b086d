// Conversions between stored words and the values they hold, safe for any word.
#include "files/storedvalues.h"

#include <cmath>

namespace {
// 21474836 x 100: larger hundredths words read back as floats whose word is this one.
constexpr double kLargestHundredths = 2147483600.0;
}  // namespace

int32_t truncatedInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

float hundredthsValue(int32_t word) { return static_cast<float>(word * 0.01); }

int32_t hundredthsWord(float value) {
  const double scaled = static_cast<double>(value) * 100.0;
  if (std::isnan(scaled)) return 0;
  if (scaled >= kLargestHundredths) return static_cast<int32_t>(kLargestHundredths);
  if (scaled <= -kLargestHundredths) return -static_cast<int32_t>(kLargestHundredths);
  // The float may sit just below the hundredths it stands for; truncating would lose a unit.
  const int32_t nearest = static_cast<int32_t>(std::round(scaled));
  if (hundredthsValue(nearest) == value) return nearest;
  return static_cast<int32_t>(scaled);
}

float fixed16Value(int32_t word) { return static_cast<float>(word * (1.0 / 65536.0)); }

int32_t fixed16Word(float value) { return truncatedInt32(static_cast<double>(value) * 65536.0); }
