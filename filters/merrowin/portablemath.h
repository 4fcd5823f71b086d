// Exponentials, logarithms and angles computed with plain arithmetic, so that
// every build (glibc, the Windows runtimes, x86 and x64) gets the same bits;
// the C libraries' versions differ in their last bits.
#pragma once

double expOf(double x);
double log2Of(double x);
// x^y for x >= 0 (0 for x = 0 and y > 0); NaN for negative x.
double powOf(double x, double y);
double sinOf(double x);
double cosOf(double x);
double atanOf(double x);
double atan2Of(double y, double x);
