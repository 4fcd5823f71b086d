// What the four filter benchmarks share: the built-in sample tiled into a large picture, the
// filter's module loaded once, and timed runs of the module through the stand-in host with
// scripted values.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "qhost/descriptorstore.h"
#include "qhost/host.h"
#include "qhost/module.h"

// The sample picture repeated across width x height, every other copy mirrored so that no seam
// shows; RGB without transparency at the given depth, made once.
const qhost::Document& tiledSample(int32_t width, int32_t height, int32_t depth);

// The module beside the executable, loaded at the first call; the benchmark ends when it cannot be.
qhost::Module* benchModule(const char* name);

qhost::DescriptorValue integerValue(const char (&key)[5], int32_t value);
qhost::DescriptorValue floatValue(const char (&key)[5], double value);
qhost::DescriptorValue booleanValue(const char (&key)[5], bool value);

// Each iteration runs the module over a copy of the picture with the values played (none: the
// defaults, whatever the last-used settings hold) and counts Start's time: the whole filter run in
// memory. Reports megapixels per second as "MP/s".
void timeFilterRuns(benchmark::State& state, const char* module, const qhost::Document& original,
                    const std::vector<qhost::DescriptorValue>& values = {});

// Arguments 8- and 16-bit depth on one worker and on eight, timed by hand, two seconds each.
void depthsAndWorkers(benchmark::internal::Benchmark* b);

// The benchmarks' main (filterbench.cpp) starts the comparison libraries a benchmark was built
// with (QM_HAVE_VIPS, QM_HAVE_MAGICK) before the runs and stops them after.
