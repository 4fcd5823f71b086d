// Building the five-tap resampling weight tables.
#include "imaging/kernels.h"

#include <cmath>

namespace {
// The kernel's own value of pi; the tables are defined with it, not with the full constant.
constexpr double kKernelPi = 3.141592653;
}  // namespace

double resamplingKernel(double x) {
  if (x <= -2.0 || x >= 2.0) return 0.0;
  if (x == 0.0) return 1.0;
  double a = kKernelPi * x;
  double b = kKernelPi * x / 2.0;
  return (std::sin(a) / a) * (std::sin(b) / b);
}

TapWeightPlan planTapWeights(const int32_t weights[5]) {
  TapWeightPlan plan{};
  auto half = [](int32_t w) { return static_cast<uint32_t>(w) & 0xFFFFu; };
  plan.pairs[0] = half(weights[0]) | half(weights[1]) << 16;
  plan.pairs[1] = half(weights[2]) | half(weights[3]) << 16;
  plan.pairs[2] = half(weights[4]);
  bool int16 = true, int17 = true;
  int64_t magnitude = 0;
  for (int i = 0; i < 5; ++i) {
    const int32_t w = weights[i];
    plan.weights[i] = w;
    plan.weightsDouble[i] = static_cast<double>(w);
    plan.sum += w;
    int16 = int16 && w >= -32768 && w < 32768;
    int17 = int17 && w >= -65536 && w < 65536;
    magnitude += w < 0 ? -int64_t{w} : int64_t{w};
  }
  plan.flags = (int16 ? kTapsFitInt16 : 0) | (int17 ? kTapsFitInt17 : 0) |
               (int16 && magnitude <= 43690 ? kTapsFitRowMultiplyAdd : 0);
  return plan;
}

namespace {

void computeFiveTapKernels(FiveTapKernels* kernels) {
  for (int p = 0; p < kKernelSubPositions; ++p) {
    const float x0 = static_cast<float>(p / 128.0 - 2.0);
    float acc[5] = {0, 0, 0, 0, 0};
    // Twenty points spaced 1/21 apart average the kernel over the sub-position.
    for (int j = 0; j < 20; ++j) {
      const float x = static_cast<float>(x0 - j / 21.0);
      for (int k = 0; k < 5; ++k)
        acc[k] = static_cast<float>(acc[k] + resamplingKernel(static_cast<double>(x) + k));
    }
    const float sum = acc[1] + acc[0] + acc[2] + acc[3] + acc[4];
    const float scale = static_cast<float>(1.0 / sum);
    float w[5];
    for (int k = 0; k < 4; ++k) w[k] = scale * acc[k];
    w[4] = 1.0f - (w[1] + w[0] + w[2] + w[3]);

    int32_t sum2048 = 0, sum32768 = 0;
    for (int k = 0; k < 4; ++k) {
      kernels->fixedWeights2048[k][p] = static_cast<int32_t>(w[k] * 2048.0f);
      kernels->fixedWeights32768[k][p] = static_cast<int32_t>(w[k] * 32768.0f);
      sum2048 += kernels->fixedWeights2048[k][p];
      sum32768 += kernels->fixedWeights32768[k][p];
    }
    // The last tap takes the remainder, so every integer row sums exactly.
    kernels->fixedWeights2048[4][p] = 2048 - sum2048;
    kernels->fixedWeights32768[4][p] = 32768 - sum32768;
    for (int k = 0; k < 5; ++k) {
      kernels->floatWeights[k][p] = w[k];
      kernels->floatWeightsCopy[k][p] = w[k];
    }
    int32_t inOrder2048[5], inOrder32768[5];
    for (int i = 0; i < 5; ++i) {
      inOrder2048[i] = kernels->fixedWeights2048[4 - i][p];
      inOrder32768[i] = kernels->fixedWeights32768[4 - i][p];
    }
    kernels->plan2048[p] = planTapWeights(inOrder2048);
    kernels->plan32768[p] = planTapWeights(inOrder32768);
  }
}

}  // namespace

void buildResamplingKernels(ResamplingKernels* kernels) {
  // The tables are the same for every image: worked out once (some 25,000 sines),
  // copied for each image after that.
  static const FiveTapKernels tables = [] {
    FiveTapKernels built;
    computeFiveTapKernels(&built);
    return built;
  }();
  static_cast<FiveTapKernels&>(*kernels) = tables;
}
