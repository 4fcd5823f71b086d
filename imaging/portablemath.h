// Exponentials, logarithms and angles computed with plain arithmetic, so that
// every build (glibc, the Windows runtimes, x86 and x64) gets the same bits;
// the C libraries' versions differ in their last bits.
#pragma once
#include <cstdint>

double expOf(double x);
// expOf of two values at once (in SSE2 registers where the machine has them): the same bits.
void expOfTwo(const double x[2], double out[2]);
// The natural logarithm: -inf at 0, NaN below 0.
double logOf(double x);
double log2Of(double x);
// x^y for x >= 0 (0 for x = 0 and y > 0, 1 for x = 1 or y = 0); NaN for negative x.
double powOf(double x, double y);
double sinOf(double x);
double cosOf(double x);
double atanOf(double x);
double atan2Of(double y, double x);

// floor() without a library call (SSE2 has no rounding instruction); the same value, the sign
// of zero included, for every input.
inline float floorOf(float x) {
  if (!(x < 8388608.0f && x > -8388608.0f)) return x;  // integral already, or not a number
  float t = static_cast<float>(static_cast<int32_t>(x));
  if (t > x) t -= 1.0f;
  return t == x ? x : t;
}
inline double floorOf(double x) {
  if (!(x < 4503599627370496.0 && x > -4503599627370496.0)) return x;
  double t = static_cast<double>(static_cast<int64_t>(x));
  if (t > x) t -= 1.0;
  return t == x ? x : t;
}
