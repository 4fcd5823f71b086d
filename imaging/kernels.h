// Precomputed windowed-sinc resampling weights carried by every image.
#pragma once
#include <cstdint>

#include "filterconfig.h"

constexpr int kKernelSubPositions = 128;

// What the integer window sums take from one sub-position's five weights, read in window order
// (left to right, top to bottom): the weights as integers and as doubles, the adjacent pairs as
// the 16-bit halves of one word (low half the left weight; the fifth with 0), their sum and what
// they fit.
struct TapWeightPlan {
  uint32_t pairs[3];
  int32_t sum;
  int32_t flags;  // kTapsFitInt16 | kTapsFitInt17 | kTapsFitRowMultiplyAdd
  int32_t weights[5];
  double weightsDouble[5];
};
// Every weight within [-2^15, 2^15).
constexpr int32_t kTapsFitInt16 = 1;
// Every weight within [-2^16, 2^16).
constexpr int32_t kTapsFitInt17 = 2;
// Every weight within int16 and their magnitudes summing to at most 43690.
constexpr int32_t kTapsFitRowMultiplyAdd = 4;

// Tap k of sub-position p weighs the pixel at offset 2 - k from the centre.
struct FiveTapKernels {
  float floatWeights[5][kKernelSubPositions];
  int32_t fixedWeights2048[5][kKernelSubPositions];   // each p sums to 2048
  int32_t fixedWeights32768[5][kKernelSubPositions];  // each p sums to 32768
  float floatWeightsCopy[5][kKernelSubPositions];
  TapWeightPlan plan2048[kKernelSubPositions];   // of fixedWeights2048
  TapWeightPlan plan32768[kKernelSubPositions];  // of fixedWeights32768
};

// The plan of five weights in window order.
TapWeightPlan planTapWeights(const int32_t weights[5]);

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
