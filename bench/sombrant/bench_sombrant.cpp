// Sombrant's final render of a 24-megapixel RGB picture through the stand-in host, in normal and
// high quality, beside two vignettes of other libraries on the same picture and thread count:
// ImageMagick's vignette (a Gaussian-blurred ellipse mask) and a libvips radial mask multiplied
// in. Reports megapixels per second; no file input or output is timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/filterbench.h"
#include "qhost/host.h"
#include "qhost/imagefile.h"
#include "qhost/module.h"
#include "qhost/system.h"

#if QM_HAVE_MAGICK
#include <wand/MagickWand.h>
#endif
#if QM_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;  // the sample picture tiled and mirrored
constexpr double kMegapixels = kWidth * double(kHeight) / 1e6;

// Arguments: depth, quality (1 high), workers. The time is Start's: the whole run in memory.
void sombrantRender(benchmark::State& state) {
  const int32_t depth = static_cast<int32_t>(state.range(0));
  const bool high = state.range(1) != 0;
  qhost::setProcessorCount(static_cast<int>(state.range(2)));
  const qhost::Document& original = tiledSample(kWidth, kHeight, depth);
  timeFilterRuns(state, "sombrant", original, {booleanValue("0021", high)});
}

#if QM_HAVE_MAGICK
// ImageMagick's -vignette 0x10+600+400 on the picture held in memory.
void magickVignette(benchmark::State& state) {
  const int32_t depth = static_cast<int32_t>(state.range(0));
  SetMagickResourceLimit(ThreadResource, static_cast<MagickSizeType>(state.range(2)));
  const qhost::Document& original = tiledSample(kWidth, kHeight, depth);
  const StorageType storage = depth == 8 ? CharPixel : depth == 16 ? ShortPixel : FloatPixel;
  for (auto _ : state) {
    MagickWand* wand = NewMagickWand();
    const bool loaded =
        MagickConstituteImage(wand, kWidth, kHeight, "RGB", storage, original.pixels.data()) == MagickTrue;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = loaded && MagickVignetteImage(wand, 0.0, 10.0, 600, 400) == MagickTrue;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    DestroyMagickWand(wand);
    if (!ok) state.SkipWithError("MagickVignetteImage failed");
    state.SetIterationTime(seconds);
  }
  state.counters["MP/s"] = benchmark::Counter(kMegapixels * state.iterations(), benchmark::Counter::kIsRate);
}
#endif

#if QM_HAVE_VIPS
// A radial mask like Sombrant's default vignette (clear radius 0.297, strength 2.28 towards
// black), multiplied into the picture and cast back to its format, made in memory.
void vipsVignette(benchmark::State& state) {
  const int32_t depth = static_cast<int32_t>(state.range(0));
  vips_concurrency_set(static_cast<int>(state.range(2)));
  vips_cache_set_max(0);
  const qhost::Document& original = tiledSample(kWidth, kHeight, depth);
  const VipsBandFormat format =
      depth == 8 ? VIPS_FORMAT_UCHAR : depth == 16 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_FLOAT;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    VipsImage* in = vips_image_new_from_memory(original.pixels.data(), original.pixels.size(), kWidth,
                                               kHeight, 3, format);
    VipsImage *xy = nullptr, *centred = nullptr, *squared = nullptr, *sum = nullptr, *radius = nullptr;
    VipsImage *weight = nullptr, *clipped = nullptr, *clamped = nullptr, *product = nullptr;
    VipsImage *cast = nullptr, *result = nullptr;
    const double a[2] = {1.0 / kWidth, 1.0 / kHeight}, b[2] = {-0.5, -0.5};
    bool ok = vips_xyz(&xy, kWidth, kHeight, nullptr) == 0 &&
              vips_linear(xy, &centred, a, b, 2, nullptr) == 0 &&
              vips_multiply(centred, centred, &squared, nullptr) == 0 &&
              vips_bandmean(squared, &sum, nullptr) == 0 &&
              vips_math2_const1(sum, &radius, VIPS_OPERATION_MATH2_POW, 0.5, nullptr) == 0 &&
              // bandmean halves the sum of the two squares: sqrt(2) restores the distance.
              // The weight in 255ths: the cast to bytes clips it to 0..1.
              vips_linear1(radius, &weight, -255 * 2.28 * 1.414213562, 255 * (1.0 + 2.28 * 0.297), nullptr) == 0 &&
              vips_cast_uchar(weight, &clipped, nullptr) == 0 &&
              vips_linear1(clipped, &clamped, 1.0 / 255, 0.0, nullptr) == 0 &&
              vips_multiply(in, clamped, &product, nullptr) == 0 &&
              vips_cast(product, &cast, format, nullptr) == 0 &&
              (result = vips_image_copy_memory(cast)) != nullptr;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (VipsImage* image : {in, xy, centred, squared, sum, radius, weight, clipped, clamped, product, cast, result})
      if (image) g_object_unref(image);
    if (!ok) state.SkipWithError(vips_error_buffer());
    state.SetIterationTime(seconds);
  }
  state.counters["MP/s"] = benchmark::Counter(kMegapixels * state.iterations(), benchmark::Counter::kIsRate);
}
#endif

void depthsQualitiesAndWorkers(benchmark::internal::Benchmark* b) {
  b->ArgNames({"depth", "high", "workers"});
  for (int depth : {8, 16, 32})
    for (int high : {0, 1})
      for (int workers : {1, 8}) b->Args({depth, high, workers});
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void normalQualityDepthsAndWorkers(benchmark::internal::Benchmark* b) {
  b->ArgNames({"depth", "high", "workers"});
  for (int depth : {8, 16, 32})
    for (int workers : {1, 8}) b->Args({depth, 0, workers});
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(sombrantRender)->Apply(depthsQualitiesAndWorkers);
#if QM_HAVE_MAGICK
BENCHMARK(magickVignette)->Apply(normalQualityDepthsAndWorkers);
#endif
#if QM_HAVE_VIPS
BENCHMARK(vipsVignette)->Apply(normalQualityDepthsAndWorkers);
#endif

}  // namespace
