// The live preview's re-render, natively: each filter at its default settings, its module run
// through the stand-in host with the main dialog shown, whose headless stand-in renders the
// preview over an area the size asked for (the whole picture fitted, or at a zoom) several
// times. The first render of a run also loads the document; the figures are the renders after
// it (median and fastest, milliseconds), with 1 worker and with 8.
//
// usage: preview_bench [--renders N] [--area WxH] [--filters "orvella nimbrel ..."]
//                      [--workers "1 8"] [--depth 8|16|32] [--cases "small-1 large-1 large-fit"]
//                      [--glue N] [--alpha] [--mask] [--grey] [--dump FOLDER]
//   --glue N   blend mode N (1..69) instead of the filter's default
//   --alpha    a transparency plane that falls from opaque to clear across the picture
//   --mask     a selection that falls from full to none from the centre outwards
//   --grey     a grey document
//   --dump     writes each run's preview buffer there (<filter>-<case>-<workers>.raw)
//   small-1    a 1000 x 600 document at zoom 1
//   small-fit  a 1000 x 600 document at the zoom that fits it into the area
//   large-1    a 6000 x 4000 document at zoom 1 (the area shows its top-left corner)
//   large-fit  a 6000 x 4000 document at the zoom that fits it into the area
#include <algorithm>
#include <cmath>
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
#include "tiledsample.h"

namespace {

struct Case {
  const char* name;
  int32_t width, height, zoom;  // zoom 0: fitted
};

const Case kCases[] = {{"small-1", 1000, 600, 1}, {"small-fit", 1000, 600, 0}, {"large-1", 6000, 4000, 1}, {"large-fit", 6000, 4000, 0}};

typedef void (*SetPreviewProc)(int32_t, int32_t, int32_t, int32_t);
typedef int32_t (*PreviewTimesProc)(const double**);
typedef const uint8_t* (*PreviewPixelsProc)(int32_t*, int32_t*, int32_t*, int32_t*);

void addFallingAlpha(qhost::Document* doc) {
  qhost::addOpaqueAlpha(*doc);
  const float full = qhost::fullSampleValue(*doc);
  for (int32_t y = 0; y < doc->height; ++y)
    for (int32_t x = 0; x < doc->width; ++x) {
      float v = full * static_cast<float>(doc->width - x) / static_cast<float>(doc->width);
      if (doc->depth != 32) v = static_cast<float>(static_cast<int32_t>(v));
      qhost::setSample(*doc, x, y, doc->colorPlanes, v);
    }
}

void addCentredMask(qhost::Document* doc) {
  doc->mask.assign(static_cast<size_t>(doc->width) * doc->height, 0);
  const double cx = doc->width / 2.0, cy = doc->height / 2.0;
  for (int32_t y = 0; y < doc->height; ++y)
    for (int32_t x = 0; x < doc->width; ++x) {
      const double d = std::sqrt((x - cx) * (x - cx) / (cx * cx) + (y - cy) * (y - cy) / (cy * cy));
      doc->mask[static_cast<size_t>(y) * doc->width + x] = static_cast<uint8_t>(d >= 1.0 ? 0 : 255 * (1.0 - d));
    }
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int renders = 7, depth = 8, glue = 0;
  bool alpha = false, mask = false, grey = false;
  std::string dump;
  int32_t areaWidth = 1000, areaHeight = 600;
  std::vector<std::string> filters{"orvella", "nimbrel", "merrowin", "sombrant"};
  std::vector<std::string> workers{"1", "8"};
  std::vector<std::string> cases{"small-1", "large-1", "large-fit"};
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--alpha") alpha = true;
    else if (option == "--mask") mask = true;
    else if (option == "--grey") grey = true;
    if (option == "--alpha" || option == "--mask" || option == "--grey") continue;
    const std::string value = i + 1 < argc ? argv[++i] : "";
    if (option == "--renders") renders = std::atoi(value.c_str());
    else if (option == "--glue") glue = std::atoi(value.c_str());
    else if (option == "--dump") dump = value;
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
    qhost::Document original = tileSamplePicture(c->width, c->height, depth, grey ? 1 : 3);
    if (alpha) addFallingAlpha(&original);
    if (mask) addCentredMask(&original);
    for (const std::string& filter : filters) {
      for (const std::string& count : workers) {
        qhost::setProcessorCount(std::atoi(count.c_str()));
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
        if (glue > 0) {
          qhost::DescriptorValue v;
          v.key = fourCharCode("GLUE");
          v.type = fourCharCode("enum");
          v.enumType = fourCharCode("GLty");
          v.enumValue = (uint32_t('G') << 24) | (uint32_t('L') << 16) | (uint32_t('0' + glue / 10) << 8) |
                        uint32_t('0' + glue % 10);
          qhost::setPlayedDescriptor(store, qhost::makeDescriptor(host, {v}));
        }
        qhost::runFilter(host);
        const double* ms = nullptr;
        const int32_t n = times(&ms);
        int32_t w = 0, h = 0, planes = 0, zoom = 0;
        const uint8_t* buffer = pixels(&w, &h, &planes, &zoom);
        if (!dump.empty() && buffer) {
          const std::string path = dump + "/" + filter + "-" + c->name + "-" + count + ".raw";
          FILE* out = std::fopen(path.c_str(), "wb");
          if (!out || std::fwrite(buffer, 1, static_cast<size_t>(w) * h * planes, out) != static_cast<size_t>(w) * h * planes) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 2;
          }
          std::fclose(out);
        }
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
