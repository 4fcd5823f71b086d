// The PSD export of a 24-megapixel document at 8 and 16 bits through the stand-in host (the
// full-size render into the export image and the document write), beside ImageMagick writing
// the same pixels as a PSD file from raw RGBA samples.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/metadata.h"
#include "files/psdexport.h"
#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/session.h"
#include "imaging/pixelaccess.h"
#include "qhost/delivery.h"
#include "qhost/host.h"

extern "C" void PluginMain(int16_t selector, void* block, intptr_t* data, int16_t* result);

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

std::string scratchFile(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("qm-bench-") + name)).string();
}

// A filter session on a document of the depth, as Start leaves it before the dialog.
struct ExportSession {
  qhost::Module module;
  qhost::Document doc;
  std::unique_ptr<qhost::Host> host;
  int16_t result = 0;

  explicit ExportSession(int depth) {
    module.entry = PluginMain;
    doc = qhost::makeDocument(kWidth, kHeight, depth, 3, true);
    qhost::fillTestPattern(doc);
    host.reset(new qhost::Host(&module, &doc, qhost::HostOptions()));
    qhost::prepareRecord(*host);
    qhost::callSelector(*host, filterSelectorParameters);
    qhost::callSelector(*host, filterSelectorPrepare);
    gModule.record = host->record.get();
    gModule.dataSlot = &host->dataSlot;
    gModule.result = &result;
    lockPluginHandles();
    allocWorkMemory(gModule.data);
    beginFilterSession(gModule.data);
    gModule.parameters->filterFirst.mode = 2;  // inverting engine
    gModule.parameters->renderTarget = kTargetHost;
    ensureEngineImages(gModule.data);
  }
  ~ExportSession() {
    endFilterSession(gModule.data);
    host->handleProcs.unlockProc(host->record->parameters);
    host->handleProcs.unlockProc(reinterpret_cast<Handle>(host->dataSlot));
    host.reset();
    gModule = ModuleState{};
  }
};

void PsdExport(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  ExportSession session(depth);
  FileSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", scratchFile("export.psd").c_str());
  for (auto _ : state) {
    if (exportPsdFiles(gModule.data, &spec) != kFileOk) state.SkipWithError("export failed");
  }
  state.counters["Mpix/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
  std::filesystem::remove(spec.path);
}

// The document write alone, from an export image that is already rendered.
void PsdDocumentWrite(benchmark::State& state) {
  const int32_t bpc = static_cast<int32_t>(state.range(0)) / 8;
  PyramidImage image;
  std::memset(&image, 0, sizeof image);
  initPyramidImage(&image, nullptr);
  if (!createImage(&image, kWidth, kHeight, psdImageFormat(bpc), 0)) {
    state.SkipWithError("no memory");
    return;
  }
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      if (bpc == 1) writePixelRgba8(x, y, &image, 0, x & 255, y & 255, (x + y) & 255, (x * y) & 255);
      else writePixelRgba16(x, y, &image, 0, x * 5, y * 8, x + y, (x * y) & 32767);
    }
  PsdExportInfo info{4, 1, kWidth, kHeight, 1, 3, -1, bpc, 0, 1, -1};
  FileSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", scratchFile("write.psd").c_str());
  for (auto _ : state) {
    IptcBlock iptc;
    ExifBlock exif;
    clearIptcBlock(&iptc);
    initExifBlock(&exif);
    PsdDocumentParts parts{&image, nullptr, nullptr, nullptr, 0, &iptc, &exif, 0};
    FileStream file;
    if (openFileSpec(&spec, &file, kFileForWriting, 0) != kFileOk ||
        writePsdDocument(&file, &info, &parts) != kPsdWritten) {
      state.SkipWithError("write failed");
    }
    freeIptcBlock(&iptc, false);
    freeExifBlock(&exif, false);
  }
  freePyramidImage(&image);
  std::filesystem::remove(spec.path);
}

// ImageMagick's convert writing the same size and depth from raw RGBA samples (its start-up and
// the raw read included, timed from outside the process).
void ImageMagickPsd(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  if (std::system("command -v convert >/dev/null 2>&1") != 0) {
    state.SkipWithError("ImageMagick missing");
    return;
  }
  const std::string raw = scratchFile("pixels.rgba"), out = scratchFile("magick.psd");
  {
    const size_t bytes = size_t(kWidth) * kHeight * 4 * (depth / 8);
    std::vector<uint8_t> samples(bytes);
    for (size_t i = 0; i < bytes; ++i) samples[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(samples.data()),
                                               static_cast<std::streamsize>(bytes));
  }
  const std::string command = "convert -size " + std::to_string(kWidth) + "x" +
                              std::to_string(kHeight) + " -depth " + std::to_string(depth) +
                              " rgba:" + raw + " -compress None " + out;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["Mpix/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
  std::filesystem::remove(raw);
  std::filesystem::remove(out);
}

}  // namespace

BENCHMARK(PsdExport)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PsdDocumentWrite)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImageMagickPsd)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
