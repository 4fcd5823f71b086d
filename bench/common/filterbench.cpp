// What the four filter benchmarks share.
#include "filterbench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "qhost/imagefile.h"
#include "tiledsample.h"

#if QM_HAVE_MAGICK
#include <wand/MagickWand.h>
#endif
#if QM_HAVE_VIPS
#include <vips/vips.h>
#endif

// Pictures are cached by (width, height, depth) and built on the first request, which an empty
// pixel buffer marks. Map nodes never move, so the returned reference stays valid.
const qhost::Document& tiledSample(int32_t width, int32_t height, int32_t depth) {
  static std::map<std::tuple<int32_t, int32_t, int32_t>, qhost::Document> pictures;
  qhost::Document& doc = pictures[std::make_tuple(width, height, depth)];
  if (doc.pixels.empty()) doc = tileSamplePicture(width, height, depth, 3);
  return doc;
}

// Modules are cached by name, so each is loaded at most once; a failed load prints the error and
// exits with status 1.
qhost::Module* benchModule(const char* name) {
  static std::map<std::string, qhost::Module> modules;
  auto found = modules.find(name);
  if (found != modules.end()) return &found->second;
  // The entry is made in the map before loading, so the returned pointer refers to the stored
  // module.
  qhost::Module& module = modules[name];
  std::string error;
  if (!qhost::loadModule(&module, qhost::moduleBesideExecutable(name), &error)) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    std::exit(1);
  }
  return &module;
}

namespace {

// Each parameter must be a four-character literal (five chars with the terminator), packed by
// fourCharCode into the value's key and type.
qhost::DescriptorValue valueOf(const char (&key)[5], const char (&type)[5]) {
  qhost::DescriptorValue v;
  v.key = fourCharCode(key);
  v.type = fourCharCode(type);
  return v;
}

}  // namespace

// Tagged "long".
qhost::DescriptorValue integerValue(const char (&key)[5], int32_t value) {
  qhost::DescriptorValue v = valueOf(key, "long");
  v.integer = value;
  return v;
}

// Tagged "doub".
qhost::DescriptorValue floatValue(const char (&key)[5], double value) {
  qhost::DescriptorValue v = valueOf(key, "doub");
  v.number = value;
  return v;
}

// Tagged "bool".
qhost::DescriptorValue booleanValue(const char (&key)[5], bool value) {
  qhost::DescriptorValue v = valueOf(key, "bool");
  v.boolean = value;
  return v;
}

void timeFilterRuns(benchmark::State& state, const char* module, const qhost::Document& original,
                    const std::vector<qhost::DescriptorValue>& values) {
  qhost::Module* loaded = benchModule(module);
  for (auto _ : state) {
    // Each iteration starts from a fresh copy of the picture, so no run sees an earlier run's
    // output.
    qhost::Document doc = original;
    qhost::Host host(loaded, &doc);
    qhost::DescriptorStore store;
    // The filter is run without showing its dialog.
    qhost::attachDescriptorStore(host, store, plugInDialogDontDisplay);
    qhost::setPlayedDescriptor(store, qhost::makeDescriptor(host, values));
    const qhost::RunReport report = qhost::runFilter(host);
    // A nonzero result marks the benchmark as failed.
    if (report.result != 0) state.SkipWithError("the filter run failed");
    // Disposes the descriptor the run left in the store, through the host's handle procs, and
    // clears the host's pointer to it.
    if (store.parameters.descriptor) host.handleProcs.disposeProc(store.parameters.descriptor);
    host.descriptorParameters = nullptr;
    // Manual time, in seconds, from the run's Start milliseconds; it takes effect only with
    // UseManualTime, which depthsAndWorkers sets.
    state.SetIterationTime(report.startMilliseconds / 1000.0);
  }
  // For a 6000 x 4000 picture this is 24 megapixels per iteration.
  const double megapixels = original.width * double(original.height) / 1e6;
  state.counters["MP/s"] = benchmark::Counter(megapixels * state.iterations(), benchmark::Counter::kIsRate);
}

// Four argument sets, {8, 1}, {8, 8}, {16, 1} and {16, 8}, each run for at least two seconds.
void depthsAndWorkers(benchmark::internal::Benchmark* b) {
  b->ArgNames({"depth", "workers"});
  for (int depth : {8, 16})
    for (int workers : {1, 8}) b->Args({depth, workers});
  b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
}

int main(int argc, char** argv) {
#if QM_HAVE_MAGICK
  MagickWandGenesis();
#endif
#if QM_HAVE_VIPS
  // A nonzero VIPS_INIT result ends the program before any benchmark runs.
  if (VIPS_INIT(argv[0])) return 1;
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
#if QM_HAVE_MAGICK
  MagickWandTerminus();
#endif
  return 0;
}
