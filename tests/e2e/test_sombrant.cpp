// Sombrant end to end through the stand-in host: renders at every depth in both qualities,
// the same for one worker and for many, tiny filter rectangles, and the scripting descriptor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filterrun.h"
#include "qhost/host.h"
#include "qhost/module.h"
#include "qhost/resources.h"
#include "qhost/system.h"

namespace {

using e2e::DescriptorValue;
using e2e::booleanKey;
using e2e::fingerprint;
using e2e::floatKey;
using e2e::integerKey;
using qhost::Document;
using qhost::Host;
using qhost::HostOptions;

// Builds an enum descriptor value under key SBky, of enum type SBty, from a four-character code;
// the array-reference parameter accepts only a literal of exactly four characters plus its
// terminator.
DescriptorValue shapeKey(const char (&code)[5]) { return e2e::enumKey("SBky", "SBty", fourCharCode(code)); }

// The module is loaded once for the whole suite, so every test below runs against the same loaded
// filter; render, written_ and module_ are members of e2e::FilterRun.
class Sombrant : public e2e::FilterRun {
 protected:
  static void SetUpTestSuite() { loadFilter("sombrant"); }
};

// One worker and eight give the same pixels; high quality differs from normal quality. The
// fingerprints let runs on other platforms be compared with this one.
TEST_F(Sombrant, SameResultForOneAndManyWorkers) {
  // Each entry gives bits per channel, colour channel count and whether an alpha channel is added,
  // so the table covers depths 8, 16 and 32 in grey and RGB.
  const struct {
    const char* name;
    int32_t depth, colors;
    bool alpha;
  } documents[] = {
      {"RGB 8", 8, 3, false},          {"RGB 8 with transparency", 8, 3, true},
      {"RGB 16", 16, 3, false},        {"grey 16 with transparency", 16, 1, true},
      {"RGB 32", 32, 3, false},        {"grey 8", 8, 1, false},
  };
  for (const auto& d : documents) {
    Document original = qhost::makeDocument(300, 200, d.depth, d.colors, d.alpha);
    qhost::fillTestPattern(original);
    // Index 0 holds the normal-quality result and index 1 the high-quality one, compared once both
    // are made.
    std::vector<uint8_t> byQuality[2];
    for (int quality = 0; quality < 2; ++quality) {
      // The boolean under 0021 is the only value that changes between the two passes, so any
      // difference between byQuality[0] and byQuality[1] comes from it.
      const std::vector<DescriptorValue> values = {integerKey("0007", 80), integerKey("0011", 60),
                                         integerKey("0010", 30), booleanKey("0021", quality == 1)};
      // Both renders start from the original's pixels, so any difference between them can only
      // come from the worker count.
      Document one = original, many = original;
      // The third argument is the worker count, 1 here and 8 on the next line; a result of 0 means
      // the render succeeded.
      EXPECT_EQ(render(&one, values, 1).result, 0) << d.name;
      EXPECT_EQ(render(&many, values, 8).result, 0) << d.name;
      // Guards against a render that leaves the image untouched, which would make the
      // one-versus-many equality below pass trivially.
      EXPECT_NE(one.pixels, original.pixels) << d.name;
      EXPECT_EQ(one.pixels, many.pixels) << d.name << (quality ? ", high quality" : ", normal");
      byQuality[quality] = one.pixels;
      // The fingerprint is printed as 16 hex digits so that the line can be matched across runs.
      std::printf("sombrant fingerprint %s %s %016llx\n", d.name, quality ? "high" : "normal",
                  static_cast<unsigned long long>(fingerprint(one.pixels)));
    }
    EXPECT_NE(byQuality[0], byQuality[1]) << d.name;
  }
}

// Filter rectangles of one pixel, one column and one row.
TEST_F(Sombrant, TinyFilterRectangles) {
  // Fields are top, left, bottom, right, with bottom and right exclusive: a single pixel at
  // (10,10), row 5 across all 300 columns, column 7 down all rows, and row 0.
  const VRect rects[] = {{10, 10, 11, 11}, {0, 5, 300, 6}, {7, 0, 8, 300}, {0, 0, 300, 1}};
  for (const VRect& r : rects) {
    for (int quality = 0; quality < 2; ++quality) {
      // A fresh document each pass, 8-bit RGB with alpha, so there are four planes, matching p < 4
      // below.
      Document doc = qhost::makeDocument(300, 300, 8, 3, true);
      qhost::fillTestPattern(doc);
      const Document original = doc;
      HostOptions options;
      options.hasFilterRect = true;
      options.filterRect = r;
      // Only the quality key is given, so every other value stays at the filter's default; four
      // workers split the rectangle.
      const qhost::RunReport report = render(&doc, {booleanKey("0021", quality == 1)}, 4, options);
      EXPECT_EQ(report.result, 0) << r.top << "," << r.left << " " << r.bottom << "," << r.right;
      // Only the rectangle may change.
      for (int32_t y = 0; y < doc.height; ++y)
        for (int32_t x = 0; x < doc.width; ++x) {
          // Pixels inside the half-open rectangle are skipped; every other sample must match the
          // copy taken before the render.
          if (y >= r.top && y < r.bottom && x >= r.left && x < r.right) continue;
          // Planes 0 to 2 are the colours and plane 3 is the alpha channel added by makeDocument.
          for (int32_t p = 0; p < 4; ++p)
            ASSERT_EQ(qhost::getSample(doc, x, y, p), qhost::getSample(original, x, y, p));
        }
    }
  }
}

// The scripted shape and centre move the effect; Finish records every key with its type.
TEST_F(Sombrant, ScriptedValuesAndTheRecordedDescriptor) {
  Document base = qhost::makeDocument(120, 80, 8, 3, false);
  qhost::fillTestPattern(base);
  Document round = base, tall = base;
  // An empty value list renders with the defaults, giving the reference image for the default
  // shape.
  ASSERT_EQ(render(&round, {}, 2).result, 0);
  // Sets the shape to SB03, the enumeration value named tall in the dictionary, together with a
  // float and an integer value.
  ASSERT_EQ(render(&tall, {shapeKey("SB03"), floatKey("0019", 0.25), integerKey("0008", 100)}, 2).result, 0);
  EXPECT_NE(round.pixels, tall.pixels);

  // The checks below match the values passed to the second render, so written_ holds what that
  // render's Finish recorded.
  const std::vector<DescriptorValue>& written = written_;
  // There are 21 recorded keys, the same count as the parameters the scripting dictionary
  // declares.
  ASSERT_EQ(written.size(), 21u);
  EXPECT_EQ(written[9].key, fourCharCode("0021"));
  EXPECT_EQ(written[9].type, fourCharCode("bool"));
  EXPECT_EQ(written[18].key, fourCharCode("SBky"));
  EXPECT_EQ(written[18].enumValue, fourCharCode("SB03"));
  EXPECT_EQ(written[19].type, fourCharCode("doub"));
  EXPECT_DOUBLE_EQ(written[19].number, 0.25);
  // Index 7 holds 100, the integer passed under 0008.
  EXPECT_EQ(written[7].integer, 100);
}

#if defined(_WIN32)
// The module's PiPL and scripting dictionary as a Windows host reads them.
TEST_F(Sombrant, PiplAndScriptingDictionary) {
  ASSERT_TRUE(module_.hasPipl);
  const qhost::PiplInfo& pipl = module_.pipl;
  EXPECT_EQ(pipl.name, "Sombrant");
  EXPECT_EQ(pipl.category, "Quillmark");
  EXPECT_EQ(pipl.terminologyClass, fourCharCode("QVsb"));
  EXPECT_EQ(pipl.terminologyEvent, fourCharCode("QVsb"));
  // Every listed mode must be accepted and mode 7 must be refused.
  for (int16_t mode : {1, 3, 10, 11, 16, 17}) EXPECT_TRUE(qhost::piplSupportsMode(pipl, mode)) << mode;
  EXPECT_FALSE(qhost::piplSupportsMode(pipl, 7));
  // The first byte of the row for cases 1, 2, 4 and 5 must be nonzero; row 2, for case 3, must be
  // zero.
  for (int c : {1, 2, 4, 5}) EXPECT_NE(pipl.filterCaseInfo[c - 1][0], 0) << c;
  EXPECT_EQ(pipl.filterCaseInfo[2][0], 0);

  qhost::AeteInfo aete;
  std::string error;
  ASSERT_TRUE(qhost::parseAete(module_.aete.data(), module_.aete.size(), &aete, &error)) << error;
  EXPECT_EQ(aete.eventName, "Sombrant");
  EXPECT_EQ(aete.eventDescription, "Makes images moody");
  EXPECT_EQ(aete.eventClass, fourCharCode("QVsb"));
  ASSERT_EQ(aete.parameters.size(), 21u);
  for (const qhost::AeteParameter& p : aete.parameters) {
    // Every parameter is declared long except GLUE and SBky, whose types are the two enumerations
    // checked below.
    const bool glue = p.key == fourCharCode("GLUE"), shape = p.key == fourCharCode("SBky");
    const uint32_t type = glue ? fourCharCode("GLty") : shape ? fourCharCode("SBty") : fourCharCode("long");
    EXPECT_EQ(p.type, type) << p.name;
  }
  EXPECT_EQ(aete.parameters[19].name, "X center");
  ASSERT_EQ(aete.enumerations.size(), 2u);
  EXPECT_EQ(aete.enumerations[0].type, fourCharCode("GLty"));
  // GLty has 61 values and SBty has three; the third SBty value uses the same code that shapeKey
  // passes above.
  EXPECT_EQ(aete.enumerations[0].values.size(), 61u);
  EXPECT_EQ(aete.enumerations[1].type, fourCharCode("SBty"));
  ASSERT_EQ(aete.enumerations[1].values.size(), 3u);
  EXPECT_EQ(aete.enumerations[1].values[2].name, "tall");
  EXPECT_EQ(aete.enumerations[1].values[2].key, fourCharCode("SB03"));
}
#endif

}  // namespace
