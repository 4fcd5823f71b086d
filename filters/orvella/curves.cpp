// Orvella's tone curves and pass radii.
#include "curves.h"

#include "imaging/portablemath.h"

namespace {

// Multiplying a natural log by -1/ln 2 gives minus its base-2 log.
constexpr double kMinusInvLn2 = -1.442695040888963;
// The same constant rounded through single precision, as the glow and gamma curves use it.
constexpr double kMinusInvLn2Single = -1.4426950216293335;

// The power is taken in double precision and then rounded back to float.
float powerCurve(float x, float exponent) {
  return static_cast<float>(powOf(static_cast<double>(x), static_cast<double>(exponent)));
}

}  // namespace

// Example: contrast 0 gives pc 0.5 and an exponent of -log2 0.5 = 1, a straight contrast curve. A
// harshGlow of 100 gives -log2 0.9, about 0.152.
CurveExponents curveExponents(int32_t contrast, int32_t harshGlow, int32_t gamma) {
  const float pc = static_cast<float>(contrast * 0.005 + 0.5);
  CurveExponents e;
  e.contrast = static_cast<float>(kMinusInvLn2 * logOf(1.0f - pc));
  e.harshGlow = static_cast<float>(kMinusInvLn2Single * logOf(harshGlow * 0.008 + 0.1));
  e.gamma = static_cast<float>(kMinusInvLn2Single * logOf(gamma * 0.008 + 0.1));
  return e;
}

void buildCurves(const OrvellaParameters& p, FilterWorkTables* tables) {
  const CurveExponents e = curveExponents(p.contrast, p.harshGlow, p.gamma);
  // curveAt reads entries up to 1501 when v is 1, so kCurveEntries must be at least 1502.
  for (int32_t i = 0; i < kCurveEntries; ++i) {
    const float x = static_cast<float>(i) / 1500.0f;
    tables->harshGlowCurve[i] = powerCurve(x, e.harshGlow);
    tables->gammaCurve[i] = powerCurve(x, e.gamma);
    float c;
    // The contrast curve is symmetric about 0.5: each half is a power of the distance from its
    // end, scaled into 0..0.5. Inputs within 0.001 of either end are pinned to 0 or 1.
    if (x < 0.001f) c = 0.0f;
    else if (x > 0.999f) c = 1.0f;
    else if (x < 0.5f) c = 0.5f * powerCurve(2.0f * x, e.contrast);
    else c = 1.0f - 0.5f * powerCurve(2.0f * (1.0f - x), e.contrast);
    tables->contrastCurve[i] = c;
  }
}

float curveAt(const float* curve, float v) {
  if (!(v > 0.0f)) v = 0.0f;  // NaN too
  if (v > 1.0f) v = 1.0f;
  // Example: v 0.5 gives position 750.0, so i is 750, f is 0 and the result is entry 750.
  const float position = 1500.0f * v;
  const int32_t i = static_cast<int32_t>(position);
  const float f = position - static_cast<float>(i);
  return curve[i] + (curve[i + 1] - curve[i]) * f;
}

int32_t equalizationRadius(int32_t detailSize, int32_t level) {
  // level must be below 63 for the shift.
  const double scale = static_cast<double>(int64_t{1} << level);
  // Example: detail size 50 at level 1 gives 50 x 200 x 0.01 / 2 = 50.
  int32_t r = static_cast<int32_t>(detailSize * 200 * 0.01 / scale);
  if (r < 1) r = 1;
  if (r > 200) r = 200;
  return r;
}

int32_t glowRadius(int32_t glowSize, int32_t level) {
  const double scale = static_cast<double>(int64_t{1} << level);
  // Example: glow size 50 at level 2 gives 150 / 4 = 37.5, which truncates to 37.
  int32_t r = static_cast<int32_t>(glowSize * 0.01 * 300 / scale);
  if (r < 2) r = 2;
  if (r > 300) r = 300;
  return r;
}
