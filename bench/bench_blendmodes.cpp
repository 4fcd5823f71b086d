// blendColors per mode over a million pixels of mixed colours.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "imaging/blendmodes.h"

namespace {

// 1 << 20 is 1,048,576 pixel pairs per timed pass.
constexpr int kPixels = 1 << 20;

struct Pixels {
  std::vector<ColorRGBA> top, base;
  Pixels() : top(kPixels), base(kPixels) {
    // A fixed seed gives every run and every mode the same colours.
    uint32_t state = 12345;
    auto next = [&state] {
      state = state * 1664525u + 1013904223u;
      // The top 24 bits of the state, scaled by 1 / 2^24, give a value in [0, 1) that never
      // reaches 1.
      return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
    };
    for (int i = 0; i < kPixels; ++i) {
      top[i] = ColorRGBA{next(), next(), next(), 1.0f};
      base[i] = ColorRGBA{next(), next(), next(), 1.0f};
    }
  }
};

const Pixels& pixels() {
  // Built once on first call and shared by every mode's run, so generating the colours stays out
  // of the timings.
  static const Pixels shared;
  return shared;
}

void BM_BlendColors(benchmark::State& state) {
  const Pixels& p = pixels();
  // The benchmark argument, 1 to kBlendModeCount, is the mode.
  const BlendMode mode = static_cast<BlendMode>(state.range(0));
  std::vector<ColorRGBA> out(kPixels);
  for (auto _ : state) {
    for (int i = 0; i < kPixels; ++i) blendColors(p.top[i], p.base[i], &out[i], mode);
    // These two calls keep the writes into out from being optimised away.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
  state.SetLabel(blendModeName(mode));
}

// DenseRange is inclusive, so there is one run per mode from 1 to kBlendModeCount.
BENCHMARK(BM_BlendColors)->DenseRange(1, kBlendModeCount)->Unit(benchmark::kMillisecond);

}  // namespace
