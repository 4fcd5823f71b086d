// Precomputed windowed-sinc resampling weights carried by every image.
#pragma once
#include <cstdint>

#include "filterconfig.h"

constexpr int kKernelSubPositions = 128;

// Tap k of sub-position p weighs the pixel at offset 2 - k from the centre.
struct FiveTapKernels {
  float floatWeights[5][kKernelSubPositions];
  int32_t fixedWeights2048[5][kKernelSubPositions];   // each p sums to 2048
  int32_t fixedWeights32768[5][kKernelSubPositions];  // each p sums to 32768
  float floatWeightsCopy[5][kKernelSubPositions];
};

#if QM_SEVEN_TAP_KERNELS
// The wider family follows the five-tap tables in the builds that sample with it.
struct ResamplingKernels : FiveTapKernels {
  int32_t sevenTapWeights2048[7][kKernelSubPositions];
  int32_t sevenTapWeights32768[7][kKernelSubPositions];
  float sevenTapFloatWeights[7][kKernelSubPositions];
};
#else
struct ResamplingKernels : FiveTapKernels {};
#endif

// The reconstruction kernel sinc(x) * sinc(x / 2) on (-2, 2).
double resamplingKernel(double x);
void buildResamplingKernels(ResamplingKernels* kernels);
