// Nimbrel end to end through the stand-in host: renders at every depth, the same for one worker
// and for many, flat greys that agree across depths, the spread and offset of the glow, and the
// scripting descriptor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "filterrun.h"
#include "qhost/host.h"
#include "qhost/module.h"
#include "qhost/system.h"

namespace {

using e2e::DescriptorValue;
using e2e::fingerprint;
using e2e::integerKey;
using qhost::Document;
using qhost::Host;
using qhost::HostOptions;

DescriptorValue glueKey(uint32_t code) { return e2e::enumKey("GLUE", "GLty", code); }

struct Sliders {
  int32_t colorize, haze, dreaminess, hues, blur;
};
std::vector<DescriptorValue> scripted(const Sliders& s) {
  return {integerKey("0001", s.colorize), integerKey("0003", s.blur), integerKey("0004", s.haze),
          integerKey("0005", s.dreaminess), integerKey("0006", s.hues)};
}
const Sliders kDefaults{100, 75, 30, 75, 130};

class Nimbrel : public e2e::FilterRun {
 protected:
  static void SetUpTestSuite() { loadFilter("nimbrel"); }
};

Document flatDocument(int32_t size, int32_t depth, int32_t colors, float unit) {
  Document doc = qhost::makeDocument(size, size, depth, colors, false);
  const float full = qhost::fullSampleValue(doc);
  const float sample = depth == 32 ? unit : std::floor(unit * full + 0.5f);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x)
      for (int32_t p = 0; p < colors; ++p) qhost::setSample(doc, x, y, p, sample);
  return doc;
}

// One worker and eight give the same pixels. The fingerprints let runs of the Windows modules
// be compared with this one.
TEST_F(Nimbrel, SameResultForOneAndManyWorkers) {
  const struct {
    const char* name;
    int32_t depth, colors;
    bool alpha;
  } documents[] = {
      {"RGB 8", 8, 3, false},   {"RGB 8 with transparency", 8, 3, true}, {"RGB 16", 16, 3, false},
      {"grey 16 with transparency", 16, 1, true}, {"RGB 32", 32, 3, false}, {"grey 8", 8, 1, false},
  };
  for (const auto& d : documents) {
    Document original = qhost::makeDocument(300, 200, d.depth, d.colors, d.alpha);
    qhost::fillTestPattern(original);
    const std::vector<DescriptorValue> values = scripted(Sliders{140, 30, 60, 50, 40});
    Document one = original, many = original;
    EXPECT_EQ(render(&one, values, 1).result, 0) << d.name;
    EXPECT_EQ(render(&many, values, 8).result, 0) << d.name;
    EXPECT_NE(one.pixels, original.pixels) << d.name;
    EXPECT_EQ(one.pixels, many.pixels) << d.name;
    std::printf("nimbrel fingerprint %s %016llx\n", d.name,
                static_cast<unsigned long long>(fingerprint(one.pixels)));
  }
}

// Flat greys render to the same values at 8, 16 and 32 bits, within one 8-bit step, over a grid
// of the sliders; 32-bit values above 1 are compared as the 1 that the other depths store. The
// greys lie side by side in bands wider than the blur's reach, so the middle of each is flat.
TEST_F(Nimbrel, FlatGreyAgreesAcrossDepths) {
  const int32_t greys[] = {0, 64, 128, 200, 255};
  const int32_t band = 24;
  const int32_t depths[3] = {8, 16, 32};
  Document documents[3];
  for (int d = 0; d < 3; ++d) {
    documents[d] = qhost::makeDocument(band * 5, band, depths[d], 3, false);
    const float full = qhost::fullSampleValue(documents[d]);
    for (int32_t y = 0; y < band; ++y)
      for (int32_t x = 0; x < band * 5; ++x) {
        const float unit = greys[x / band] / 255.0f;
        const float sample = depths[d] == 32 ? unit : std::floor(unit * full + 0.5f);
        for (int32_t p = 0; p < 3; ++p) qhost::setSample(documents[d], x, y, p, sample);
      }
  }
  double worst = 0;
  for (int32_t hues : {0, 75})
    for (int32_t colorize : {0, 100, 200})
      for (int32_t haze : {0, 100})
        for (int32_t dreaminess : {0, 30, 100}) {
          const std::vector<DescriptorValue> values = scripted(Sliders{colorize, haze, dreaminess, hues, 6});
          Document rendered[3] = {documents[0], documents[1], documents[2]};
          for (Document& doc : rendered) ASSERT_EQ(render(&doc, values, 1).result, 0);
          for (int g = 0; g < 5; ++g) {
            float unit[3];
            for (int d = 0; d < 3; ++d) {
              const float v = qhost::getSample(rendered[d], g * band + band / 2, band / 2, 1) /
                              qhost::fullSampleValue(rendered[d]);
              unit[d] = v < 1.0f ? v : 1.0f;
            }
            for (int d = 1; d < 3; ++d) {
              const double steps = std::fabs(unit[d] - unit[0]) * 255.0;
              if (steps > worst) worst = steps;
              EXPECT_LE(steps, 1.0) << "grey " << greys[g] << ", hues " << hues << ", colorize " << colorize
                                    << ", haze " << haze << ", dreaminess " << dreaminess << ", "
                                    << depths[d] << "-bit " << unit[d] * 255.0f << " against 8-bit "
                                    << unit[0] * 255.0f;
            }
          }
        }
  std::printf("nimbrel flat grey: largest difference %.3f 8-bit steps\n", worst);
}

// White under its own glow stays white: exactly when the fold keeps white (hues 0), within one
// step at the defaults, whose fold turns white into 187.
TEST_F(Nimbrel, WhiteStaysWhite) {
  for (int32_t depth : {8, 16, 32}) {
    for (int32_t hues : {0, 75}) {
      Document doc = flatDocument(20, depth, 3, 1.0f);
      Sliders s = kDefaults;
      s.hues = hues;
      ASSERT_EQ(render(&doc, scripted(s)).result, 0);
      const float v = qhost::getSample(doc, 10, 10, 0) / qhost::fullSampleValue(doc);
      if (hues == 0) {
        EXPECT_FLOAT_EQ(v, 1.0f) << depth << "-bit";
      } else {
        EXPECT_GE(v * 255.0f, 254.0f) << depth << "-bit";
      }
    }
  }
}

// A white square on black: its glow reaches dark pixels within the blur's reach and not beyond,
// and lies 4 pixels down and right of the square, since each pixel reads the glow 4 pixels up
// and to the left.
TEST_F(Nimbrel, GlowSpreadsAroundABrightSquare) {
  Document doc = qhost::makeDocument(160, 160, 8, 3, false);
  const int32_t c = 80;
  for (int32_t y = c - 4; y <= c + 4; ++y)
    for (int32_t x = c - 4; x <= c + 4; ++x)
      for (int32_t p = 0; p < 3; ++p) qhost::setSample(doc, x, y, p, 255);
  Sliders s = kDefaults;
  s.hues = 0;
  s.blur = 60;  // radius 20
  ASSERT_EQ(render(&doc, scripted(s)).result, 0);
  const float near = qhost::getSample(doc, c + 4 + 12, c + 4, 0);
  EXPECT_GT(near, 0.0f);
  EXPECT_EQ(qhost::getSample(doc, c + 4 - 12, c + 4, 0), near) << "the glow is centred 4 pixels right";
  EXPECT_EQ(qhost::getSample(doc, c + 4, c + 4 + 12, 1), qhost::getSample(doc, c + 4, c + 4 - 12, 1))
      << "and 4 pixels down";
  EXPECT_EQ(qhost::getSample(doc, c + 60, c, 0), 0.0f) << "beyond the blur's reach";
  EXPECT_EQ(qhost::getSample(doc, 5, 5, 2), 0.0f);
}

// Scripted values are clamped to their ranges, change the picture, and come back in the
// descriptor Finish records, in their order.
TEST_F(Nimbrel, ScriptedValuesAndTheRecordedDescriptor) {
  Document base = qhost::makeDocument(120, 80, 8, 3, false);
  qhost::fillTestPattern(base);
  Document plain = base, scriptedDoc = base;
  ASSERT_EQ(render(&plain, {}).result, 0);
  std::vector<DescriptorValue> values = scripted(Sliders{500, 10, 60, 20, 40});
  values.push_back(glueKey(fourCharCode("GL05")));
  ASSERT_EQ(render(&scriptedDoc, values).result, 0);
  EXPECT_NE(plain.pixels, scriptedDoc.pixels);

  const std::vector<DescriptorValue>& written = written_;
  ASSERT_EQ(written.size(), 6u);
  const struct {
    uint32_t key;
    int32_t integer;
  } expected[] = {{fourCharCode("0001"), 200}, {fourCharCode("GLUE"), 0},   {fourCharCode("0003"), 40},
                  {fourCharCode("0004"), 10},  {fourCharCode("0005"), 60}, {fourCharCode("0006"), 20}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(written[i].key, expected[i].key) << i;
    if (i != 1) {
      EXPECT_EQ(written[i].integer, expected[i].integer) << i;
    }
  }
  EXPECT_EQ(written[1].enumType, fourCharCode("GLty"));
  EXPECT_EQ(written[1].enumValue, fourCharCode("GL05"));
}

}  // namespace
