// Numeric helpers whose float/double behaviour must be the same on every build.
#pragma once
#include <cmath>

// Computed in double and rounded once to float.
inline float squareRoot(float value) { return float(std::sqrt(double(value))); }

inline bool isNanFloat(float value) { return std::isnan(value); }

// Narrowed to float first: a double too large for float becomes infinity, not NaN.
inline bool isNanDouble(double value) { return isNanFloat(float(value)); }
