// The filter's exports against its render of the document, in process against the stand-in host
// as Start runs them: an export image of another size (the memory-dot pictures, a chosen PSD
// size) shows the whole document at that size. Included once by each filter's tests, which define
// kExportSuiteFilter (the filter's name, for messages) and kExportSuiteBound (the root mean square
// difference, in unit range, its export at another size may keep from its scaled full render).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/session.h"
#include "imaging/imagecoords.h"
#include "imaging/imagecopy.h"
#include "imaging/pixelaccess.h"
#include "qhost/delivery.h"
#include "qhost/host.h"

extern "C" void PluginMain(int16_t selector, void* block, intptr_t* data, int16_t* result);

namespace export_suite {

// A session opened the way Start opens one (Parameters and Prepare through the entry point, the
// blocks locked, the work memory and session begun, the source image loaded), at the filter's
// defaults, on a document that must outlive it.
class Session {
 public:
  explicit Session(qhost::Document* document) {
    module.entry = PluginMain;
    host.reset(new qhost::Host(&module, document, qhost::HostOptions()));
    qhost::prepareRecord(*host);
    if (qhost::callSelector(*host, filterSelectorParameters) != 0 ||
        qhost::callSelector(*host, filterSelectorPrepare) != 0)
      return;
    gModule.record = host->record.get();
    gModule.dataSlot = &host->dataSlot;
    gModule.result = &result;
    if (!lockPluginHandles() || !allocWorkMemory(gModule.data)) return;
    beginFilterSession(gModule.data);
    gModule.parameters->renderTarget = kTargetHost;
    ensureEngineImages(gModule.data);
    open = result == 0 && gModule.parameters->engineImagesLoaded;
  }
  ~Session() {
    if (host && gModule.data) {
      endFilterSession(gModule.data);
      host->handleProcs.unlockProc(host->record->parameters);
      host->handleProcs.unlockProc(reinterpret_cast<Handle>(host->dataSlot));
    }
    host.reset();
    gModule = ModuleState{};
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool open = false;
  int16_t result = 0;

 private:
  qhost::Module module;
  std::unique_ptr<qhost::Host> host;
};

// An RGB picture of width x height: R, G, B in unit range, row after row.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<float> rgb;
  float at(int32_t x, int32_t y, int c) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c]; }
};

// Smooth colour waves over the whole document (a few periods across it whatever its size), so a
// picture of any size shows the same scene and a corner of it looks nothing like the whole.
inline qhost::Document wavesDocument(int32_t width, int32_t height, int32_t depth) {
  qhost::Document doc = qhost::makeDocument(width, height, depth, 3, false);
  const float full = qhost::fullSampleValue(doc);
  const double pi2 = 6.283185307179586;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const double u = (x + 0.5) / width, v = (y + 0.5) / height;
      const double rgb[3] = {0.5 + 0.4 * std::sin(pi2 * (1.5 * u + 0.5 * v)),
                             0.5 + 0.4 * std::sin(pi2 * (0.7 * u - 1.2 * v) + 2.0),
                             0.2 + 0.7 * u * (1.0 - 0.5 * v)};
      for (int c = 0; c < 3; ++c) {
        float s = static_cast<float>(rgb[c]) * full;
        if (depth != 32) s = std::floor(s);
        qhost::setSample(doc, x, y, c, s);
      }
    }
  return doc;
}

inline Picture documentPicture(const qhost::Document& doc) {
  Picture p{doc.width, doc.height, {}};
  p.rgb.resize(static_cast<size_t>(doc.width) * doc.height * 3);
  const float full = qhost::fullSampleValue(doc);
  for (int32_t y = 0; y < doc.height; ++y)
    for (int32_t x = 0; x < doc.width; ++x)
      for (int c = 0; c < 3; ++c)
        p.rgb[(static_cast<size_t>(y) * doc.width + x) * 3 + c] = qhost::getSample(doc, x, y, c) / full;
  return p;
}

// The filter rendered into an export image of width x height in the source's format, the way
// the memory-dot pictures are rendered.
inline Picture renderExportPicture(int32_t width, int32_t height) {
  PluginData* data = gModule.data;
  PluginParameters* p = gModule.parameters;
  Picture picture{width, height, {}};
  PyramidImage* image = &data->workRecord->exportImage;
  RenderState state;
  saveRenderState(&state, data);
  p->renderTarget = kTargetExport;
  if (!createImage(image, width, height, data->engineImages[0].format, kEdgeClamp)) {
    ADD_FAILURE() << "no export image";
    restoreRenderState(state, data);
    return picture;
  }
  renderFullImage(data, image);
  picture.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      ColorRGBA c;
      readImagePixel(x, y, image, 0, &c);
      float* to = &picture.rgb[(static_cast<size_t>(y) * width + x) * 3];
      to[0] = c.red;
      to[1] = c.green;
      to[2] = c.blue;
    }
  freePyramidImage(image);
  restoreRenderState(state, data);
  return picture;
}

// The picture averaged down to width x height: each output pixel the area-weighted mean of the
// input pixels its footprint covers.
inline Picture boxDownscale(const Picture& in, int32_t width, int32_t height) {
  Picture out{width, height, std::vector<float>(static_cast<size_t>(width) * height * 3, 0.0f)};
  const double sx = static_cast<double>(in.width) / width, sy = static_cast<double>(in.height) / height;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      double sum[3] = {0, 0, 0}, weights = 0;
      const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
      for (int32_t j = static_cast<int32_t>(y0); j < y1 && j < in.height; ++j) {
        const double wy = std::fmin(y1, j + 1.0) - std::fmax(y0, static_cast<double>(j));
        for (int32_t i = static_cast<int32_t>(x0); i < x1 && i < in.width; ++i) {
          const double w = wy * (std::fmin(x1, i + 1.0) - std::fmax(x0, static_cast<double>(i)));
          if (w <= 0) continue;
          for (int c = 0; c < 3; ++c) sum[c] += w * in.at(i, j, c);
          weights += w;
        }
      }
      for (int c = 0; c < 3; ++c)
        out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<float>(sum[c] / weights);
    }
  return out;
}

// The root mean square difference of two pictures over the first width x height pixels of each.
inline double rmse(const Picture& a, const Picture& b, int32_t width, int32_t height) {
  double sum = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(a.at(x, y, c)) - b.at(x, y, c);
        sum += d * d;
      }
  return std::sqrt(sum / (3.0 * width * height));
}

// The export size the memory-dot pictures take: the document fitted to a long side of 600.
inline void dotPictureSize(int32_t width, int32_t height, int32_t* w, int32_t* h) {
  *w = width;
  *h = height;
  fitSizeToSide(w, h, 600);
}

}  // namespace export_suite

// An export at 600 pixels on the long side against the document's full render brought to the same
// size. The export renders a resampled source at its own size, so it cannot equal the scaled
// render: the resampling blurs a little, and each filter's effects work on the export's pixel grid
// (the local ranks and glows with radii scaled to it, the glow offset rounded to its pixels, the
// vignette's blur taken from other levels, the water's ripples and glints sampled at the picture's
// own points where the full render's finer detail averages away). The filter's bound
// (kExportSuiteBound) allows for its own effects with room to spare; the picture must also stay
// within a third of its distance to the corner crop that it would show if the export read the
// document's own images, and that corner must differ clearly from the whole.
TEST(ExportRender, PictureOfAnotherSizeShowsTheWholeDocument) {
  const struct {
    int32_t width, height, depth;
  } rows[] = {{3500, 400, 8}, {300, 200, 8}, {300, 200, 16}, {300, 200, 32}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << kExportSuiteFilter << " " << row.width << " x " << row.height << ", "
                                    << row.depth << "-bit");
    qhost::Document doc = export_suite::wavesDocument(row.width, row.height, row.depth);
    export_suite::Session session(&doc);
    ASSERT_TRUE(session.open);
    int32_t w, h;
    export_suite::dotPictureSize(row.width, row.height, &w, &h);
    const export_suite::Picture exported = export_suite::renderExportPicture(w, h);
    ASSERT_EQ(exported.rgb.size(), static_cast<size_t>(w) * h * 3);
    renderToHost();
    ASSERT_EQ(session.result, 0);
    const export_suite::Picture full = export_suite::documentPicture(doc);

    double close, crop;
    if (w <= row.width) {
      // Smaller: the render averaged down to the picture's size, and the render's corner of it.
      close = export_suite::rmse(exported, export_suite::boxDownscale(full, w, h), w, h);
      crop = export_suite::rmse(exported, full, w, h);
    } else {
      // Larger: the picture averaged down to the document's size, and its corner of that size.
      close = export_suite::rmse(export_suite::boxDownscale(exported, row.width, row.height), full, row.width,
                                 row.height);
      crop = export_suite::rmse(exported, full, row.width, row.height);
    }
    RecordProperty(std::string(kExportSuiteFilter) + "_" + std::to_string(row.width) + "_" +
                       std::to_string(row.depth) + "_rmse",
                   std::to_string(close) + " (corner " + std::to_string(crop) + ")");
    EXPECT_GT(crop, 0.1) << "the corner must differ from the whole";
    EXPECT_LT(close, crop / 3);
    EXPECT_LT(close, kExportSuiteBound);
  }
}
