// Merrowin end to end through the stand-in host: both styles at every depth, the same for one
// worker and for many, the water below the horizon, and the scripting descriptor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filterrun.h"
#include "qhost/host.h"
#include "qhost/module.h"
#include "qhost/system.h"

namespace {

using e2e::DescriptorValue;
using e2e::fingerprint;
using e2e::floatKey;
using e2e::integerKey;
using qhost::Document;
using qhost::Host;
using qhost::HostOptions;

class Merrowin : public e2e::FilterRun {
 protected:
  static void SetUpTestSuite() { loadFilter("merrowin"); }

  // Merrowin asks the host for no input per piece: a run of one piece makes one request to write
  // it back, and more only when the framework reads the picture into the engine's source image.
  static bool sourceReachesTheEngine() {
    Document doc = qhost::makeDocument(64, 48, 8, 3, false);
    qhost::fillTestPattern(doc);
    qhost::setProcessorCount(1);
    Host host(&module_, &doc);
    runScripted(host, {});
    return host.advanceStateCalls > 1;
  }
};

std::vector<DescriptorValue> styleKeys(int32_t style) {
  return {integerKey("0022", style), floatKey("0020", 20.0), floatKey("0018", 0.8)};
}

// One worker and eight give the same pixels in both styles at every depth. The fingerprints let
// runs on other platforms be compared with this one.
TEST_F(Merrowin, SameResultForOneAndManyWorkers) {
  ASSERT_TRUE(sourceReachesTheEngine()) << "the source image never reached the engine";
  const struct {
    const char* name;
    int32_t depth, colors;
    bool alpha;
  } documents[] = {
      {"RGB 8", 8, 3, false},
      {"RGB 16 with transparency", 16, 3, true},
      {"RGB 32", 32, 3, false},
      {"grey 8", 8, 1, false},
  };
  for (const auto& d : documents) {
    Document original = qhost::makeDocument(300, 200, d.depth, d.colors, d.alpha);
    qhost::fillTestPattern(original);
    for (int32_t style : {1, 2}) {
      Document one = original, many = original;
      EXPECT_EQ(render(&one, styleKeys(style), 1).result, 0) << d.name;
      EXPECT_EQ(render(&many, styleKeys(style), 8).result, 0) << d.name;
      EXPECT_EQ(one.pixels, many.pixels) << d.name << ", style " << style;
      std::printf("merrowin fingerprint %s style %d %016llx\n", d.name, style,
                  static_cast<unsigned long long>(fingerprint(one.pixels)));
    }
  }
}

// The picture above the horizon stays; the water below it changes the picture, differently in
// the two styles.
TEST_F(Merrowin, WaterBelowTheHorizon) {
  ASSERT_TRUE(sourceReachesTheEngine()) << "the source image never reached the engine";
  Document original = qhost::makeDocument(160, 120, 8, 3, false);
  qhost::fillTestPattern(original);
  Document simple = original, complex = original;
  ASSERT_EQ(render(&simple, styleKeys(1), 4).result, 0);
  ASSERT_EQ(render(&complex, styleKeys(2), 4).result, 0);
  // Above the water every pixel is the source read through the sampler: close to the original.
  auto rowDifference = [&](const Document& doc, int32_t y) {
    double sum = 0;
    for (int32_t x = 0; x < doc.width; ++x)
      for (int32_t p = 0; p < 3; ++p) sum += std::fabs(qhost::getSample(doc, x, y, p) - qhost::getSample(original, x, y, p));
    return sum / (doc.width * 3) / qhost::fullSampleValue(doc);
  };
  // Horizon 50 and offset 20: the offset line lies a little below the middle.
  for (const Document* doc : {&simple, &complex}) {
    EXPECT_LT(rowDifference(*doc, 5), 0.02);
    EXPECT_GT(rowDifference(*doc, 110), 0.05);
  }
  EXPECT_NE(simple.pixels, complex.pixels);
}

// Finish records every key with its type, the version first.
TEST_F(Merrowin, RecordedDescriptor) {
  Document doc = qhost::makeDocument(64, 48, 8, 3, false);
  qhost::fillTestPattern(doc);
  ASSERT_EQ(render(&doc, {integerKey("0016", 1234), floatKey("0021", 30.0)}, 2).result, 0);
  const std::vector<DescriptorValue>& written = written_;
  ASSERT_EQ(written.size(), 38u);
  EXPECT_EQ(written[0].key, fourCharCode("Vers"));
  EXPECT_EQ(written[0].integer, 45);
  EXPECT_EQ(written[16].key, fourCharCode("0016"));
  EXPECT_EQ(written[16].integer, 1234);
  EXPECT_EQ(written[21].key, fourCharCode("0021"));
  EXPECT_DOUBLE_EQ(written[21].number, 30.0);
  EXPECT_EQ(written[14].enumType, fourCharCode("GLty"));
}

}  // namespace
