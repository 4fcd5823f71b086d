// The live preview through the native modules' headless main dialog: the preview buffer is the
// same with one worker and with eight, and with floatCoord at a selection box's corner or at 0;
// the pass-through filter shows the document itself.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "qhost/descriptorstore.h"
#include "qhost/document.h"
#include "qhost/host.h"
#include "qhost/module.h"
#include "qhost/system.h"

namespace {

struct Preview {
  int32_t width = 0, height = 0, planes = 0, zoom = 0;
  std::vector<uint8_t> shown;  // the planes the dialog draws: red, green, blue (grey: one)
};

typedef void (*SetPreviewProc)(int32_t, int32_t, int32_t, int32_t);
typedef const uint8_t* (*PreviewPixelsProc)(int32_t*, int32_t*, int32_t*, int32_t*);

// One run of the module with its dialog shown, whose preview is rendered twice over an area of
// that size at that zoom (0: fitted) on the given number of workers.
Preview renderPreview(const char* name, const qhost::Document& original, int32_t areaWidth, int32_t areaHeight,
                      int32_t zoom, int workers, const qhost::HostOptions& options = qhost::HostOptions()) {
  Preview preview;
  qhost::Module module;
  std::string error;
  qhost::setProcessorCount(workers);
  if (!qhost::loadModule(&module, qhost::moduleBesideExecutable(name), &error)) {
    ADD_FAILURE() << error;
    return preview;
  }
  auto setPreview = reinterpret_cast<SetPreviewProc>(qhost::findSymbol(module.library, "qmSetHeadlessPreview"));
  auto pixels = reinterpret_cast<PreviewPixelsProc>(qhost::findSymbol(module.library, "qmHeadlessPreviewPixels"));
  if (setPreview && pixels) {
    setPreview(areaWidth, areaHeight, zoom, 2);
    qhost::Document doc = original;
    qhost::Host host(&module, &doc, options);
    qhost::DescriptorStore store;
    qhost::attachDescriptorStore(host, store, plugInDialogDisplay, 1);
    EXPECT_EQ(qhost::runFilter(host).result, 0) << name;
    const uint8_t* buffer = pixels(&preview.width, &preview.height, &preview.planes, &preview.zoom);
    const size_t area = static_cast<size_t>(preview.width) * preview.height;
    if (buffer) preview.shown.assign(buffer, buffer + area * (preview.planes >= 3 ? 3 : 1));
    setPreview(0, 0, 0, 0);
  } else {
    ADD_FAILURE() << name << ": no headless preview";
  }
  qhost::unloadModule(&module);
  qhost::setProcessorCount(0);
  return preview;
}

qhost::Document pattern(int32_t width, int32_t height, int32_t depth, int32_t colors, bool alpha, bool mask) {
  qhost::Document doc = qhost::makeDocument(width, height, depth, colors, alpha);
  qhost::fillTestPattern(doc);
  if (mask) {
    doc.mask.resize(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        doc.mask[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x * 7 + y * 3) % 256);
  }
  return doc;
}

// Under a selection's box (a quarter in from the top-left) the preview is also the same when the
// host leaves floatCoord at 0.
TEST(PreviewWorkers, OneWorkerAndEightGiveTheSamePreview) {
  const struct {
    const char* name;
    int32_t depth, colors;
    bool alpha, mask;
    int32_t zoom;  // 0: fitted (the area is half the document, so 2)
    bool box;      // the filter rectangle is the selection's box, else the whole document
  } rows[] = {
      {"RGB 8, transparency and selection, fitted", 8, 3, true, true, 0, false},
      {"RGB 8, zoom 1", 8, 3, false, false, 1, false},
      {"RGB 16, selection, zoom 1", 16, 3, false, true, 1, false},
      {"grey 16 with transparency, fitted", 16, 1, true, false, 0, false},
      {"RGB 32, transparency and selection, fitted", 32, 3, true, true, 0, false},
      {"RGB 8, selection's box, zoom 1", 8, 3, false, true, 1, true},
      {"RGB 16, selection's box, fitted", 16, 3, false, true, 0, true},
      {"grey 32 with transparency, selection's box, fitted", 32, 1, true, true, 0, true},
  };
  for (const char* filter : {"orvella", "nimbrel", "merrowin", "sombrant"}) {
    for (const auto& r : rows) {
      const qhost::Document doc = pattern(300, 200, r.depth, r.colors, r.alpha, r.mask);
      qhost::HostOptions options;
      options.hasFilterRect = r.box;
      options.filterRect = VRect{50, 75, 200, 300};
      const Preview one = renderPreview(filter, doc, 150, 100, r.zoom, 1, options);
      const Preview many = renderPreview(filter, doc, 150, 100, r.zoom, 8, options);
      ASSERT_FALSE(one.shown.empty()) << filter << ", " << r.name;
      EXPECT_EQ(one.zoom, r.zoom ? r.zoom : 2) << filter << ", " << r.name;
      EXPECT_EQ(one.shown, many.shown) << filter << ", " << r.name;
      if (!r.box) continue;
      options.floatCoord = VPoint{0, 0};
      const Preview atZero = renderPreview(filter, doc, 150, 100, r.zoom, 8, options);
      EXPECT_EQ(atZero.shown, many.shown) << filter << ", " << r.name << ", floatCoord at 0";
    }
  }
}

// The pass-through filter leaves every colour as it was: an opaque document's preview at zoom 1
// is the document's own bytes, piece by piece in place (300 wide: pieces of 128, 128 and 44),
// within the one step that truncating the blended colour may take off.
TEST(PreviewWorkers, PassThroughShowsTheDocumentInPlace) {
  const qhost::Document doc = pattern(300, 200, 8, 3, false, false);
  for (int workers : {1, 8}) {
    const Preview p = renderPreview("passthrough", doc, 300, 200, 1, workers);
    ASSERT_EQ(p.width, 300);
    ASSERT_EQ(p.height, 200);
    ASSERT_EQ(p.shown.size(), 300u * 200u * 3u);
    int32_t wrong = 0;
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x)
          if (std::abs(p.shown[(static_cast<size_t>(c) * 200 + y) * 300 + x] - *qhost::sampleAddress(doc, x, y, c)) > 1)
            ++wrong;
    EXPECT_EQ(wrong, 0) << workers << " workers";
  }
}

}  // namespace
#endif
