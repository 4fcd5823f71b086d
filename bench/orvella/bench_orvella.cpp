// Orvella's final render of a 24-megapixel RGB picture through the stand-in host, beside the
// nearest common chain in libvips on the same picture and thread count: local histogram
// equalisation in an 81 x 81 window on the lightness plus a Gaussian blur at the glow's size.
// Reports megapixels per second; file input and output are outside the timings.
#include <benchmark/benchmark.h>

#include <chrono>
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
// The default glow size 35 gives a blur of radius 105, three boxes of about 91 pixels each:
// a Gaussian of sigma 0.433 x 105.
constexpr double kGlowSigma = 105.0 * 13.0 / 30.0;

// Arguments: depth, workers. The time is Start's: the whole filter run in memory.
void orvellaRender(benchmark::State& state) {
  const int32_t depth = static_cast<int32_t>(state.range(0));
  qhost::setProcessorCount(static_cast<int>(state.range(1)));
  const qhost::Document& original = tiledSample(kWidth, kHeight, depth);
  timeFilterRuns(state, "orvella", original);
}

#if QM_HAVE_VIPS
// Lightness, then its local equalisation (81 x 81) and its Gaussian blur, both made in memory.
void vipsChain(benchmark::State& state) {
  const int32_t depth = static_cast<int32_t>(state.range(0));
  vips_concurrency_set(static_cast<int>(state.range(1)));
  vips_cache_set_max(0);
  const qhost::Document& original = tiledSample(kWidth, kHeight, depth);
  const VipsBandFormat format = depth == 8 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    VipsImage* in = vips_image_new_from_memory(original.pixels.data(), original.pixels.size(), kWidth,
                                               kHeight, 3, format);
    in->Type = depth == 8 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_RGB16;
    VipsImage *lightness = nullptr, *grey = nullptr, *grey8 = nullptr, *scaled = nullptr;
    VipsImage *equalized = nullptr, *glow = nullptr, *equalizedMemory = nullptr, *glowMemory = nullptr;
    bool ok = vips_colourspace(in, &lightness, VIPS_INTERPRETATION_B_W, nullptr) == 0 &&
              (grey = vips_image_copy_memory(lightness)) != nullptr;
    // hist_local takes 8-bit input: a 16-bit lightness is brought down first.
    if (ok && depth == 8) {
      grey8 = grey;
      g_object_ref(grey8);
    } else if (ok) {
      ok = vips_linear1(grey, &scaled, 1.0 / 128.0, 0.0, nullptr) == 0 &&
           vips_cast_uchar(scaled, &grey8, nullptr) == 0;
    }
    ok = ok && vips_hist_local(grey8, &equalized, 81, 81, nullptr) == 0 &&
         (equalizedMemory = vips_image_copy_memory(equalized)) != nullptr &&
         vips_gaussblur(grey, &glow, kGlowSigma, nullptr) == 0 &&
         (glowMemory = vips_image_copy_memory(glow)) != nullptr;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (VipsImage* image : {in, lightness, grey, grey8, scaled, equalized, glow, equalizedMemory, glowMemory})
      if (image) g_object_unref(image);
    if (!ok) state.SkipWithError(vips_error_buffer());
    state.SetIterationTime(seconds);
  }
  state.counters["MP/s"] = benchmark::Counter(kMegapixels * state.iterations(), benchmark::Counter::kIsRate);
}
#endif

BENCHMARK(orvellaRender)->Apply(depthsAndWorkers);
#if QM_HAVE_VIPS
BENCHMARK(vipsChain)->Apply(depthsAndWorkers);
#endif

}  // namespace
