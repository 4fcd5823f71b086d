// Orvella end to end through the stand-in host: the built-in sample at every depth, the same
// pixels for one worker and for many, grey documents and transparency, small filter rectangles,
// and the scripting descriptor both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filterrun.h"
#include "qhost/host.h"
#include "qhost/imagefile.h"
#include "qhost/module.h"
#include "qhost/system.h"

namespace {

using e2e::DescriptorValue;
using e2e::fingerprint;
using e2e::integerKey;
using qhost::Document;
using qhost::Host;
using qhost::HostOptions;

DescriptorValue glueKey(const char (&code)[5]) { return e2e::enumKey("GLUE", "GLty", fourCharCode(code)); }

class Orvella : public e2e::FilterRun {
 protected:
  static void SetUpTestSuite() { loadFilter("orvella"); }

  static Document sample(int32_t depth, bool grey = false, bool alpha = false) {
    Document doc;
    qhost::ReadOptions options;
    options.depth = depth;
    options.grey = grey;
    options.alpha = alpha;
    std::string error;
    EXPECT_TRUE(qhost::loadSamplePicture(options, &doc, &error)) << error;
    return doc;
  }
};

// The built-in sample at defaults: one worker and eight give the same pixels. The fingerprints
// let the Windows modules' runs be compared with the native one.
TEST_F(Orvella, SampleAtEveryDepthSameForOneAndManyWorkers) {
  const struct {
    const char* name;
    int32_t depth;
    bool grey, alpha;
  } documents[] = {
      {"RGB 8", 8, false, false},   {"RGB 16", 16, false, false}, {"RGB 32", 32, false, false},
      {"grey 8", 8, true, false},   {"RGB 8 with transparency", 8, false, true},
      {"grey 16 with transparency", 16, true, true},
  };
  for (const auto& d : documents) {
    SCOPED_TRACE(d.name);
    const Document original = sample(d.depth, d.grey, d.alpha);
    Document one = original, many = original;
    EXPECT_EQ(render(&one, {}, 1).result, 0);
    EXPECT_EQ(render(&many, {}, 8).result, 0);
    EXPECT_NE(one.pixels, original.pixels);
    EXPECT_EQ(one.pixels, many.pixels);
    std::printf("orvella fingerprint %s %016llx\n", d.name, static_cast<unsigned long long>(fingerprint(one.pixels)));
  }
}

// The equalisation brings out detail: a low-contrast picture comes out with a wider spread.
TEST_F(Orvella, LowContrastComesOutWider) {
  Document doc = qhost::makeDocument(200, 150, 8, 3, false);
  for (int32_t y = 0; y < doc.height; ++y)
    for (int32_t x = 0; x < doc.width; ++x)
      for (int32_t p = 0; p < 3; ++p) qhost::setSample(doc, x, y, p, 110.0f + ((x / 5 + y / 7) % 3) * 8.0f);
  ASSERT_EQ(render(&doc, {}, 4).result, 0);
  float low = 255, high = 0;
  for (int32_t y = 20; y < 130; ++y)
    for (int32_t x = 20; x < 180; ++x) {
      const float v = qhost::getSample(doc, x, y, 1);
      low = v < low ? v : low;
      high = v > high ? v : high;
    }
  EXPECT_GT(high - low, 60.0f);
}

// Filter rectangles of one pixel, one column and one row change only themselves.
TEST_F(Orvella, SmallFilterRectangles) {
  const VRect rects[] = {{10, 10, 11, 11}, {0, 5, 120, 6}, {7, 0, 8, 160}, {30, 40, 90, 150}};
  for (const VRect& r : rects) {
    Document doc = qhost::makeDocument(160, 120, 8, 3, true);
    qhost::fillTestPattern(doc);
    const Document original = doc;
    HostOptions options;
    options.hasFilterRect = true;
    options.filterRect = r;
    EXPECT_EQ(render(&doc, {}, 4, options).result, 0);
    for (int32_t y = 0; y < doc.height; ++y)
      for (int32_t x = 0; x < doc.width; ++x) {
        if (y >= r.top && y < r.bottom && x >= r.left && x < r.right) continue;
        for (int32_t p = 0; p < 4; ++p) ASSERT_EQ(qhost::getSample(doc, x, y, p), qhost::getSample(original, x, y, p));
      }
  }
}

// Scripted values change the picture; Finish writes every key in order, blend mode as 'GLty'.
TEST_F(Orvella, ScriptedValuesAndTheRecordedDescriptor) {
  const Document base = sample(8);
  Document defaults = base, scripted = base;
  ASSERT_EQ(render(&defaults, {}, 2).result, 0);
  ASSERT_EQ(render(&scripted, {integerKey("0014", 77), integerKey("0001", 0), integerKey("0002", 255), glueKey("GL09")}, 2).result, 0);
  EXPECT_NE(defaults.pixels, scripted.pixels);

  const std::vector<DescriptorValue>& written = written_;
  ASSERT_EQ(written.size(), 19u);
  const std::string keys[] = {"0001", "0002", "0003", "0004", "0005", "0006", "0007", "0008", "0009", "0010",
                               "0011", "0012", "0013", "0014", "0015", "0016", "GLUE", "0018", "0019"};
  for (size_t i = 0; i < written.size(); ++i) {
    const uint32_t k = written[i].key;
    EXPECT_EQ(std::string({char(k >> 24), char(k >> 16), char(k >> 8), char(k)}), keys[i]) << i;
  }
  EXPECT_EQ(written[13].integer, 77);
  EXPECT_EQ(written[0].integer, 0);
  EXPECT_EQ(written[1].integer, 255);
  EXPECT_EQ(written[6].integer, 20);  // a key the descriptor lacked: its default
  EXPECT_EQ(written[16].type, fourCharCode("enum"));
  EXPECT_EQ(written[16].enumType, fourCharCode("GLty"));
  EXPECT_EQ(written[16].enumValue, fourCharCode("GL09"));
}

}  // namespace
