// The live preview's re-render, natively: each filter at its default settings, its module run
// through the stand-in host with the main dialog shown, whose headless stand-in renders the
// preview over an area the size asked for (the whole picture fitted, or at a zoom) several
// times. The first render of a run also loads the document; the figures are the renders after
// it (median and fastest, milliseconds), with 1 worker and with 8.
//
// usage: preview_bench [--renders N] [--area WxH] [--filters "orvella nimbrel ..."]
//                      [--workers "1 8"] [--depth 8|16|32] [--cases "small-1 large-1 large-fit"]
//   small-1    a 1000 x 600 document at zoom 1
//   small-fit  a 1000 x 600 document at the zoom that fits it into the area
//   large-1    a 6000 x 4000 document at zoom 1 (the area shows its top-left corner)
//   large-fit  a 6000 x 4000 document at the zoom that fits it into the area
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "qhost/descriptorstore.h"
#include "qhost/document.h"
#include "qhost/host.h"
#include "qhost/imagefile.h"
#include "qhost/module.h"
#include "qhost/system.h"

namespace {

struct Case {
  const char* name;
  int32_t width, height, zoom;  // zoom 0: fitted
};

const Case kCases[] = {{"small-1", 1000, 600, 1}, {"small-fit", 1000, 600, 0}, {"large-1", 6000, 4000, 1}, {"large-fit", 6000, 4000, 0}};

typedef void (*SetPreviewProc)(int32_t, int32_t, int32_t, int32_t);
typedef int32_t (*PreviewTimesProc)(const double**);
typedef const uint8_t* (*PreviewPixelsProc)(int32_t*, int32_t*, int32_t*, int32_t*);

// The sample picture repeated over the document, every other copy mirrored.
qhost::Document tiledSample(int32_t width, int32_t height, int32_t depth) {
  qhost::Document sample;
  qhost::ReadOptions options;
  options.depth = depth;
  std::string error;
  if (!qhost::loadSamplePicture(options, &sample, &error)) {
    std::fprintf(stderr, "sample: %s\n", error.c_str());
    std::exit(2);
  }
  qhost::Document doc = qhost::makeDocument(width, height, depth, 3, false);
  const size_t pixelBytes = static_cast<size_t>(qhost::samplePlanes(doc)) * qhost::bytesPerSample(doc);
  for (int32_t y = 0; y < height; ++y) {
    const int32_t ty = y / sample.height, sy = ty % 2 ? sample.height - 1 - y % sample.height : y % sample.height;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t tx = x / sample.width, sx = tx % 2 ? sample.width - 1 - x % sample.width : x % sample.width;
      std::memcpy(qhost::sampleAddress(doc, x, y, 0), qhost::sampleAddress(sample, sx, sy, 0), pixelBytes);
    }
  }
  return doc;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int renders = 7, depth = 8;
  int32_t areaWidth = 1000, areaHeight = 600;
  std::vector<std::string> filters{"orvella", "nimbrel", "merrowin", "sombrant"};
  std::vector<std::string> workers{"1", "8"};
  std::vector<std::string> cases{"small-1", "large-1", "large-fit"};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--renders") renders = std::atoi(value.c_str());
    else if (option == "--depth") depth = std::atoi(value.c_str());
    else if (option == "--area") std::sscanf(value.c_str(), "%dx%d", &areaWidth, &areaHeight);
    else if (option == "--filters") filters = words(value);
    else if (option == "--workers") workers = words(value);
    else if (option == "--cases") cases = words(value);
    else {
      std::fprintf(stderr, "preview_bench: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (renders < 2) renders = 2;
  // Default settings: no last-used settings from an earlier run.
  char folder[] = "/tmp/qm-preview-bench-XXXXXX";
  if (!mkdtemp(folder)) return 2;
  qhost::setEnvironment("TMPDIR", folder);

  std::printf("%-10s %-10s %5s %8s %10s %10s %10s\n", "filter", "case", "zoom", "workers", "median ms",
              "min ms", "preview");
  for (const std::string& caseName : cases) {
    const Case* c = nullptr;
    for (const Case& k : kCases)
      if (caseName == k.name) c = &k;
    if (!c) {
      std::fprintf(stderr, "preview_bench: unknown case %s\n", caseName.c_str());
      return 2;
    }
    const qhost::Document original = tiledSample(c->width, c->height, depth);
    for (const std::string& filter : filters) {
      for (const std::string& count : workers) {
        qhost::setEnvironment("QM_PROCESSORS", count.c_str());
        std::string error;
        qhost::Module module;
        if (!qhost::loadModule(&module, qhost::moduleBesideExecutable(filter), &error)) {
          std::fprintf(stderr, "%s\n", error.c_str());
          return 2;
        }
        auto setPreview = reinterpret_cast<SetPreviewProc>(qhost::findSymbol(module.library, "qmSetHeadlessPreview"));
        auto times = reinterpret_cast<PreviewTimesProc>(qhost::findSymbol(module.library, "qmHeadlessPreviewTimes"));
        auto pixels = reinterpret_cast<PreviewPixelsProc>(qhost::findSymbol(module.library, "qmHeadlessPreviewPixels"));
        if (!setPreview || !times || !pixels) {
          std::fprintf(stderr, "%s: no headless preview\n", filter.c_str());
          return 2;
        }
        setPreview(areaWidth, areaHeight, c->zoom, renders);
        qhost::Document doc = original;
        qhost::Host host(&module, &doc, qhost::HostOptions());
        qhost::DescriptorStore store;
        qhost::attachDescriptorStore(host, store, plugInDialogDisplay, 1);
        qhost::runFilter(host);
        const double* ms = nullptr;
        const int32_t n = times(&ms);
        int32_t w = 0, h = 0, planes = 0, zoom = 0;
        pixels(&w, &h, &planes, &zoom);
        if (n < 2) {
          std::fprintf(stderr, "%s: no preview rendered\n", filter.c_str());
          return 1;
        }
        std::vector<double> again(ms + 1, ms + n);  // the first render also loads the document
        std::sort(again.begin(), again.end());
        std::printf("%-10s %-10s %5d %8s %10.1f %10.1f %5dx%-4d\n", filter.c_str(), c->name, zoom, count.c_str(),
                    again[again.size() / 2], again.front(), w, h);
        std::fflush(stdout);
        qhost::unloadModule(&module);
      }
    }
  }
  return 0;
}
