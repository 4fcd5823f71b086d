// Merrowin's seeded tables and the gradient noise built on them.
#pragma once
#include <cmath>
#include <cstdint>

#include "imaging/portablemath.h"
#include "waterscene.h"

extern const uint16_t kWaveSourceTable[kWaveTableSize];
// The improved-noise reference permutation of 0..255.
extern const uint8_t kNoiseReferencePermutation[256];

// Non-negative remainder, for table indices made from coordinates and seeds.
inline int32_t wrapIndex(int64_t value, int32_t size) {
  int64_t r = value % size;
  return static_cast<int32_t>(r < 0 ? r + size : r);
}

// The lattice cell of an already floored coordinate, modulo 256; a value that
// is not finite counts as cell 0 (its fraction is NaN anyway).
inline int32_t latticeIndex(double floored) {
  if (std::fabs(floored) < 2147483648.0) return static_cast<int32_t>(floored) & 255;
  if (!std::isfinite(floored)) return 0;
  double r = std::fmod(floored, 256.0);
  return static_cast<int32_t>(r < 0 ? r + 256.0 : r) & 255;
}
// int(value) reduced modulo 256 without undefined conversions of huge values.
int32_t truncatedIndex(double value);

void buildWaveNoiseTables(WaveNoiseTables* tables, int32_t seed);
void buildNoiseGradients(WaveNoiseTables* tables, int32_t seed);

// Improved gradient noise in the plane z = 0: quintic fade, floor in double.
double gradientNoise(const WaveNoiseTables& tables, double x, double y);

// The noise of lattice cell (X, Y) at fraction (fx, fy) with faded weights (u, v); inline, as the
// wave bands call it ten times per evaluation of the field.
inline double latticeNoise(const WaveNoiseTables& t, int32_t X, int32_t Y, double fx, double fy,
                           double u, double v) {
  auto corner = [&t](int32_t hash, double dx, double dy) {
    return t.noiseGradX[hash] * dx + t.noiseGradY[hash] * dy;
  };
  auto lerp = [](double w, double a, double b) { return a + w * (b - a); };
  const int32_t* p = t.noisePermutation;
  int32_t A = p[X] + Y, B = p[X + 1] + Y;
  double g00 = corner(p[p[A]] & 15, fx, fy);
  double g01 = corner(p[p[A + 1]] & 15, fx, fy - 1.0);
  double g10 = corner(p[p[B]] & 15, fx - 1.0, fy);
  double g11 = corner(p[p[B + 1]] & 15, fx - 1.0, fy - 1.0);
  return lerp(v, lerp(u, g00, g10), lerp(u, g01, g11));
}

// The same with the floor in single precision and a cubic fade; the wave bands use it.
inline double gradientNoiseCubic(const WaveNoiseTables& tables, double x, double y) {
  float x0 = floorOf(static_cast<float>(x)), y0 = floorOf(static_cast<float>(y));
  double fx = x - x0, fy = y - y0;
  auto fade = [](double t) { return t * t * (3.0 - 2.0 * t); };
  return latticeNoise(tables, latticeIndex(x0), latticeIndex(y0), fx, fy, fade(fx), fade(fy));
}
