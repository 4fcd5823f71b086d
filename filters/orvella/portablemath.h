// Natural logarithm, exponential and power in double precision from plain arithmetic only, so
// that every build (Linux, x86 and x64 Windows) computes the same bits whatever its C library.
#pragma once

double portableLog(double x);  // -inf at 0, NaN below 0
double portableExp(double x);
// x^y for x >= 0 (0^y is 0 for y > 0, 1 for y == 0).
double portablePow(double x, double y);
