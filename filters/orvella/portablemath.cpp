// Natural logarithm, exponential and power from plain arithmetic only.
#include "portablemath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr double kLn2 = 0.6931471805599453094;
// ln 2 in two parts, the first with trailing zero bits so that k x kLn2High is exact.
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kSqrtHalf = 0.7071067811865475244;

}  // namespace

double portableLog(double x) {
  if (std::isnan(x) || x < 0.0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  // x = m 2^e with m in [sqrt(1/2), sqrt(2)), taken from the bits (subnormals scaled up first).
  int e = 0;
  if (x < 2.2250738585072014e-308) {
    x *= 18014398509481984.0;  // 2^54
    e = -54;
  }
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  e += static_cast<int>((bits >> 52) & 0x7FF) - 1022;
  bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FE0000000000000ull;  // m in [0.5, 1)
  double m;
  std::memcpy(&m, &bits, sizeof m);
  if (m < kSqrtHalf) {
    m *= 2.0;
    --e;
  }
  // ln m = 2 atanh(s) = 2s (1 + z/3 + z^2/5 + ... + z^10/21) with z = s^2 <= 0.0295; the next
  // term is below 1e-18 of the sum. Estrin's grouping keeps the dependency chain short.
  const double s = (m - 1.0) / (m + 1.0);
  const double z = s * s;
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double z8 = z4 * z4;
  const double q0 = 1.0 + z * (1.0 / 3.0);
  const double q1 = 1.0 / 5.0 + z * (1.0 / 7.0);
  const double q2 = 1.0 / 9.0 + z * (1.0 / 11.0);
  const double q3 = 1.0 / 13.0 + z * (1.0 / 15.0);
  const double q4 = 1.0 / 17.0 + z * (1.0 / 19.0);
  const double r0 = q0 + z2 * q1;
  const double r1 = q2 + z2 * q3;
  const double r2 = q4 + z2 * (1.0 / 21.0);
  const double p = (r0 + z4 * r1) + z8 * r2;
  return 2.0 * s * p + e * kLn2;
}

double portableExp(double x) {
  if (std::isnan(x)) return x;
  if (x > 709.0) return std::numeric_limits<double>::infinity();
  if (x < -745.0) return 0.0;
  // x = k ln2 + r with |r| <= ln2 / 2; e^r by its Taylor series, then scaled by 2^k exactly.
  const double k = std::floor(x / kLn2 + 0.5);
  const double r = (x - k * kLn2High) - k * kLn2Low;
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n <= 24; ++n) {
    term *= r / n;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(k));
}

double portablePow(double x, double y) {
  if (y == 0.0) return 1.0;
  if (x == 0.0) return y > 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
  if (x == 1.0) return 1.0;
  return portableExp(y * portableLog(x));
}
