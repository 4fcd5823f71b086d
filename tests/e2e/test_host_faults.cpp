// The four filters against hosts and documents a paint program should never send: modes that do
// not fit the depth, non-finite samples, misbehaving selector sequences and rectangles. None of
// them may corrupt the host's memory or hand back a non-finite sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "qhost/descriptorstore.h"
#include "qhost/host.h"
#include "qhost/module.h"
#include "qhost/system.h"

namespace {

using qhost::Document;
using qhost::Host;
using qhost::HostOptions;

const char* const kFilters[] = {"orvella", "nimbrel", "merrowin", "sombrant"};

class HostFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(qhost::loadModule(&modules_[i], qhost::moduleBesideExecutable(kFilters[i]), &error)) << error;
    qhost::setEnvironment("QM_PROCESSORS", "3");
  }
  static void TearDownTestSuite() {
    for (qhost::Module& m : modules_) qhost::unloadModule(&m);
    qhost::setEnvironment("QM_PROCESSORS", "");
  }
  static qhost::Module modules_[4];
};
qhost::Module HostFaults::modules_[4];

bool emptyRect(const Rect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }

// A document whose mode is not the one its depth implies is refused with 1 before any sample is
// read or written; a supported one at the same depth runs.
TEST_F(HostFaults, ModesThatDoNotFitTheDepthAreRefused) {
  struct Row {
    const char* name;
    int32_t depth;
    int16_t mode;
    int16_t result;
  };
  const Row rows[] = {
      {"Lab at 8 bits", 8, plugInModeLabColor, 1},
      {"CMYK at 8 bits", 8, plugInModeCMYKColor, 1},
      {"indexed", 8, plugInModeIndexedColor, 1},
      {"duotone", 8, plugInModeDuotone, 1},
      {"RGB mode at 16 bits", 16, plugInModeRGBColor, 1},
      {"16-bit RGB mode at 8 bits", 8, plugInModeRGB48, 1},
      {"Lab at 16 bits", 16, plugInModeLab48, 1},
      {"grey mode at 32 bits", 32, plugInModeGrayScale, 1},
      {"32-bit RGB mode at 16 bits", 16, plugInModeRGB96, 1},
      {"16-bit RGB", 16, plugInModeRGB48, 0},
      {"32-bit RGB", 32, plugInModeRGB96, 0},
  };
  for (int f = 0; f < 4; ++f) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(kFilters[f]) + ", " + row.name);
      Document doc = qhost::makeDocument(40, 30, row.depth, 3, true);
      qhost::fillTestPattern(doc);
      const Document original = doc;
      HostOptions options;
      options.imageMode = row.mode;
      options.revertOnError = false;  // a refused document must be untouched by the module itself
      Host host(&modules_[f], &doc, options);
      const qhost::RunReport report = qhost::runFilter(host);
      EXPECT_EQ(report.startResult, row.result);
      if (row.result != 0) {
        EXPECT_EQ(doc.pixels, original.pixels);
        EXPECT_TRUE(emptyRect(host.record->inRect));
        EXPECT_TRUE(emptyRect(host.record->outRect));
      } else {
        EXPECT_NE(doc.pixels, original.pixels);
      }
      EXPECT_TRUE(qhost::leakReport(host).clean()) << qhost::describeLeaks(host);
    }
  }
}

// A rectangle lies inside another (an empty one anywhere).
bool within(const VRect& r, const VRect& bounds) {
  return r.bottom <= r.top || r.right <= r.left ||
         (r.top >= bounds.top && r.left >= bounds.left && r.bottom <= bounds.bottom && r.right <= bounds.right);
}

// A filter rectangle reaching past the image filters exactly its part inside the image, as if the
// host had sent that part: the work is sized by it (a 65535 x 65535 rectangle over a 48 x 36 image
// holds no gigabytes) and nothing outside the document is asked for; so too where the host leaves
// floatCoord at 0 rather than at the rectangle's corner.
TEST_F(HostFaults, FilterRectanglesReachingPastTheImage) {
  struct Row {
    const char* name;
    int32_t bigDocument;  // -1: the 16-bit fields, which hold at most 32767
    VRect rect, inside;
  };
  const VRect image{0, 0, 36, 48};
  const Row rows[] = {
      {"65535 x 65535 in the big-document record", 1, {0, 0, 65535, 65535}, image},
      {"65535 x 65535 in the 16-bit fields", -1, {0, 0, 65535, 65535}, image},
      {"past every edge", 1, {-20000, -20000, 20000, 20000}, image},
      {"partly above and left of the image", -1, {-10, -10, 20, 20}, {0, 0, 20, 20}},
      {"partly below and right of the image", 1, {20, 30, 500, 700}, {20, 30, 36, 48}},
  };
  Document base = qhost::makeDocument(48, 36, 8, 3, false);
  qhost::fillTestPattern(base);
  // An empty scripted descriptor: the defaults, whatever last-used settings other runs left.
  auto render = [&](int f, Document* doc, int32_t bigDocument, const VRect& rect, bool floatCoordAtZero = false) {
    HostOptions options;
    options.bigDocument = bigDocument;
    options.hasFilterRect = true;
    options.filterRect = rect;
    if (floatCoordAtZero) options.floatCoord = VPoint{0, 0};
    Host host(&modules_[f], doc, options);
    qhost::DescriptorStore store;
    qhost::attachDescriptorStore(host, store, plugInDialogDontDisplay);
    qhost::setPlayedDescriptor(store, qhost::makeDescriptor(host, {}));
    EXPECT_EQ(qhost::runFilter(host).result, 0);
    if (store.parameters.descriptor) host.handleProcs.disposeProc(store.parameters.descriptor);
    store.parameters.descriptor = nullptr;
    EXPECT_TRUE(qhost::leakReport(host).clean()) << qhost::describeLeaks(host);
    return host.advanceLog;
  };
  for (int f = 0; f < 4; ++f) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(kFilters[f]) + ", " + row.name);
      Document stretched = base, atZero = base, sent = base;
      for (const bool floatCoordAtZero : {false, true})
        for (const qhost::AdvanceRecord& a :
             render(f, floatCoordAtZero ? &atZero : &stretched, row.bigDocument, row.rect, floatCoordAtZero)) {
          EXPECT_TRUE(within(a.inRect, image));
          EXPECT_TRUE(within(a.outRect, image));
        }
      render(f, &sent, row.bigDocument, row.inside);
      EXPECT_NE(sent.pixels, base.pixels);
      EXPECT_EQ(stretched.pixels, sent.pixels);
      EXPECT_EQ(atZero.pixels, sent.pixels) << "floatCoord at 0";
    }
  }
}

// Every sample of a float document, as the host holds it.
std::vector<float> floatSamples(const Document& doc) {
  std::vector<float> v(doc.pixels.size() / sizeof(float));
  std::memcpy(v.data(), doc.pixels.data(), v.size() * sizeof(float));
  return v;
}

// Non-finite input samples count as 0 and a non-finite transparency as opaque, before any engine
// maths: a document sprinkled with them filters exactly like one holding those values. Huge finite
// samples give a finite result too.
TEST_F(HostFaults, NonFiniteSamples) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float odd[] = {nan, inf, -inf, -nan};
  const float huge[] = {1e20f, -1e20f, 3e38f, std::numeric_limits<float>::max(), 6e4f, -3e38f};
  Document clean = qhost::makeDocument(64, 48, 32, 3, true);
  qhost::fillTestPattern(clean);
  Document dirty = clean, large = clean;
  int32_t n = 0;
  for (int32_t y = 0; y < clean.height; ++y)
    for (int32_t x = (y * 5) % 7; x < clean.width; x += 7, ++n) {
      const int32_t plane = n % 4;
      qhost::setSample(dirty, x, y, plane, odd[n % 4]);
      qhost::setSample(clean, x, y, plane, plane == 3 ? 1.0f : 0.0f);
      qhost::setSample(large, x, y, plane, huge[n % 6]);
    }
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(kFilters[f]);
    Document outputs[3] = {clean, dirty, large};
    const char* names[3] = {"clean", "non-finite", "huge"};
    for (int d = 0; d < 3; ++d) {
      Host host(&modules_[f], &outputs[d]);
      ASSERT_EQ(qhost::runFilter(host).result, 0) << names[d];
      int32_t nonFinite = 0;
      for (float v : floatSamples(outputs[d])) nonFinite += std::isfinite(v) ? 0 : 1;
      EXPECT_EQ(nonFinite, 0) << names[d];
    }
    EXPECT_NE(outputs[0].pixels, clean.pixels);
    EXPECT_EQ(outputs[1].pixels, outputs[0].pixels);
  }
}

// Every numeric scripting key of every filter, played as a float far outside any range (or not a
// number) and as the extreme integers: the run succeeds, its pixels stay finite, and the module
// records only finite values.
TEST_F(HostFaults, ScriptedValuesOutsideEveryRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const double floats[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e300, 1e243};
  const int32_t integers[] = {INT32_MIN, INT32_MAX};
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(kFilters[f]);
    Document base = qhost::makeDocument(12, 10, 32, 3, true);
    qhost::fillTestPattern(base);
    // The module's own descriptor names its keys and their types.
    auto run = [&](const std::vector<qhost::DescriptorValue>* played, std::vector<qhost::DescriptorValue>* written) {
      Document doc = base;
      Host host(&modules_[f], &doc);
      qhost::DescriptorStore store;
      qhost::attachDescriptorStore(host, store, plugInDialogDontDisplay);
      if (played) qhost::setPlayedDescriptor(store, qhost::makeDescriptor(host, *played));
      const int16_t result = qhost::runFilter(host).result;
      *written = qhost::descriptorValues(host, store.parameters.descriptor);
      if (store.parameters.descriptor) host.handleProcs.disposeProc(store.parameters.descriptor);
      int32_t nonFinite = 0;
      for (float v : floatSamples(doc)) nonFinite += std::isfinite(v) ? 0 : 1;
      EXPECT_EQ(nonFinite, 0);
      return result;
    };
    std::vector<qhost::DescriptorValue> keys, written;
    ASSERT_EQ(run(nullptr, &keys), 0);
    ASSERT_FALSE(keys.empty());
    // Each value for every numeric key at once, then not-a-number for one key at a time.
    std::vector<std::vector<qhost::DescriptorValue>> descriptors;
    auto numericKeysAs = [&](uint32_t type, double number, int32_t integer, uint32_t only) {
      std::vector<qhost::DescriptorValue> played;
      for (const qhost::DescriptorValue& key : keys) {
        if (key.type != fourCharCode("long") && key.type != fourCharCode("doub")) continue;
        if (only != 0 && key.key != only) continue;
        qhost::DescriptorValue c;
        c.key = key.key;
        c.type = type;
        c.number = number;
        c.integer = integer;
        played.push_back(c);
      }
      if (!played.empty()) descriptors.push_back(played);
    };
    for (double v : floats) numericKeysAs(fourCharCode("doub"), v, 0, 0);
    for (int32_t v : integers) numericKeysAs(fourCharCode("long"), 0, v, 0);
    for (const qhost::DescriptorValue& key : keys) numericKeysAs(fourCharCode("doub"), floats[0], 0, key.key);
    for (const std::vector<qhost::DescriptorValue>& played : descriptors) {
      SCOPED_TRACE(qhost::formatDescriptor(played));
      ASSERT_EQ(run(&played, &written), 0);
      for (const qhost::DescriptorValue& w : written)
        if (w.type == fourCharCode("doub")) EXPECT_TRUE(std::isfinite(w.number)) << qhost::formatDescriptor({w});
    }
  }
}

}  // namespace
