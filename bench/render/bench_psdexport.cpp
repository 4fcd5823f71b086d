// The PSD export of a 24-megapixel document at 8 and 16 bits through the stand-in host (the
// full-size render into the export image and the document write), and the document write alone.
// bench/psd_vs_imagemagick.py runs these beside ImageMagick writing the same pixels as a PSD file;
// with QM_BENCH_KEEP_PSD=<folder> the export keeps its document there as export-<depth>.psd.
#include <benchmark/benchmark.h>

#include <unistd.h>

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

// Whether the file is a PSD document of the benchmark's size at that depth.
bool isFullSizeDocument(const char* path, int depth) {
  uint8_t header[26] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  auto be32 = [&](int at) {
    return (uint32_t(header[at]) << 24) | (uint32_t(header[at + 1]) << 16) |
           (uint32_t(header[at + 2]) << 8) | header[at + 3];
  };
  return std::memcmp(header, "8BPS", 4) == 0 && be32(14) == uint32_t(kHeight) &&
         be32(18) == uint32_t(kWidth) && ((header[22] << 8) | header[23]) == depth;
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
  if (!isFullSizeDocument(spec.path, depth)) state.SkipWithError("the document is not 6000 x 4000");
  const char* keep = std::getenv("QM_BENCH_KEEP_PSD");
  if (keep && *keep) {
    const std::filesystem::path kept =
        std::filesystem::path(keep) / ("export-" + std::to_string(depth) + ".psd");
    std::filesystem::copy_file(spec.path, kept, std::filesystem::copy_options::overwrite_existing);
  }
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

}  // namespace

BENCHMARK(PsdExport)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PsdDocumentWrite)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
