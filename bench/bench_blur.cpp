// Gaussian approximation speed at radius 100 on a 24-megapixel level, in megapixels per second.
#include <benchmark/benchmark.h>

#include "bench_imaging_host.h"
#include "imaging/blur.h"

namespace {

void gaussianBlur(benchmark::State& state) {
  const int32_t format = static_cast<int32_t>(state.range(0));
  BenchHost host(static_cast<int>(state.range(1)));
  BenchImage image(kBenchWidth, kBenchHeight, format);
  fillNoise(image.get());
  // The fields go top, left, bottom, right, so this rectangle covers all of level 0.
  const VRect rect{0, 0, kBenchHeight, kBenchWidth};
  for (auto _ : state) approxGaussianBlur(image.get(), 0, rect, 100.0f);
  // Each iteration counts 24 megapixels, and kIsRate divides the total by the elapsed time.
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBenchWidth *
                                                  kBenchHeight / 1e6,
                                              benchmark::Counter::kIsRate);
}

}  // namespace

// Five formats times two worker counts give ten runs; wall-clock time is reported, and CPU time is
// summed over all the process's threads.
BENCHMARK(gaussianBlur)
    ->ArgNames({"format", "workers"})
    ->ArgsProduct({{0, 1, 5, 3, 4}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
