// Angles of vectors, polar conversions and the complex product.
#include "imaging/mathhelpers.h"

#include <cmath>

void polarToCartesian(float* x, float* y, float angle, float length) {
  *x = static_cast<float>(std::cos(static_cast<double>(angle))) * length;
  *y = static_cast<float>(std::sin(static_cast<double>(angle))) * length;
}

void cartesianToPolar(float x, float y, float* angle, float* length) {
  // Subtracting the angleOfVector measure from 3 pi/2 restores the usual angle. The zero vector
  // measures pi/2 and so comes out as pi.
  float a = 4.712389f - angleOfVector(x, y);
  if (a < 0.0f) a += kTwoPiFloat;
  *angle = a;
  *length = static_cast<float>(std::sqrt(static_cast<double>(x * x + y * y)));
}

float angleOfVector(float a, float b) {
  if (b == 0.0f) return a <= 0.0f ? 1.5707964f : 4.712389f;
  const float q = static_cast<float>(std::atan(static_cast<double>(a / b)));
  // For (x, y) = (0, 1), atan gives 0 and b >= 0 adds pi, which cartesianToPolar turns into pi/2.
  if (b >= 0.0f) return q + kPiFloat;
  if (a >= 0.0f) return q + kPiFloat + kPiFloat;
  return q;
}

void complexMultiply(double out[2], double a, double b, double c, double d) {
  const double bd = d * b;
  const double ac = c * a;
  out[0] = ac - bd;
  // This uses three products instead of four: (c + d)(a + b) - ac - bd leaves ad + bc.
  out[1] = (d + c) * (b + a) - (bd + ac);
}
