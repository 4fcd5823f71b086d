// The framework's own overhead: a pass-through final render of a 24-megapixel
// image through the stand-in host, beside copying the same pieces through the
// host's buffers with no plug-in work at all.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "qhost/delivery.h"
#include "qhost/host.h"
#include "qhost/system.h"

extern "C" void PluginMain(int16_t selector, void* block, intptr_t* data, int16_t* result);

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

qhost::Document& documentOfDepth(int depth) {
  static qhost::Document docs[3];
  qhost::Document& doc = docs[depth == 8 ? 0 : depth == 16 ? 1 : 2];
  if (doc.width == 0) {
    doc = qhost::makeDocument(kWidth, kHeight, depth, 3, false);
    qhost::fillTestPattern(doc);
  }
  return doc;
}

void setWorkers(int workers) { qhost::setProcessorCount(workers); }

void FinalRender(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  setWorkers(static_cast<int>(state.range(1)));
  qhost::Module module;
  module.entry = PluginMain;
  qhost::Document& doc = documentOfDepth(depth);
  qhost::HostOptions options;
  options.revertOnError = false;
  for (auto _ : state) {
    qhost::Host host(&module, &doc, options);
    qhost::RunReport report = qhost::runFilter(host);
    if (report.result != 0) state.SkipWithError("render failed");
    state.SetIterationTime(report.startMilliseconds / 1000.0);
  }
  state.counters["Mpix/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
  qhost::setProcessorCount(0);
}

// A record asking for the three colour planes at full rate, in and out, without padding.
FilterRecord* prepareRgbRequests(qhost::Host& host) {
  qhost::prepareRecord(host);
  FilterRecord* r = host.record.get();
  r->inLoPlane = r->outLoPlane = 0;
  r->inHiPlane = r->outHiPlane = 2;
  r->inputRate = r->maskRate = 65536;
  r->inputPadding = r->outputPadding = -1;
  return r;
}

// The same 128-pixel pieces requested, delivered, copied in to out and committed.
void CopyThroughHostBuffers(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  qhost::Module module;
  module.entry = PluginMain;
  qhost::Document& doc = documentOfDepth(depth);
  for (auto _ : state) {
    qhost::Host host(&module, &doc);
    FilterRecord* r = prepareRgbRequests(host);
    for (int top = 0; top < kHeight; top += 128)
      for (int left = 0; left < kWidth; left += 128) {
        VRect piece{top, left, std::min(top + 128, kHeight), std::min(left + 128, kWidth)};
        qhost::setRecordInRect(host, piece);
        qhost::setRecordOutRect(host, piece);
        qhost::advanceHostState(host);
        const size_t rowBytes = size_t(piece.right - piece.left) * 3 * (depth / 8);
        for (int y = 0; y < piece.bottom - piece.top; ++y)
          std::memcpy(static_cast<uint8_t*>(r->outData) + size_t(y) * r->outRowBytes,
                      static_cast<const uint8_t*>(r->inData) + size_t(y) * r->inRowBytes, rowBytes);
      }
    qhost::commitPendingOutput(host);
  }
  state.counters["Mpix/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

// The host's side of a final render alone, as the framework asks at eight workers: every
// 128-pixel piece is requested when it starts and again when it is done, its output handed back
// then, with eight pieces in flight between the two requests.
void HostRequestsOfARender(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  constexpr int kInFlight = 8;
  qhost::Module module;
  module.entry = PluginMain;
  qhost::Document& doc = documentOfDepth(depth);
  std::vector<VRect> pieces;
  for (int top = 0; top < kHeight; top += 128)
    for (int left = 0; left < kWidth; left += 128)
      pieces.push_back(VRect{top, left, std::min(top + 128, kHeight), std::min(left + 128, kWidth)});
  for (auto _ : state) {
    qhost::Host host(&module, &doc);
    FilterRecord* r = prepareRgbRequests(host);
    // The calling thread's processor time, which other processes disturb less than the wall time.
    const double start = qhost::threadMilliseconds();
    auto ask = [&](const VRect& piece) {
      qhost::setRecordInRect(host, piece);
      qhost::setRecordOutRect(host, piece);
      qhost::advanceHostState(host);
    };
    for (size_t i = 0; i < pieces.size() + kInFlight; ++i) {
      if (i >= kInFlight) {
        const VRect& piece = pieces[i - kInFlight];
        ask(piece);
        const size_t rowBytes = size_t(piece.right - piece.left) * 3 * (depth / 8);
        for (int y = 0; y < piece.bottom - piece.top; ++y)
          std::memcpy(static_cast<uint8_t*>(r->outData) + size_t(y) * r->outRowBytes,
                      static_cast<const uint8_t*>(r->inData) + size_t(y) * r->inRowBytes, rowBytes);
      }
      if (i < pieces.size()) ask(pieces[i]);
    }
    qhost::commitPendingOutput(host);
    state.SetIterationTime((qhost::threadMilliseconds() - start) / 1e3);
  }
  state.counters["Mpix/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

BENCHMARK(FinalRender)->ArgsProduct({{8, 16, 32}, {1, 8}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CopyThroughHostBuffers)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(HostRequestsOfARender)->Arg(8)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
