// The filter's exports against its render of the document, in process against the stand-in host
// as Start runs them: an export image of another size (the memory-dot pictures, a chosen PSD
// size) shows the whole document at that size, and a PSD export's layer holds exactly the
// samples the host's render writes. Included once by each filter's tests, which define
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
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "files/htmlexport.h"
#include "files/jpegglue.h"
#include "files/psdexport.h"
#include "files/psdexportfile.h"
#include "files/settingsfile.h"
#include "files/tempstate.h"
#include "files/thumbnail.h"
#include "filterconfig.h"
#include "host/hostrecord.h"
#include "host/renderpass.h"
#include "host/session.h"
#include "imaging/imagecoords.h"
#include "imaging/imagecopy.h"
#include "imaging/pixelaccess.h"
#include "qhost/delivery.h"
#include "qhost/host.h"
#include "tests/common/outside_readers.h"
#include "tests/unit/psd_test_util.h"

extern "C" void PluginMain(int16_t selector, void* block, intptr_t* data, int16_t* result);

namespace export_suite {

// The temporary folder the module keeps its state in (cached settings, memory dots), set to a
// folder of the test's own for the scope: what other runs of the filter left there does not
// reach the test, whose sessions then start at the filter's defaults.
class PrivateTemporaryFolder {
 public:
  PrivateTemporaryFolder() : folder_("exportsuite-temp-") {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::make_pair(true, std::string(value)) : std::make_pair(false, std::string()));
      set(name, folder_.path.c_str());
    }
  }
  ~PrivateTemporaryFolder() {
    for (size_t i = 0; i < saved_.size(); ++i) set(kNames[i], saved_[i].first ? saved_[i].second.c_str() : nullptr);
  }

 private:
#if defined(_WIN32)
  static constexpr const char* kNames[2] = {"TMP", "TEMP"};
  static void set(const char* name, const char* value) { _putenv_s(name, value ? value : ""); }
#else
  static constexpr const char* kNames[1] = {"TMPDIR"};
  static void set(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
#endif
  ScratchFolder folder_;
  std::vector<std::pair<bool, std::string>> saved_;
};

// A session opened the way Start opens one (Parameters and Prepare through the entry point, the
// blocks locked, the work memory and session begun, the source image loaded), at the filter's
// defaults, on a document that must outlive it.
class Session {
 public:
  // dialog: the run shows the dialog, whose commands export; a run without it renders alone.
  explicit Session(qhost::Document* document, const qhost::HostOptions& options = qhost::HostOptions(),
                   bool dialog = true) {
    module.entry = PluginMain;
    host.reset(new qhost::Host(&module, document, options));
    qhost::prepareRecord(*host);
    if (qhost::callSelector(*host, filterSelectorParameters) != 0 ||
        qhost::callSelector(*host, filterSelectorPrepare) != 0)
      return;
    gModule.record = host->record.get();
    gModule.dataSlot = &host->dataSlot;
    gModule.result = &result;
    if (!lockPluginHandles() || !allocWorkMemory(gModule.data)) return;
    beginFilterSession(gModule.data);
    gModule.data->showDialog = dialog ? 1 : 0;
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
  // What the host was asked for so far.
  const std::vector<qhost::AdvanceRecord>& requests() const { return host->advanceLog; }

 private:
  PrivateTemporaryFolder temporary;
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

// The picture of an image's level 0, in unit range.
inline Picture imagePicture(PyramidImage* image) {
  Picture p{image->width, image->height, {}};
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      ColorRGBA c;
      readImagePixel(x, y, image, 0, &c);
      float* to = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
      to[0] = c.red;
      to[1] = c.green;
      to[2] = c.blue;
    }
  return p;
}

// The root mean square difference of two pictures over columns [x0, x1) of their first rows.
inline double regionRmse(const Picture& a, const Picture& b, int32_t x0, int32_t x1, int32_t rows) {
  double sum = 0;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(a.at(x, y, c)) - b.at(x, y, c);
        sum += d * d;
      }
  return std::sqrt(sum / (3.0 * rows * (x1 - x0)));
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
  picture = imagePicture(image);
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
  return regionRmse(a, b, 0, width, height);
}

// The filter rectangles hosts give: the whole document, or a selection's bounding box that does
// not start at the document's corner (a quarter of each side in, to the far edges), with
// floatCoord at its top-left.
enum class FilterBox { kWholeDocument, kSelectionBox };

inline const char* boxName(FilterBox box) {
  return box == FilterBox::kWholeDocument ? "whole document" : "selection box at an offset";
}

inline VRect boxRect(FilterBox box, int32_t width, int32_t height) {
  if (box == FilterBox::kWholeDocument) return VRect{0, 0, height, width};
  return VRect{height / 4, width / 4, height, width};
}

// Where the host says the filter rectangle lies: floatCoord at its top-left, or at 0 as some hosts
// leave it (the same over the whole document).
enum class FloatCoord { kAtCorner, kAtZero };

inline qhost::HostOptions boxOptions(FilterBox box, const qhost::Document& doc,
                                     FloatCoord floatCoord = FloatCoord::kAtCorner) {
  qhost::HostOptions options;
  if (box != FilterBox::kWholeDocument) {
    options.hasFilterRect = true;
    options.filterRect = boxRect(box, doc.width, doc.height);
  }
  if (floatCoord == FloatCoord::kAtZero) options.floatCoord = VPoint{0, 0};
  return options;
}

// A selection over the box's width: none outside the box nor left of a quarter of it, everything
// right of three quarters, rising evenly between.
inline void setGradientSelection(qhost::Document* doc, const VRect& box) {
  doc->mask.assign(static_cast<size_t>(doc->width) * doc->height, 0);
  const int32_t width = box.right - box.left;
  for (int32_t y = box.top; y < box.bottom; ++y)
    for (int32_t x = box.left; x < box.right; ++x) {
      const double u = (x - box.left + 0.5) / width;
      const double m = u <= 0.25 ? 0.0 : u >= 0.75 ? 1.0 : (u - 0.25) / 0.5;
      doc->mask[static_cast<size_t>(y) * doc->width + x] = static_cast<uint8_t>(std::lround(m * 255.0));
    }
}
inline void setGradientSelection(qhost::Document* doc) {
  setGradientSelection(doc, VRect{0, 0, doc->height, doc->width});
}

// The part of a picture inside a rectangle.
inline Picture cropPicture(const Picture& in, const VRect& r) {
  Picture out{r.right - r.left, r.bottom - r.top, {}};
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      for (int c = 0; c < 3; ++c) out.rgb.push_back(in.at(x, y, c));
  return out;
}

// The selection the session read with the document is the host's own inside the box, byte for
// byte.
inline void expectStoredSelectionIsTheHosts(const qhost::Document& doc, const VRect& box) {
  PyramidImage* stored = &gModule.data->workRecord->selection;
  ASSERT_TRUE(hasImageTiles(stored)) << "no selection was read";
  ASSERT_EQ(stored->width, box.right - box.left);
  ASSERT_EQ(stored->height, box.bottom - box.top);
  int32_t differing = 0;
  for (int32_t y = 0; y < stored->height; ++y)
    for (int32_t x = 0; x < stored->width; ++x) {
      const uint8_t host = doc.mask[static_cast<size_t>(y + box.top) * doc.width + x + box.left];
      const uint8_t kept = *pixelAddress<uint8_t>(stored, x, y, 0);
      if (host != kept && differing++ < 5)
        ADD_FAILURE() << "selection at " << x << "," << y << ": host " << int(host) << ", stored " << int(kept);
    }
  EXPECT_EQ(differing, 0);
}

// The bytes of a file, or "missing".
inline std::string fileText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "missing";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#if !defined(_WIN32)
extern "C" const char* qmHeadlessDialogLog();
extern "C" void qmClearHeadlessDialogLog();
#endif

// A PSD export of the whole render into path, started as the save dialog's answer starts it
// (exportPsdTellingFailure), of the given export kind: kExportKindChosenSize at width x height,
// kExportKindFilterSize at the filter's size. The export kind and size are left as they were.
// Natively the failure message is checked to be told exactly when the export fails. The Windows
// test programs carry no message templates: there the message opens nothing and returns at once,
// and the export's own status stands for it.
inline FileStatus exportPsd(const char* path, int32_t kind, int32_t width, int32_t height) {
  PluginParameters* p = gModule.parameters;
  const int32_t kept[3] = {p->exportFormat, p->exportRequest[kExportRequestWidth],
                           p->exportRequest[kExportRequestHeight]};
  p->exportFormat = kind;
  p->exportRequest[kExportRequestWidth] = width;
  p->exportRequest[kExportRequestHeight] = height;
  FileSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path);
#if !defined(_WIN32)
  qmClearHeadlessDialogLog();
#endif
  const FileStatus status = exportPsdTellingFailure(gModule.data, &spec);
#if !defined(_WIN32)
  const bool told = std::string(qmHeadlessDialogLog()).find(std::string("message ") + kPsdExportFailedMessage) !=
                    std::string::npos;
  EXPECT_EQ(told, status != kFileOk) << qmHeadlessDialogLog();
#endif
  p->exportFormat = kept[0];
  p->exportRequest[kExportRequestWidth] = kept[1];
  p->exportRequest[kExportRequestHeight] = kept[2];
  return status;
}

// The root mean square difference of two pictures of one size over the columns [x0, x1).
inline double columnsRmse(const Picture& a, const Picture& b, int32_t x0, int32_t x1) {
  return regionRmse(a, b, x0, x1, a.height);
}

// The export size the memory-dot pictures take: the document fitted to a long side of 600.
inline void dotPictureSize(int32_t width, int32_t height, int32_t* w, int32_t* h) {
  *w = width;
  *h = height;
  fitSizeToSide(w, h, 600);
}

#if !defined(_WIN32)
// A reader we did not write: psd-tools finds in the document's layer the render's colours inside
// the filter rectangle (in its unit scale: 8-bit / 255, 16-bit / 65535, floats as they are) and
// an opaque alpha. Natively only: the Windows trees have no python3 of their own.
inline void checkLayerWithPsdTools(const std::string& psdPath, const qhost::Document& render, const VRect& box) {
  std::vector<float> expected;
  const double scale = render.depth == 8 ? 255.0 : render.depth == 16 ? 32768.0 : 1.0;
  for (int32_t y = box.top; y < box.bottom; ++y)
    for (int32_t x = box.left; x < box.right; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double v = qhost::getSample(render, x, y, c);
        // The 16-bit layer stores doubled values, white as 65535.
        expected.push_back(render.depth == 16 ? static_cast<float>(v >= 32768 ? 1.0 : 2 * v / 65535.0)
                                              : static_cast<float>(v / scale));
      }
      expected.push_back(1.0f);
    }
  const std::string expectedPath = psdPath + ".f32";
  std::ofstream(expectedPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(expected.data()), static_cast<std::streamsize>(expected.size() * 4));
  const std::string command =
      "/usr/bin/python3 -c \"import sys, numpy as np; from psd_tools import PSDImage; "
      "psd = PSDImage.open(sys.argv[1]); got = list(psd)[0].numpy().astype(np.float64); "
      "want = np.fromfile(sys.argv[2], dtype='<f4').reshape(psd.height, psd.width, 4); "
      "print('diff', float(np.max(np.abs(got - want))))\" " +
      psdPath + " " + expectedPath + " 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  ASSERT_EQ(out.rfind("diff ", 0), 0u) << out;
  // Equal samples read the same: only the reader's own float rounding remains.
  EXPECT_LT(std::atof(out.c_str() + 5), 1e-6) << out;
}
#endif

}  // namespace export_suite

// An export at 600 pixels on the long side against the document's full render brought to the same
// size. The export renders a resampled source at its own size, so it cannot equal the scaled
// render: the resampling blurs a little, and each filter's effects work on the export's pixel grid
// (the local ranks and glows with radii scaled to it, the glow offset rounded to its pixels, the
// vignette's blur taken from other levels, the water's ripples and glints sampled at the picture's
// own points where the full render's finer detail averages away). The filter's bound
// (kExportSuiteBound) allows for its own effects with room to spare; the picture must also stay
// within a third of its distance to the corner crop that it would show if the export read the
// document's own images, and that corner must differ clearly from the whole. Under a selection's
// box the picture is of the box.
TEST(ExportRender, PictureOfAnotherSizeShowsTheWholeDocument) {
  using export_suite::FilterBox;
  const struct {
    int32_t width, height, depth;
    FilterBox box;
  } rows[] = {{3500, 400, 8, FilterBox::kWholeDocument},  {300, 200, 8, FilterBox::kWholeDocument},
              {300, 200, 16, FilterBox::kWholeDocument},  {300, 200, 32, FilterBox::kWholeDocument},
              {600, 400, 16, FilterBox::kSelectionBox},
#if !defined(_WIN32) || defined(_WIN64)
              // Not in the x86 build, which runs emulated ten to thirty times slower: this row
              // alone would take minutes there (the x64 build runs it).
              {3500, 400, 8, FilterBox::kSelectionBox},
#endif
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << kExportSuiteFilter << " " << row.width << " x " << row.height << ", "
                                    << row.depth << "-bit, " << export_suite::boxName(row.box));
    qhost::Document doc = export_suite::wavesDocument(row.width, row.height, row.depth);
    const VRect box = export_suite::boxRect(row.box, row.width, row.height);
    export_suite::Session session(&doc, export_suite::boxOptions(row.box, doc));
    ASSERT_TRUE(session.open);
    const int32_t boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
    int32_t w, h;
    export_suite::dotPictureSize(boxWidth, boxHeight, &w, &h);
    const export_suite::Picture exported = export_suite::renderExportPicture(w, h);
    ASSERT_EQ(exported.rgb.size(), static_cast<size_t>(w) * h * 3);
    renderToHost();
    ASSERT_EQ(session.result, 0);
    const export_suite::Picture full = export_suite::cropPicture(export_suite::documentPicture(doc), box);

    double close, crop;
    if (w <= boxWidth) {
      // Smaller: the render averaged down to the picture's size, and the render's corner of it.
      close = export_suite::rmse(exported, export_suite::boxDownscale(full, w, h), w, h);
      crop = export_suite::rmse(exported, full, w, h);
    } else {
      // Larger: the picture averaged down to the box's size, and its corner of that size.
      close = export_suite::rmse(export_suite::boxDownscale(exported, boxWidth, boxHeight), full, boxWidth,
                                 boxHeight);
      crop = export_suite::rmse(exported, full, boxWidth, boxHeight);
    }
    RecordProperty(std::string(kExportSuiteFilter) + "_" + std::to_string(row.width) + "_" +
                       std::to_string(row.depth) + (row.box == FilterBox::kSelectionBox ? "_box" : "") + "_rmse",
                   std::to_string(close) + " (corner " + std::to_string(crop) + ")");
    EXPECT_GT(crop, 0.1) << "the corner must differ from the whole";
    EXPECT_LT(close, crop / 3);
    EXPECT_LT(close, kExportSuiteBound);
  }
}

// The same exports under a selection that grows across the filter rectangle (none in its left
// quarter, all of its right quarter), the rectangle being the whole document or a selection's box
// at an offset. The selection read with the document is the host's. Where the selection is whole
// (the right fifth), the picture follows the full render within the filter's bound for an
// unselected export, and at most half as far as it lies from the unfiltered document (an export
// that took the selection as whole, or the document's corner, shows otherwise); where there is
// none (the left fifth), it is exactly the unfiltered document at the picture's size, the
// export's own source. The host is asked for nothing outside the document meanwhile.
TEST(ExportRender, PictureOfAnotherSizeShowsTheWholeSelection) {
  using export_suite::FilterBox;
  const struct {
    int32_t width, height, depth;
    FilterBox box;
  } rows[] = {{3500, 400, 8, FilterBox::kWholeDocument}, {3500, 400, 16, FilterBox::kWholeDocument},
              {300, 200, 8, FilterBox::kWholeDocument},  {300, 200, 16, FilterBox::kWholeDocument},
              {600, 400, 8, FilterBox::kSelectionBox},   {600, 400, 16, FilterBox::kSelectionBox},
              {600, 400, 32, FilterBox::kSelectionBox}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << kExportSuiteFilter << " " << row.width << " x " << row.height << ", "
                                    << row.depth << "-bit, " << export_suite::boxName(row.box));
    qhost::Document doc = export_suite::wavesDocument(row.width, row.height, row.depth);
    const VRect box = export_suite::boxRect(row.box, row.width, row.height);
    export_suite::setGradientSelection(&doc, box);
    const export_suite::Picture unfiltered = export_suite::cropPicture(export_suite::documentPicture(doc), box);
    export_suite::Session session(&doc, export_suite::boxOptions(row.box, doc));
    ASSERT_TRUE(session.open);
    export_suite::expectStoredSelectionIsTheHosts(doc, box);
    int32_t w, h;
    export_suite::dotPictureSize(unfiltered.width, unfiltered.height, &w, &h);

    // The unfiltered document at the picture's size, resampled as an export's source is.
    PyramidImage* resampled =
        newPyramidImage(gModule.data, w, h, gModule.data->engineImages[0].format, kEdgeClamp, false);
    ASSERT_NE(resampled, nullptr);
    copyImage(&gModule.data->engineImages[0], resampled);
    const export_suite::Picture source = export_suite::imagePicture(resampled);
    deletePyramidImage(&resampled);

    const size_t asked = session.requests().size();
    const export_suite::Picture exported = export_suite::renderExportPicture(w, h);
    ASSERT_EQ(exported.rgb.size(), static_cast<size_t>(w) * h * 3);
    for (size_t i = asked; i < session.requests().size(); ++i)
      for (const VRect& r : {session.requests()[i].inRect, session.requests()[i].maskRect}) {
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= row.width && r.bottom <= row.height)
            << "request " << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
      }
    renderToHost();  // the host's render applies the selection itself
    ASSERT_EQ(session.result, 0);
    const export_suite::Picture render = export_suite::cropPicture(export_suite::documentPicture(doc), box);

    // Nothing selected: the export's own source, exactly.
    const int32_t emptyEnd = w / 5;
    EXPECT_EQ(export_suite::columnsRmse(exported, source, 0, emptyEnd), 0.0);
    // All selected: the render, compared at the smaller of the two sizes.
    export_suite::Picture a = exported, b = render, c = unfiltered;
    if (w <= render.width) {
      b = export_suite::boxDownscale(render, w, h);
      c = export_suite::boxDownscale(unfiltered, w, h);
    } else {
      a = export_suite::boxDownscale(exported, render.width, render.height);
    }
    const int32_t fullStart = a.width * 4 / 5;
    const double close = export_suite::columnsRmse(a, b, fullStart, a.width);
    const double plain = export_suite::columnsRmse(a, c, fullStart, a.width);
    RecordProperty(std::string(kExportSuiteFilter) + "_selection_" + std::to_string(row.width) + "_" +
                       std::to_string(row.depth) + (row.box == FilterBox::kSelectionBox ? "_box" : "") + "_rmse",
                   std::to_string(close) + " (unfiltered " + std::to_string(plain) + ")");
    EXPECT_LT(close, kExportSuiteBound);
    EXPECT_LT(close, plain / 2);
  }
}

// The selection is read with the document only in a run that can export, the one that shows the
// dialog: a final render on its own keeps no copy of it and asks the host for no more of the
// mask than a corner pixel while it loads the document.
TEST(ExportRender, OnlyARunWithTheDialogReadsTheSelection) {
  using export_suite::FilterBox;
  for (FilterBox box : {FilterBox::kWholeDocument, FilterBox::kSelectionBox})
    for (bool dialog : {true, false}) {
      SCOPED_TRACE(testing::Message() << kExportSuiteFilter << ", " << export_suite::boxName(box)
                                      << (dialog ? ", with the dialog" : ", without the dialog"));
      qhost::Document doc = export_suite::wavesDocument(700, 300, 8);
      const VRect rect = export_suite::boxRect(box, doc.width, doc.height);
      export_suite::setGradientSelection(&doc, rect);
      export_suite::Session session(&doc, export_suite::boxOptions(box, doc), dialog);
      ASSERT_TRUE(session.open);
      if (dialog) {
        export_suite::expectStoredSelectionIsTheHosts(doc, rect);
        continue;
      }
      EXPECT_FALSE(hasImageTiles(&gModule.data->workRecord->selection));
      ASSERT_FALSE(session.requests().empty());
      for (const qhost::AdvanceRecord& r : session.requests())
        EXPECT_LE(int64_t(r.maskRect.right - r.maskRect.left) * (r.maskRect.bottom - r.maskRect.top), 1)
            << "mask asked for " << r.maskRect.left << "," << r.maskRect.top << " - " << r.maskRect.right << ","
            << r.maskRect.bottom;
    }
}

// A host that delivers the selection's mask for another rectangle than the one asked, or none,
// leaves the selection unknown: every export then fails and writes nothing (the PSD at the
// document's size, one at another size, a memory dot's picture), rather than show the filter
// applied everywhere; the session's own result stays.
TEST(ExportRender, AMaskForAnotherRectangleFailsTheExports) {
  using export_suite::FilterBox;
  const struct {
    const char* name;
    VPoint offset;
    bool withheld;
  } faults[] = {{"a mask one tile further right", {0, 512}, false},
                {"a mask one row further down", {1, 0}, false},
                {"no mask", {0, 0}, true}};
  for (FilterBox box : {FilterBox::kWholeDocument, FilterBox::kSelectionBox})
    for (const auto& fault : faults) {
      SCOPED_TRACE(testing::Message() << kExportSuiteFilter << ", " << export_suite::boxName(box) << ", "
                                      << fault.name);
      qhost::Document doc = export_suite::wavesDocument(160, 120, 8);
      const VRect rect = export_suite::boxRect(box, doc.width, doc.height);
      export_suite::setGradientSelection(&doc, rect);
      qhost::HostOptions options = export_suite::boxOptions(box, doc);
      options.maskOffset = fault.offset;
      options.withholdMask = fault.withheld;
      export_suite::Session session(&doc, options);
      ASSERT_TRUE(session.open);
      EXPECT_FALSE(hasImageTiles(&gModule.data->workRecord->selection));
      ScratchFolder folder("exportsuite-");
      const std::string same = folder.path + "/same.psd", other = folder.path + "/other.psd";
      const std::string dot = folder.path + "/dot 1.jpg";
      for (const std::string& path : {same, other, dot}) std::ofstream(path, std::ios::binary) << "old";
      EXPECT_NE(export_suite::exportPsd(same.c_str(), kExportKindChosenSize, rect.right - rect.left,
                                        rect.bottom - rect.top),
                kFileOk);
      EXPECT_NE(export_suite::exportPsd(other.c_str(), kExportKindChosenSize, 300, 200), kFileOk);
      FileSpec dotSpec{};
      std::snprintf(dotSpec.path, sizeof dotSpec.path, "%s", dot.c_str());
      FileStream file;
      ASSERT_EQ(openFileSpec(&dotSpec, &file, kFileForWriting, 0), kFileOk);
      ASSERT_EQ(writeMemoryDot(0), kFileOk);
      int32_t size[2];
      EXPECT_EQ(renderDotImage(0, &file, 600, size), kPsdNoExportImage);
      for (const std::string& path : {same, other, dot})
        EXPECT_TRUE(export_suite::fileText(path.c_str()) == "old") << path << " was replaced";
      EXPECT_EQ(session.result, 0);
    }
}

// An export whose render cannot be made (its work images missing, a step refused: here a session
// whose run has already failed) writes nothing: the PSD file and a memory dot's picture keep what
// they held, the export reports the failure, and the session's result is left as it was.
TEST(ExportRender, AnExportThatCannotRenderWritesNothing) {
  qhost::Document doc = export_suite::wavesDocument(96, 64, 8);
  export_suite::Session session(&doc);
  ASSERT_TRUE(session.open);
  ScratchFolder folder("exportsuite-");
  FileSpec psd{}, dot{};
  std::snprintf(psd.path, sizeof psd.path, "%s/kept.psd", folder.path.c_str());
  std::snprintf(dot.path, sizeof dot.path, "%s/dot 1.jpg", folder.path.c_str());
  for (const FileSpec* spec : {&psd, &dot}) std::ofstream(spec->path, std::ios::binary) << "old";
  setResult(memFullErr);
  bool done = true;
  EXPECT_NE(startPsdExport(gModule.data, &psd, &done), kFileOk);
  FileStream file;
  ASSERT_EQ(openFileSpec(&dot, &file, kFileForWriting, 0), kFileOk);
  int32_t size[2];
  ASSERT_EQ(writeMemoryDot(0), kFileOk);
  EXPECT_EQ(renderDotImage(0, &file, 600, size), kPsdNoExportImage);
  EXPECT_EQ(session.result, memFullErr);
  for (const FileSpec* spec : {&psd, &dot})
    EXPECT_TRUE(export_suite::fileText(spec->path) == "old") << spec->path << " was replaced";
  setResult(0);
}

// Every image an export makes (its own image, its source and selection at another size, a
// filter's images of the pass) may find no memory: each such failure in turn fails the export,
// which says so and writes nothing, and leaves the session's result as it was. An image the
// picture does not need (the scratch dot's own small picture) may go missing with the same file
// written. Under a selection's box, at another size than the document's, so that every image of
// the road is made.
TEST(ExportRender, AnExportWithoutMemoryForAnImageWritesNothing) {
  qhost::Document doc = export_suite::wavesDocument(400, 300, 8);
  const VRect box = export_suite::boxRect(export_suite::FilterBox::kSelectionBox, doc.width, doc.height);
  export_suite::setGradientSelection(&doc, box);
  export_suite::Session session(&doc, export_suite::boxOptions(export_suite::FilterBox::kSelectionBox, doc));
  ASSERT_TRUE(session.open);
  ScratchFolder folder("exportsuite-");
  const std::string psd = folder.path + "/other.psd", dot = folder.path + "/dot 1.jpg";
  ASSERT_EQ(writeMemoryDot(0), kFileOk);
  const auto exportTo = [&](const std::string& path) {
    if (path == psd) return export_suite::exportPsd(psd.c_str(), kExportKindChosenSize, 180, 120) == kFileOk;
    FileSpec spec{};
    std::snprintf(spec.path, sizeof spec.path, "%s", dot.c_str());
    FileStream file;
    if (openFileSpec(&spec, &file, kFileForWriting, 0) != kFileOk) return false;
    int32_t size[2];
    return renderDotImage(0, &file, 600, size) == kFileOk;
  };
  for (const std::string& path : {psd, dot}) {
    const char* road = path == psd ? "PSD at another size" : "memory dot picture";
    ASSERT_TRUE(exportTo(path)) << road;
    const std::string whole = export_suite::fileText(path.c_str());
    int32_t failed = 0;
    for (int32_t nth = 1;; ++nth) {
      SCOPED_TRACE(testing::Message() << kExportSuiteFilter << ", " << road << ", image " << nth << " without memory");
      std::ofstream(path, std::ios::binary) << "old";
      failImageCreation(nth);
      const bool written = exportTo(path);
      const bool refused = imageCreationWasRefused();
      failImageCreation(0);
      EXPECT_EQ(session.result, 0);
      const std::string text = export_suite::fileText(path.c_str());
      if (!refused || written) {
        EXPECT_TRUE(written) << "with memory for every image";
        EXPECT_TRUE(text == whole) << "the export differs from the one made with memory for every image";
        if (!refused) break;
        continue;
      }
      ++failed;
      EXPECT_TRUE(text == "old") << "the old file was replaced";
      ASSERT_LT(nth, 50) << "an export that makes images without end";
    }
    // At least the export's own image, its source and its selection at the picture's size.
    EXPECT_GE(failed, 3) << road;
  }
}

// Dot 25 holds the live settings, the session's thumbnail with them, while a presets folder is
// refreshed or the memory-dots page is made. Before any picture was drawn that is the empty
// picture, never the image's memory as it came. Here fresh memory comes filled with a pattern
// (glibc's perturbation; AddressSanitizer fills it itself): it may hold anything, zeros or an
// earlier session's picture alike.
TEST(ExportRender, ScratchDotBeforeAnyPictureHoldsTheEmptyPicture) {
  for (const bool page : {false, true}) {
    SCOPED_TRACE(page ? "the memory-dots page" : "a presets folder refreshed");
    qhost::Document doc = export_suite::wavesDocument(96, 64, 8);
    ScratchFolder folder("exportsuite-");
#if defined(__GLIBC__)
    mallopt(M_PERTURB, 0x5a);
#endif
    export_suite::Session session(&doc);
#if defined(__GLIBC__)
    mallopt(M_PERTURB, 0);
#endif
    ASSERT_TRUE(session.open);
    if (page) {
      ASSERT_EQ(writeMemoryDot(0), kFileOk);
      const int32_t filled[kMemoryDotCount] = {1};
      FileSpec html{};
      std::snprintf(html.path, sizeof html.path, "%s/dots.html", folder.path.c_str());
      ASSERT_EQ(writeMemoryDotsPage(&html, filled), kFileOk);
    } else {
      EXPECT_EQ(refreshPresetFolderAt((folder.path + "/").c_str(), nullptr), 0);
    }
    FileSpec dot25{};
    ASSERT_EQ(memoryDotFileName(&dot25, kScratchDot), kFileOk);
    PyramidImage stored;
    initPyramidImage(&stored, gModule.data);
    ASSERT_TRUE(loadSettingsThumbnail(&dot25, &stored, kThumbnailSide));
    resetThumbnailImage();
    int32_t differing = 0;
    for (int32_t y = 0; y < kThumbnailSide; ++y)
      for (int32_t x = 0; x < kThumbnailSide; ++x) {
        int32_t got[4], empty[4];
        readPixelRgba8(x, y, &stored, 0, got);
        readPixelRgba8(x, y, &gModule.data->thumbnailImage, 0, empty);
        for (int c = 0; c < 3; ++c)
          if (std::abs(got[c] - empty[c]) > 6 && differing++ < 5)
            ADD_FAILURE() << "at " << x << "," << y << ", channel " << c << ": " << got[c] << ", empty picture "
                          << empty[c];
      }
    EXPECT_EQ(differing, 0);
    freePyramidImage(&stored);
  }
}

// The PSD export at the filter rectangle's size writes, in its layer, exactly the samples the
// host's render of the same settings writes into the document, at every depth: 8-bit bytes,
// 16-bit values stored doubled (32768 as 65535), 32-bit floats bit for bit; with a selection too,
// and under a selection's box at an offset as well as over the whole document. Under the small
// box, a host that leaves floatCoord at 0 gets the same file and the same document, byte for byte.
TEST(ExportRender, PsdLayerHoldsTheDocumentRender) {
  using export_suite::FilterBox;
  using export_suite::FloatCoord;
#if !defined(_WIN32)
  const bool psdTools = havePsdTools();
#endif
  struct Row {
    int32_t width, height, depth;
    FilterBox box;
    bool selection;
    bool floatCoordAtZeroToo;
  };
  std::vector<Row> rows;
  for (FilterBox box : {FilterBox::kWholeDocument, FilterBox::kSelectionBox})
    for (int32_t depth : {8, 16, 32})
      for (bool selection : {false, true})
        rows.push_back(Row{96, 64, depth, box, selection, box == FilterBox::kSelectionBox});
  // A paint program's document with a selection that does not touch its corner.
  rows.push_back(Row{600, 400, 8, FilterBox::kSelectionBox, true, false});
  for (const Row& row : rows) {
    const FilterBox box = row.box;
    const int32_t depth = row.depth;
    const bool selection = row.selection;
    SCOPED_TRACE(testing::Message() << kExportSuiteFilter << " " << row.width << " x " << row.height << ", "
                                    << depth << "-bit, " << export_suite::boxName(box)
                                    << (selection ? ", under a selection" : ""));
    qhost::Document doc = export_suite::wavesDocument(row.width, row.height, depth);
    const VRect rect = export_suite::boxRect(box, doc.width, doc.height);
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (selection) export_suite::setGradientSelection(&doc, rect);
    const qhost::Document unfiltered = doc;
    ScratchFolder folder("exportsuite-");
    // The layer exported and the document rendered in one session.
    const auto exportAndRender = [&](FloatCoord floatCoord, qhost::Document* document, PsdBytes* psd) {
      export_suite::Session session(document, export_suite::boxOptions(box, *document, floatCoord));
      ASSERT_TRUE(session.open);
      if (selection) export_suite::expectStoredSelectionIsTheHosts(*document, rect);
      FileSpec spec{};
      std::snprintf(spec.path, sizeof spec.path, "%s/layer.psd", folder.path.c_str());
      bool done = true;
      ASSERT_EQ(startPsdExport(gModule.data, &spec, &done), kFileOk);
      std::ifstream in(spec.path, std::ios::binary);
      psd->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      renderToHost();
      ASSERT_EQ(session.result, 0);
    };
    PsdBytes psd;
    exportAndRender(FloatCoord::kAtCorner, &doc, &psd);
    if (HasFatalFailure()) return;
    const ParsedPsd p = parsePsd(psd);
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.width, width);
    ASSERT_EQ(p.height, height);
    ASSERT_EQ(p.planeAt.size(), 4u);  // alpha, red, green, blue
    int32_t differing = 0;
    for (int c = 0; c < 3; ++c)
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const size_t i = static_cast<size_t>(y) * width + x;
          const size_t at = p.planeAt[1 + c];
          const uint8_t* sample = qhost::sampleAddress(doc, x + rect.left, y + rect.top, c);
          uint32_t stored, rendered;
          if (depth == 8) {
            stored = psd[at + i];
            rendered = *sample;
          } else if (depth == 16) {
            stored = readBE16(psd, at + 2 * i);
            uint16_t v;
            std::memcpy(&v, sample, 2);
            rendered = v >= 32768 ? 65535u : 2u * v;
          } else {
            stored = readBE32(psd, at + 4 * i);
            std::memcpy(&rendered, sample, 4);
          }
          if (stored != rendered && differing++ < 5)
            ADD_FAILURE() << "channel " << c << " at " << x << "," << y << ": layer " << stored << ", render "
                          << rendered;
        }
    EXPECT_EQ(differing, 0);
#if !defined(_WIN32)
    if (psdTools) export_suite::checkLayerWithPsdTools(folder.path + "/layer.psd", doc, rect);
#endif
    if (row.floatCoordAtZeroToo) {
      SCOPED_TRACE("floatCoord at 0");
      qhost::Document atZero = unfiltered;
      PsdBytes psdAtZero;
      exportAndRender(FloatCoord::kAtZero, &atZero, &psdAtZero);
      EXPECT_TRUE(psdAtZero == psd) << "the layer differs from the one with floatCoord at the box's corner";
      EXPECT_TRUE(atZero.pixels == doc.pixels) << "the render differs from the one with floatCoord at the box's corner";
    }
  }
#if !defined(_WIN32)
  // Our own reading of the layer has run at every depth; the outside reader's has not.
  if (!psdTools) QM_SKIP_WITHOUT_READER("psd-tools");
#endif
}

namespace export_suite {

// The picture of a JPEG file of width x height, as its decoder reads it.
inline Picture jpegFilePicture(const std::string& path, int32_t width, int32_t height) {
  const std::string bytes = fileText(path.c_str());
  PyramidImage image;
  initPyramidImage(&image, gModule.data);
  Picture picture;
  if (!createImage(&image, width, height, kFormatRgba8, kEdgeClamp)) return picture;
  if (decodeJpegToImage(&image, VRect{0, 0, height, width}, reinterpret_cast<const uint8_t*>(bytes.data()),
                        static_cast<int32_t>(bytes.size())) == 0)
    picture = imagePicture(&image);
  freePyramidImage(&image);
  return picture;
}

}  // namespace export_suite

// The exports the dialog's own commands make, under a selection's box at an offset (floatCoord
// at its corner): the PSD of the filter's PSD command holds in its layer exactly the samples the
// host's render writes inside the box, and no failure is told; a memory dot's picture (the
// memory-dots page's) shows the box's render within the bounds of a picture of another size.
TEST(ExportRender, TheCommandsExportsUnderASelectionBoxShowTheRender) {
  using export_suite::FilterBox;
  SCOPED_TRACE(kExportSuiteFilter);
  qhost::Document doc = export_suite::wavesDocument(96, 64, 8);
  const VRect box = export_suite::boxRect(FilterBox::kSelectionBox, doc.width, doc.height);
  const int32_t boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
  ScratchFolder folder("exportsuite-");
  const std::string psdPath = folder.path + "/layer.psd", dotPath = folder.path + "/dot 1.jpg";
  int32_t size[2] = {0, 0};
  {
    export_suite::Session session(&doc, export_suite::boxOptions(FilterBox::kSelectionBox, doc));
    ASSERT_TRUE(session.open);
    // The PSD command: the size dialog's answer at its proposed size (the filter rectangle's)
    // where the filter asks for a size, else the save dialog's answer at the filter's size.
    const VRect& filter = gModule.data->exportRect;
    const int32_t kind = kAsksPsdExportSize ? kExportKindChosenSize : kExportKindFilterSize;
    ASSERT_EQ(export_suite::exportPsd(psdPath.c_str(), kind, filter.right - filter.left, filter.bottom - filter.top),
              kFileOk);
    ASSERT_EQ(writeMemoryDot(0), kFileOk);
    FileSpec dotSpec{};
    std::snprintf(dotSpec.path, sizeof dotSpec.path, "%s", dotPath.c_str());
    FileStream file;
    ASSERT_EQ(openFileSpec(&dotSpec, &file, kFileForWriting, 0), kFileOk);
    ASSERT_EQ(renderDotImage(0, &file, kDotPictureSide, size), kFileOk);
    renderToHost();
    ASSERT_EQ(session.result, 0);
  }

  // The layer's colour planes against the render's inside the box, one plane at a time.
  const std::string text = export_suite::fileText(psdPath.c_str());
  const ParsedPsd psd = parsePsd(PsdBytes(text.begin(), text.end()));
  ASSERT_TRUE(psd.ok) << psd.error;
  ASSERT_TRUE(psd.width == boxWidth && psd.height == boxHeight) << psd.width << " x " << psd.height;
  ASSERT_EQ(psd.planeAt.size(), 4u);  // alpha, red, green, blue
  for (int c = 0; c < 3; ++c) {
    std::string rendered;
    for (int32_t y = box.top; y < box.bottom; ++y)
      for (int32_t x = box.left; x < box.right; ++x)
        rendered += static_cast<char>(*qhost::sampleAddress(doc, x, y, c));
    EXPECT_TRUE(text.compare(psd.planeAt[1 + c], rendered.size(), rendered) == 0) << "the layer's channel " << c;
  }

  int32_t w, h;
  export_suite::dotPictureSize(boxWidth, boxHeight, &w, &h);
  ASSERT_EQ(size[0], w);
  ASSERT_EQ(size[1], h);
  const export_suite::Picture dot = export_suite::jpegFilePicture(dotPath, w, h);
  ASSERT_EQ(dot.rgb.size(), static_cast<size_t>(w) * h * 3) << "the dot's picture does not decode";
  // Larger than the box: the picture averaged down to the box's size, and its corner of that size.
  const export_suite::Picture render = export_suite::cropPicture(export_suite::documentPicture(doc), box);
  const double close = export_suite::rmse(export_suite::boxDownscale(dot, boxWidth, boxHeight), render,
                                          boxWidth, boxHeight);
  const double corner = export_suite::rmse(dot, render, boxWidth, boxHeight);
  RecordProperty(std::string(kExportSuiteFilter) + "_dot_box_rmse",
                 std::to_string(close) + " (corner " + std::to_string(corner) + ")");
  EXPECT_GT(corner, 0.1) << "the corner must differ from the whole";
  EXPECT_LT(close, corner / 3);
  EXPECT_LT(close, kExportSuiteBound);
}
