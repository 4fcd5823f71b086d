// Small conversions shared by the imaging code.
#pragma once
#include <cstdint>

// Truncation toward zero that saturates instead of overflowing; NaN gives 0.
inline int32_t truncateToInt(float v) {
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  if (!(v == v)) return 0;
  return static_cast<int32_t>(v);
}

inline float clampFloat(float v, float low, float high) {
  return v < low ? low : v > high ? high : v;
}
