// Merrowin's seeded tables and the gradient noise built on them.
#pragma once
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
int32_t latticeIndex(double floored);
// int(value) reduced modulo 256 without undefined conversions of huge values.
int32_t truncatedIndex(double value);

void buildWaveNoiseTables(WaveNoiseTables* tables, int32_t seed);
void buildNoiseGradients(WaveNoiseTables* tables, int32_t seed);

// Improved gradient noise in the plane z = 0: quintic fade, floor in double.
double gradientNoise(const WaveNoiseTables& tables, double x, double y);
// The same with the floor in single precision and a cubic fade; the wave bands use it.
double gradientNoiseCubic(const WaveNoiseTables& tables, double x, double y);
