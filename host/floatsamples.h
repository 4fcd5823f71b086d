// Float host samples as the engines may use them. A 32-bit document can hold any float: a
// non-finite colour sample counts as 0 and a non-finite transparency as opaque, and magnitudes
// are held to the largest value a float document's output keeps, so that no engine's sum,
// square or conversion to an integer overflows.
#pragma once
#include <cmath>

constexpr float kFloatSampleLimit = 65535.0f;

inline float usableFloatSample(float v, float nonFinite) {
  if (!std::isfinite(v)) return nonFinite;
  return v < -kFloatSampleLimit ? -kFloatSampleLimit : (v > kFloatSampleLimit ? kFloatSampleLimit : v);
}
inline float usableColourSample(float v) { return usableFloatSample(v, 0.0f); }
inline float usableAlphaSample(float v) { return usableFloatSample(v, 1.0f); }
