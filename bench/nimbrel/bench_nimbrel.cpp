// Nimbrel's final render of a 24-megapixel RGB picture through the stand-in host at the default
// settings, beside the nearest common chain in libvips on the same picture and thread count: a
// Gaussian blur at the glow's size composited over the picture in overlay mode. Reports
// megapixels per second; file input and output are outside the timings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/filterbench.h"
#include "qhost/host.h"
#include "qhost/imagefile.h"
#include "qhost/module.h"
#include "qhost/system.h"

#if QM_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;  // the sample picture 10 x 10 times, mirrored
constexpr double kMegapixels = kWidth * double(kHeight) / 1e6;

// The default blur 130 gives radius 130 / 3; the glow is three boxes of 38 pixels along each
// axis, whose variances add up to that of a Gaussian of this sigma.
double glowSigma() {
  const double c = 130.0 / 3.0 * 13.0 / 30.0;
  const int f = static_cast<int>(c), k = static_cast<int>(c + 0.5);
  const int widths[3] = {f + k + 1, k + f + 1, 2 * k};
  double variance = 0;
  for (int n : widths) variance += (n * double(n) - 1.0) / 12.0;
  return std::sqrt(variance);
}

// Arguments: depth, workers. The time is Start's: the whole filter run in memory.
void nimbrelRender(benchmark::State& state) {
  const int32_t depth = static_cast<int32_t>(state.range(0));
  qhost::setProcessorCount(static_cast<int>(state.range(1)));
  const qhost::Document& original = tiledSample(kWidth, kHeight, depth);
  timeFilterRuns(state, "nimbrel", original);
}

#if QM_HAVE_VIPS
// The picture's Gaussian blur composited over the picture in overlay mode, made in memory.
void vipsChain(benchmark::State& state) {
  const int32_t depth = static_cast<int32_t>(state.range(0));
  vips_concurrency_set(static_cast<int>(state.range(1)));
  vips_cache_set_max(0);
  const qhost::Document& original = tiledSample(kWidth, kHeight, depth);
  const VipsBandFormat format = depth == 8 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT;
  const double sigma = glowSigma();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    VipsImage* in = vips_image_new_from_memory(original.pixels.data(), original.pixels.size(), kWidth,
                                               kHeight, 3, format);
    in->Type = depth == 8 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_RGB16;
    VipsImage *glow = nullptr, *mixed = nullptr, *result = nullptr;
    bool ok = vips_gaussblur(in, &glow, sigma, nullptr) == 0 &&
              vips_composite2(in, glow, &mixed, VIPS_BLEND_MODE_OVERLAY, nullptr) == 0 &&
              (result = vips_image_copy_memory(mixed)) != nullptr;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (VipsImage* image : {in, glow, mixed, result})
      if (image) g_object_unref(image);
    if (!ok) state.SkipWithError(vips_error_buffer());
    state.SetIterationTime(seconds);
  }
  state.counters["MP/s"] = benchmark::Counter(kMegapixels * state.iterations(), benchmark::Counter::kIsRate);
}
#endif

BENCHMARK(nimbrelRender)->Apply(depthsAndWorkers);
#if QM_HAVE_VIPS
BENCHMARK(vipsChain)->Apply(depthsAndWorkers);
#endif

}  // namespace
