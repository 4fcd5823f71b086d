// Angles of vectors, polar conversions and the complex product.
#pragma once

constexpr float kPiFloat = 3.1415927f;
constexpr float kTwoPiFloat = 6.2831855f;

// x = cos(angle) * length, y = sin(angle) * length.
void polarToCartesian(float* x, float* y, float angle, float length);
// The angle of (x, y) in [0, 2 pi), 0 along +x and pi/2 along +y (pi for the zero vector).
void cartesianToPolar(float x, float y, float* angle, float* length);
// The angle measure cartesianToPolar is built on: 3 pi/2 minus the usual angle, modulo 2 pi.
float angleOfVector(float a, float b);
// (a + bi)(c + di) into out[0] (real) and out[1] (imaginary).
void complexMultiply(double out[2], double a, double b, double c, double d);
