// Portable transcendental functions: range reduction with split constants and
// polynomials evaluated in a fixed order, accurate to a few units in the last place.
#include "portablemath.h"

#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLn2Hi = 6.93147180369123816490e-01;  // trailing zeros: k x kLn2Hi is exact
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kLn2 = 0.6931471805599453094;
constexpr double kSqrtHalf = 0.7071067811865475244;
constexpr double kPiOver2Hi = 1.57079632673412561417e+00;
constexpr double kPiOver2Mid = 6.07710050630396597660e-11;
constexpr double kPiOver2Lo = 2.02226624879595063154e-21;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kPiOver2 = 1.57079632679489655800e+00;
constexpr double kPiOver4 = 7.85398163397448278999e-01;
constexpr double kTanPiOver8 = 4.14213562373095034e-01;

inline bool isNan(double x) { return !(x == x); }

// 2^k as a double for k in -1022..1023.
inline double powerOfTwo(int k) {
  uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// x * 2^k in steps that each stay within the normal exponents.
double scaleByPowerOfTwo(double x, int k) {
  while (k > 1023) {
    x *= powerOfTwo(1023);
    k -= 1023;
  }
  while (k < -1022) {
    x *= powerOfTwo(-1022);
    k += 1022;
  }
  return x * powerOfTwo(k);
}

// sin and cos of |r| <= pi/4 by their Taylor series.
double sinKernel(double r) {
  const double r2 = r * r;
  double t = 1.0 / 355687428096000.0;  // 1/17!
  t = -1.0 / 1307674368000.0 + r2 * t;
  t = 1.0 / 6227020800.0 + r2 * t;
  t = -1.0 / 39916800.0 + r2 * t;
  t = 1.0 / 362880.0 + r2 * t;
  t = -1.0 / 5040.0 + r2 * t;
  t = 1.0 / 120.0 + r2 * t;
  t = -1.0 / 6.0 + r2 * t;
  return r + r * r2 * t;
}

double cosKernel(double r) {
  const double r2 = r * r;
  double t = 1.0 / 6402373705728000.0;  // 1/18!
  t = -1.0 / 20922789888000.0 + r2 * t;
  t = 1.0 / 87178291200.0 + r2 * t;
  t = -1.0 / 479001600.0 + r2 * t;
  t = 1.0 / 3628800.0 + r2 * t;
  t = -1.0 / 40320.0 + r2 * t;
  t = 1.0 / 720.0 + r2 * t;
  t = -1.0 / 24.0 + r2 * t;
  t = 0.5 + r2 * t;
  return 1.0 - r2 * t;
}

// x = r + k pi/2 with |r| <= pi/4 (close enough for the arguments this filter meets).
double reduceQuarterTurns(double x, int64_t* quadrant) {
  const double k = floorOf(x * kTwoOverPi + 0.5);
  *quadrant = static_cast<int64_t>(k);
  return ((x - k * kPiOver2Hi) - k * kPiOver2Mid) - k * kPiOver2Lo;
}

// The series' coefficients from its last, (-1)^((n - 1) / 2) / n for n = 47, 45, ..., 3: worked
// out while compiling, each the correctly rounded quotient a division at run time gives.
struct AtanCoefficients {
  double c[23];
  constexpr AtanCoefficients() : c() {
    for (int i = 0; i < 23; ++i) {
      const int n = 47 - 2 * i;
      c[i] = ((n / 2) % 2 ? -1.0 : 1.0) / n;
    }
  }
};
constexpr AtanCoefficients kAtanCoefficients;

// atan of |t| <= tan(pi/8) by its series.
double atanKernel(double t) {
  const double t2 = t * t;
  double s = 0.0;
  for (double c : kAtanCoefficients.c) s = c + t2 * s;
  return t + t * t2 * s;
}

// The exponential's polynomial after its 1/13!: 1/12!, 1/11!, ..., 1/1!, 1/0!, kept once
// rather than laid out again on every call.
constexpr double kInverseFactorials[] = {1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0,
                                         1.0 / 40320.0,     1.0 / 5040.0,     1.0 / 720.0,     1.0 / 120.0,
                                         1.0 / 24.0,        1.0 / 6.0,        0.5,             1.0,
                                         1.0};

// The base-2 logarithm's series coefficients from its last, 1/n for n = 23, 21, ..., 1: worked out
// while compiling, each the correctly rounded quotient a division at run time gives.
struct LogSeriesCoefficients {
  double c[12];
  constexpr LogSeriesCoefficients() : c() {
    for (int i = 0; i < 12; ++i) c[i] = 1.0 / (23 - 2 * i);
  }
};
constexpr LogSeriesCoefficients kLogSeriesCoefficients;

}  // namespace

double expOf(double x) {
  if (isNan(x)) return x;
  if (x > 709.782712893384) return kInfinity;
  if (x < -745.1332191019412) return 0.0;
  const double k = floorOf(x * kInvLn2 + 0.5);
  const double r = (x - k * kLn2Hi) - k * kLn2Lo;
  double p = 1.0 / 6227020800.0;  // 1/13!
  for (double c : kInverseFactorials) p = c + r * p;
  return scaleByPowerOfTwo(p, static_cast<int>(k));
}

void expOfTwo(const double x[2], double out[2]) {
#if defined(__SSE2__)
  // Where every lane's power of two is normal, expOf's steps lane by lane: its floor (the
  // truncation in int32 range), its reduction, its polynomial and one scaling.
  const __m128d v = _mm_loadu_pd(x);
  const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(v, _mm_set1_pd(-708.0)), _mm_cmple_pd(v, _mm_set1_pd(709.0)));
  if (_mm_movemask_pd(inRange) == 3) {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d y = _mm_add_pd(_mm_mul_pd(v, _mm_set1_pd(kInvLn2)), _mm_set1_pd(0.5));
    const __m128i whole = _mm_cvttpd_epi32(y);
    __m128d k = _mm_cvtepi32_pd(whole);
    const __m128d above = _mm_cmpgt_pd(k, y);
    k = _mm_sub_pd(k, _mm_and_pd(above, one));
    const __m128d same = _mm_cmpeq_pd(k, y);
    k = _mm_or_pd(_mm_and_pd(same, y), _mm_andnot_pd(same, k));
    const __m128d r = _mm_sub_pd(_mm_sub_pd(v, _mm_mul_pd(k, _mm_set1_pd(kLn2Hi))), _mm_mul_pd(k, _mm_set1_pd(kLn2Lo)));
    __m128d p = _mm_set1_pd(1.0 / 6227020800.0);
    for (double c : kInverseFactorials) p = _mm_add_pd(_mm_set1_pd(c), _mm_mul_pd(r, p));
    // 2^k from its exponent bits.
    const __m128i e = _mm_add_epi32(_mm_cvttpd_epi32(k), _mm_set1_epi32(1023));
    const __m128i bits = _mm_slli_epi64(_mm_unpacklo_epi32(e, _mm_setzero_si128()), 52);
    _mm_storeu_pd(out, _mm_mul_pd(p, _mm_castsi128_pd(bits)));
    return;
  }
#endif
  out[0] = expOf(x[0]);
  out[1] = expOf(x[1]);
}

double logOf(double x) {
  if (isNan(x) || x < 0) return kNaN;
  if (x == 0) return -kInfinity;
  if (x == kInfinity) return x;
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

double log2Of(double x) {
  if (isNan(x) || x < 0) return kNaN;
  if (x == 0) return -kInfinity;
  if (x == kInfinity) return kInfinity;
  int exponentAdjust = 0;
  if (x < 2.2250738585072014e-308) {  // subnormal: make it normal first
    x *= powerOfTwo(54);
    exponentAdjust = -54;
  }
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  int e = static_cast<int>((bits >> 52) & 0x7FF) - 1022;
  bits = (bits & 0x000FFFFFFFFFFFFFull) | (static_cast<uint64_t>(1022) << 52);  // m in [0.5, 1)
  double m;
  std::memcpy(&m, &bits, sizeof m);
  if (m < 0.70710678118654752440) {
    m *= 2.0;
    e -= 1;
  }
  const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
  double t = 1.0 / 25.0;
  for (double c : kLogSeriesCoefficients.c) t = c + s2 * t;
  const double ln = 2.0 * s * t;
  return static_cast<double>(e + exponentAdjust) + ln * kInvLn2;
}

double powOf(double x, double y) {
  if (isNan(x) || isNan(y) || x < 0) return kNaN;
  if (y == 0) return 1.0;
  if (x == 0) return y > 0 ? 0.0 : kInfinity;
  if (x == 1) return 1.0;  // for an infinite y too
  return expOf(y * log2Of(x) / kInvLn2);
}

double sinOf(double x) {
  if (isNan(x) || x == kInfinity || x == -kInfinity) return kNaN;
  int64_t k;
  const double r = reduceQuarterTurns(x, &k);
  switch (k & 3) {
    case 0: return sinKernel(r);
    case 1: return cosKernel(r);
    case 2: return -sinKernel(r);
    default: return -cosKernel(r);
  }
}

double cosOf(double x) {
  if (isNan(x) || x == kInfinity || x == -kInfinity) return kNaN;
  int64_t k;
  const double r = reduceQuarterTurns(x, &k);
  switch (k & 3) {
    case 0: return cosKernel(r);
    case 1: return -sinKernel(r);
    case 2: return -cosKernel(r);
    default: return sinKernel(r);
  }
}

double atanOf(double x) {
  if (isNan(x)) return x;
  const bool negative = x < 0;
  double a = negative ? -x : x;
  double base = 0.0, sign = 1.0;
  if (a > 1.0) {
    // atan(a) = pi/2 - atan(1/a)
    a = a == kInfinity ? 0.0 : 1.0 / a;
    base = kPiOver2;
    sign = -1.0;
  }
  double result;
  if (a > kTanPiOver8)
    result = kPiOver4 + atanKernel((a - 1.0) / (a + 1.0));  // atan(a) = pi/4 + atan((a-1)/(a+1))
  else
    result = atanKernel(a);
  result = base + sign * result;
  return negative ? -result : result;
}

double atan2Of(double y, double x) {
  if (isNan(x) || isNan(y)) return kNaN;
  if (x == 0) {
    if (y == 0) return 0.0;
    return y > 0 ? kPiOver2 : -kPiOver2;
  }
  const double a = atanOf(y / x);
  if (x > 0) return a;
  return y >= 0 ? a + kPi : a - kPi;
}
