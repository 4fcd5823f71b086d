// Pyramid rebuild speed on a 24-megapixel image, in level-0 megapixels per second.
#include <benchmark/benchmark.h>

#include "bench_imaging_host.h"
#include "imaging/reduction.h"

namespace {

void rebuild(benchmark::State& state) {
  const int32_t format = static_cast<int32_t>(state.range(0));
  BenchHost host(static_cast<int>(state.range(1)));
  BenchImage image(kBenchWidth, kBenchHeight, format);
  fillNoise(image.get());
  rebuildPyramid(image.get());  // first touch of the upper levels' memory stays out of the timing
  for (auto _ : state) rebuildPyramid(image.get());
  state.SetItemsProcessed(state.iterations() * int64_t{kBenchWidth} * kBenchHeight);
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBenchWidth *
                                                  kBenchHeight / 1e6,
                                              benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(rebuild)
    ->ArgNames({"format", "workers"})
    ->ArgsProduct({{3, 4, 9}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

namespace {

// The reduction kernel alone: level 0 into level 1 on the calling thread, without the scheduler.
void reduceLevel0(benchmark::State& state) {
  const int32_t format = static_cast<int32_t>(state.range(0));
  BenchImage image(kBenchWidth, kBenchHeight, format);
  fillNoise(image.get());
  const VRect rect = levelRect(image.get(), 1);
  reducePyramidLevel(image.get(), 0, rect);
  for (auto _ : state) reducePyramidLevel(image.get(), 0, rect);
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBenchWidth *
                                                  kBenchHeight / 1e6,
                                              benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(reduceLevel0)->ArgName("format")->DenseRange(3, 4)->Arg(9)->Unit(benchmark::kMillisecond);
