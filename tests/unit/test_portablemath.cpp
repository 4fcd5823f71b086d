// The portable exponentials, logarithms and angles: close to the C library everywhere the
// filters use them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/portablemath.h"

namespace {

TEST(PortableMath, CloseToTheLibrary) {
  for (double x = -700.0; x <= 700.0; x += 0.7373) EXPECT_NEAR(expOf(x) / std::exp(x), 1.0, 4e-15) << x;
  for (double x : {1e-310, 1e-300, 0.001, 0.5, 0.7071, 1.0, 1.5, 2.0, 3.0, 1e10, 1e300})
    EXPECT_NEAR(log2Of(x), std::log2(x), 4e-15 * std::fabs(std::log2(x)) + 4e-16) << x;
  for (double x = -200.0; x <= 200.0; x += 0.0917) {
    EXPECT_NEAR(sinOf(x), std::sin(x), 2e-15) << x;
    EXPECT_NEAR(cosOf(x), std::cos(x), 2e-15) << x;
  }
  for (double x = -50.0; x <= 50.0; x += 0.0413) EXPECT_NEAR(atanOf(x), std::atan(x), 2e-15) << x;
  for (double y : {-2.0, -0.3, 0.0, 0.3, 2.0})
    for (double x : {-1.5, -0.2, 0.0, 0.2, 1.5}) EXPECT_NEAR(atan2Of(y, x), std::atan2(y, x), 4e-15) << y << "," << x;
  for (double x : {0.01, 0.3, 0.541, 1.0, 7.5})
    for (double y : {0.25, 1.0 / 2.2, 2.0, 5.0}) EXPECT_NEAR(powOf(x, y) / std::pow(x, y), 1.0, 1e-14) << x << "^" << y;
}

// The arctangent's series takes its coefficients from a table: the same bits as the series with
// each coefficient divided out at run time, over both of the kernel's ranges and the reflection.
TEST(PortableMath, ArctangentKeepsTheSeriesWithCoefficientsDividedAtRunTime) {
  auto kernel = [](double t) {
    const double t2 = t * t;
    double s = 0.0;
    for (volatile int n = 47; n >= 3; n -= 2) s = ((n / 2) % 2 ? -1.0 : 1.0) / n + t2 * s;
    return t + t * t2 * s;
  };
  auto reference = [&](double x) {
    const bool negative = x < 0;
    double a = negative ? -x : x, base = 0.0, sign = 1.0;
    if (a > 1.0) {
      a = std::isinf(a) ? 0.0 : 1.0 / a;
      base = 1.57079632679489655800e+00;
      sign = -1.0;
    }
    const double r = a > 4.14213562373095034e-01 ? 7.85398163397448278999e-01 + kernel((a - 1.0) / (a + 1.0)) : kernel(a);
    const double result = base + sign * r;
    return negative ? -result : result;
  };
  for (double x = -40.0; x <= 40.0; x += 0.0173) {
    const double got = atanOf(x), want = reference(x);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x << ": " << got << " against " << want;
  }
}

// The base-2 logarithm's series also takes its coefficients from a table: the same bits as the
// series with each 1/n divided out at run time, over the mantissa's whole range and exponents.
TEST(PortableMath, BaseTwoLogarithmKeepsTheSeriesWithCoefficientsDividedAtRunTime) {
  auto reference = [](double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int e = static_cast<int>((bits >> 52) & 0x7FF) - 1022;
    bits = (bits & 0x000FFFFFFFFFFFFFull) | (static_cast<uint64_t>(1022) << 52);
    double m;
    std::memcpy(&m, &bits, sizeof m);
    if (m < 0.70710678118654752440) {
      m *= 2.0;
      e -= 1;
    }
    const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
    double t = 1.0 / 25.0;
    for (volatile int n = 23; n >= 1; n -= 2) t = 1.0 / n + s2 * t;
    return static_cast<double>(e) + 2.0 * s * t * 1.44269504088896338700e+00;
  };
  for (double x = 0.013; x < 5000.0; x *= 1.0093) {
    const double got = log2Of(x), want = reference(x);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x << ": " << got << " against " << want;
  }
}

// The two-lane exponential gives expOf's bits lane by lane, across the reduction's steps, near
// the ends of its range (where it leaves the lanes to expOf) and for values that are not numbers.
TEST(PortableMath, ExponentialOfTwoMatchesOneByOne) {
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 0.34657359027997264, 1e-300, -1e-300, 708.0, 709.0,
                                709.5, 709.79, -707.9, -708.0, -708.1, -744.0, -746.0, 1e4, -1e4, INFINITY,
                                -INFINITY, NAN};
  for (double x = -720.0; x <= 720.0; x += 0.61803) values.push_back(x);
  for (double x = -3.0; x <= 3.0; x += 0.0173) values.push_back(x);
  for (size_t i = 0; i < values.size(); ++i) {
    const double pair[2] = {values[i], values[(i * 7 + 3) % values.size()]};
    double out[2];
    expOfTwo(pair, out);
    for (int k = 0; k < 2; ++k) {
      const double expected = expOf(pair[k]);
      EXPECT_EQ(std::memcmp(&out[k], &expected, sizeof expected), 0) << pair[k];
    }
  }
}

TEST(PortableMath, EdgesOfTheDomain) {
  EXPECT_EQ(expOf(1000.0), INFINITY);
  EXPECT_EQ(expOf(-1000.0), 0.0);
  EXPECT_EQ(expOf(0.0), 1.0);
  EXPECT_TRUE(std::isnan(expOf(NAN)));
  EXPECT_EQ(log2Of(0.0), -INFINITY);
  EXPECT_EQ(log2Of(1.0), 0.0);
  EXPECT_EQ(log2Of(8.0), 3.0);
  EXPECT_TRUE(std::isnan(log2Of(-1.0)));
  EXPECT_EQ(powOf(0.0, 0.5), 0.0);
  EXPECT_EQ(powOf(3.0, 0.0), 1.0);
  EXPECT_TRUE(std::isnan(sinOf(INFINITY)));
  EXPECT_NEAR(atanOf(INFINITY), M_PI / 2, 1e-16);
  EXPECT_EQ(atan2Of(0.0, 0.0), 0.0);
}

TEST(PortableMath, NaturalLogarithmAndPowerEdges) {
  for (double x : {1e-300, 1e-9, 0.001, 0.1, 0.5, 0.7071, 1.0, 1.5, 2.0, 10.1, 1e6, 1e300}) {
    EXPECT_NEAR(logOf(x), std::log(x), 4e-16 * std::fmax(1.0, std::fabs(std::log(x)))) << x;
  }
  for (double x : {-700.0, -20.0, -1.0, -1e-9, 0.0, 0.3, 1.0, 5.5, 100.0, 700.0}) {
    EXPECT_NEAR(expOf(x) / std::exp(x), 1.0, 4e-15) << x;
  }
  EXPECT_EQ(powOf(0.0, 2.0), 0.0);
  EXPECT_EQ(powOf(0.3, INFINITY), 0.0);
  EXPECT_EQ(powOf(1.0, INFINITY), 1.0);
  EXPECT_NEAR(powOf(0.5, 1.736965594166206), 0.3, 1e-15);
  EXPECT_TRUE(std::isinf(logOf(0.0)));
  EXPECT_TRUE(std::isnan(logOf(-1.0)));
}

}  // namespace
