// The local equalisation alone on one thread: the 24-megapixel grey image of the sample picture
// at the default radius (40) and the largest (200), 8-bit and 16-bit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "equalize.h"
#include "host/scheduler.h"
#include "imaging/pixelaccess.h"
#include "qhost/imagefile.h"

namespace {

struct GreyImage {
  PyramidImage record;
  explicit GreyImage(int32_t format) {
    std::memset(&record, 0, sizeof record);
    initPyramidImage(&record, nullptr);
    createPyramidImage(&record, 6000, 4000, format, kEdgeClamp, false);
  }
  ~GreyImage() { freePyramidImage(&record); }
};

// The sample's green channel, mirrored 10 x 10 times.
void fillFromSample(PyramidImage* image) {
  qhost::Document sample;
  std::string error;
  qhost::loadSamplePicture(qhost::ReadOptions(), &sample, &error);
  for (int32_t y = 0; y < 4000; ++y) {
    const int32_t sy = (y / sample.height) % 2 ? sample.height - 1 - y % sample.height : y % sample.height;
    for (int32_t x = 0; x < 6000; ++x) {
      const int32_t sx = (x / sample.width) % 2 ? sample.width - 1 - x % sample.width : x % sample.width;
      const int32_t v = static_cast<int32_t>(qhost::getSample(sample, sx, sy, 1));
      if (image->format == kFormatGrey8) writePixelGrey8(x, y, image, 0, v);
      else writePixelGrey16(x, y, image, 0, v * 128 + (x + y) % 128);
    }
  }
}

// Arguments: bits, radius. Every band of 64 rows in turn, as the jobs would run them.
void equalizeOneThread(benchmark::State& state) {
  const int32_t format = state.range(0) == 8 ? kFormatGrey8 : kFormatGrey16;
  const int32_t radius = static_cast<int32_t>(state.range(1));
  std::unique_ptr<GreyImage> source(new GreyImage(format)), destination(new GreyImage(format));
  fillFromSample(&source->record);
  RenderRegion region;
  std::memset(&region, 0, sizeof region);
  region.opImage = &source->record;
  region.destImage = &destination->record;
  region.radius = radius;
  for (auto _ : state)
    for (int32_t top = 0; top < 4000; top += 64)
      equalizeBandJob(region, VRect{top, 0, top + 64 < 4000 ? top + 64 : 4000, 6000});
  state.counters["MP/s"] = benchmark::Counter(24.0 * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(equalizeOneThread)
    ->ArgNames({"bits", "radius"})
    ->Args({8, 40})
    ->Args({16, 40})
    ->Args({8, 200})
    ->Args({16, 200})
    ->Unit(benchmark::kMillisecond);

}  // namespace
