// Merrowin's seeded tables and the gradient noise built on them.
#pragma once
#include <cstdint>

#include "waterscene.h"

extern const uint16_t kWaveSourceTable[kWaveTableSize];
// The improved-noise reference permutation of 0..255.
extern const uint8_t kNoiseReferencePermutation[256];

// Non-negative remainder, for table indices made from coordinates and seeds.
inline int32_t wrapIndex(int64_t value, int32_t size) {
  int64_t r = value % size;
  return static_cast<int32_t>(r < 0 ? r + size : r);
}

// floor() without a library call (SSE2 has no rounding instruction); the same value, the sign
// of zero included, for every input.
inline float floorOf(float x) {
  if (!(x < 8388608.0f && x > -8388608.0f)) return x;  // integral already, or not a number
  float t = static_cast<float>(static_cast<int32_t>(x));
  if (t > x) t -= 1.0f;
  return t == x ? x : t;
}
inline double floorOf(double x) {
  if (!(x < 4503599627370496.0 && x > -4503599627370496.0)) return x;
  double t = static_cast<double>(static_cast<int64_t>(x));
  if (t > x) t -= 1.0;
  return t == x ? x : t;
}

// The lattice cell of an already floored coordinate, modulo 256; a value that
// is not finite counts as cell 0 (its fraction is NaN anyway).
int32_t latticeIndex(double floored);
// int(value) reduced modulo 256 without undefined conversions of huge values.
int32_t truncatedIndex(double value);

void buildWaveNoiseTables(WaveNoiseTables* tables, int32_t seed);
void buildNoiseGradients(WaveNoiseTables* tables, int32_t seed);

// Improved gradient noise in the plane z = 0: quintic fade, floor in double.
double gradientNoise(const WaveNoiseTables& tables, double x, double y);
// The same with the floor in single precision and a cubic fade; the wave bands use it.
double gradientNoiseCubic(const WaveNoiseTables& tables, double x, double y);
