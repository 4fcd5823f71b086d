// The 5 x 5 sampler on its one-tile fast path and on the per-tap slow path, in million
// samples per second.
#include <benchmark/benchmark.h>

#include "bench_imaging_host.h"
#include "imaging/samplers.h"

namespace {

// A 2048 x 2048 image, big enough for both position patterns.
constexpr int32_t kSide = 2048;

// Takes 256 x 1024 samples per iteration, summing them so that every call's result is used.
template <typename Sample>
void runSamples(benchmark::State& state, const PyramidImage* image, bool seams, Sample sample) {
  // Fast path: positions well inside the tiles. Slow path: every window straddles a tile seam.
  float total = 0.0f;
  int64_t count = 0;
  for (auto _ : state) {
    for (int32_t j = 0; j < 256; ++j) {
      // Fast path: y runs from 20.3 to 20.3 + 1.9 * 255 = 504.8, and x from 20.7 to 1964.4. Slow
      // path: j & 3 cycles y through 510.3, 1022.3, 1534.3 and 2046.3.
      const float y = seams ? 510.3f + 512.0f * (j & 3) : 20.3f + 1.9f * j;
      for (int32_t i = 0; i < 1024; ++i) {
        const float x = seams ? 511.6f + 512.0f * (i & 3) : 20.7f + 1.9f * i;
        total += sample(image, x, y);
      }
    }
    // 256 * 1024 = 262,144 samples per iteration.
    count += 256 * 1024;
  }
  // Keeps the accumulated sum, and so every sampler call, from being optimised away.
  benchmark::DoNotOptimize(total);
  // Million samples per second: the count in millions divided by the elapsed time.
  state.counters["MS/s"] =
      benchmark::Counter(static_cast<double>(count) / 1e6, benchmark::Counter::kIsRate);
}

void sampler(benchmark::State& state) {
  const int32_t format = static_cast<int32_t>(state.range(0));
  const bool seams = state.range(1) != 0;
  BenchImage image(kSide, kSide, format);
  fillNoise(image.get());
  // Picks the sampler by format; the default case takes every other format through the float
  // sampler.
  switch (format) {
    case kFormatGrey8:
      runSamples(state, image.get(), seams, [](const PyramidImage* im, float x, float y) {
        return sampleLevel5TapGrey8(im, 0, x, y);
      });
      break;
    case kFormatRgba8:
      runSamples(state, image.get(), seams, [](const PyramidImage* im, float x, float y) {
        float out[4];
        sampleLevel5TapRgba8(im, 0, x, y, out);
        // Returning two channels keeps the result tied to the call's output.
        return out[0] + out[3];
      });
      break;
    case kFormatRgba16:
      runSamples(state, image.get(), seams, [](const PyramidImage* im, float x, float y) {
        float out[4];
        sampleLevel5TapRgba16(im, 0, x, y, out);
        return out[0] + out[3];
      });
      break;
    default:
      runSamples(state, image.get(), seams, [](const PyramidImage* im, float x, float y) {
        float out[4];
        sampleLevel5TapRgbaFloat(im, 0, x, y, out);
        return out[0] + out[3];
      });
      break;
  }
}

}  // namespace

// Four formats on both paths make eight runs.
BENCHMARK(sampler)
    ->ArgNames({"format", "slowPath"})
    ->ArgsProduct({{0, 3, 4, 9}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
