// The source footprint sampler: level choice, probes along the ellipse, the offset line.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "footprint.h"
#include "imaging/samplers.h"
#include "merrowin_fixture.h"

namespace {

using namespace merrowin_test;

struct Sampler {
  // The members are built in declaration order, so the tables and the source exist before the
  // constructor body makes the scene from them. Simple style, blur and dither are then switched
  // off, so the footprint takes the complex-style probes with no random level choice.
  Sampler() : tables(makeTables(1841)), source(256, 128), scene(new WaterScene()) {
    MerrowinParameters m = defaultMerrowin();
    makeScene(scene.get(), m, *tables, source.image);
    scene->simpleStyle = 0;
    scene->sampleBlur = 0;
    scene->dither = 0;
  }
  const PyramidImage* image() const { return &source.image; }
  float W() const { return static_cast<float>(source.image.width); }
  float H() const { return static_cast<float>(source.image.height); }
  // The footprint vectors are given in pixels and divided by the image size to get unit lengths. A
  // vector of 2 pixels across is 2/256. The position u, v is already in unit coordinates.
  ColorRGBA sample(float f1u, float f1v, float f2u, float f2v, float u, float v, int missing = 0) {
    const float f1[2] = {f1u / W(), f1v / H()}, f2[2] = {f2u / W(), f2v / H()};
    return sampleSourceFootprint(scene.get(), image(), f1, f2, u, v, missing);
  }
  std::unique_ptr<WaveNoiseTables> tables;
  SourceImage source;
  std::unique_ptr<WaterScene> scene;
};

void expectColour(const ColorRGBA& a, const ColorRGBA& b, const char* what, float tolerance = 1e-6f) {
  EXPECT_NEAR(a.red, b.red, tolerance) << what;
  EXPECT_NEAR(a.green, b.green, tolerance) << what;
  EXPECT_NEAR(a.blue, b.blue, tolerance) << what;
  EXPECT_NEAR(a.alpha, b.alpha, tolerance) << what;
}

// Red, green and blue are combined as root mean square, alpha as a plain mean. For reds 0.3 and
// 0.4 the result is sqrt((0.09 + 0.16) / 2), about 0.354.
ColorRGBA rootMeanSquare(const std::vector<ColorRGBA>& probes) {
  double s[4] = {0, 0, 0, 0};
  for (const ColorRGBA& c : probes) {
    s[0] += double(c.red) * c.red;
    s[1] += double(c.green) * c.green;
    s[2] += double(c.blue) * c.blue;
    s[3] += c.alpha;
  }
  double n = static_cast<double>(probes.size());
  return ColorRGBA{float(std::sqrt(s[0] / n)), float(std::sqrt(s[1] / n)), float(std::sqrt(s[2] / n)), float(s[3] / n)};
}

TEST(Footprint, PositionsThatAreNotNumbersGiveTransparentBlack) {
  Sampler s;
  // NaN or an infinity in either coordinate must give transparent black.
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    ColorRGBA c = s.sample(2, 0, 0, 2, bad, 0.5f);
    EXPECT_EQ(c.alpha, 0.0f);
    EXPECT_EQ(c.red, 0.0f);
    c = s.sample(2, 0, 0, 2, 0.5f, bad);
    EXPECT_EQ(c.alpha, 0.0f);
  }
}

TEST(Footprint, MissingOrZeroVectorsTakeOneProbeAtThePreviousLevel) {
  Sampler s;
  const ColorRGBA expected = sampleLevelBlend(s.image(), 1, 0.5f, 0.3f, 0.4f);
  // lastLevel 1.5 splits into level 1 with fraction 0.5. It is set again before each call because
  // a sample can change it, as the simple-style test shows.
  s.scene->lastLevel = 1.5f;
  expectColour(s.sample(0, 0, 0, 0, 0.3f, 0.4f, kMissingFirst | kMissingSecond), expected, "missing");
  s.scene->lastLevel = 1.5f;
  expectColour(s.sample(0, 0, 0, 0, 0.3f, 0.4f), expected, "zero vectors");
  s.scene->lastLevel = 1.5f;
  expectColour(s.sample(NAN, 0, 0, INFINITY, 0.3f, 0.4f), expected, "vectors that are not numbers");
}

TEST(Footprint, EllipseRatioDecidesTheProbes) {
  Sampler s;
  const float u = 0.4f, v = 0.2f;
  // Minor half-axis 2 pixels: level 1. Ratio 1.1: one probe.
  expectColour(s.sample(2.2f, 0, 0, 2, u, v), sampleLevelBlend(s.image(), 1, 0, u, v), "ratio 1.1");
  // Ratio 1.3: two probes 0.2 M apart along the major axis.
  const float half = 0.5f * 0.2f * 2.6f / s.W();
  std::vector<ColorRGBA> probes = {sampleLevelBlend(s.image(), 1, 0, u - half, v),
                                   sampleLevelBlend(s.image(), 1, 0, u + half, v)};
  expectColour(s.sample(2.6f, 0, 0, 2, u, v), rootMeanSquare(probes), "ratio 1.3");
  // A minor axis below half a pixel reads level 0.
  expectColour(s.sample(0.2f, 0, 0, 0.2f, u, v), sampleLevelBlend(s.image(), 0, 0, u, v), "tiny");
}

TEST(Footprint, BlurMovesTowardsTheCoarsestLevel) {
  Sampler s;
  // With sampleBlur at 1 the footprint is expected to read the top level with fraction 0.
  s.scene->sampleBlur = 1.0f;
  const int32_t top = s.image()->topLevel;
  expectColour(s.sample(2, 0, 0, 2, 0.6f, 0.3f), sampleLevelBlend(s.image(), top, 0, 0.6f, 0.3f), "blur 1");
}

TEST(Footprint, SimpleStyleLevelFromTheLargestComponent) {
  Sampler s;
  s.scene->simpleStyle = 1;
  // The largest component is 8, so the level is log2 8, about 3. The whole part and the fraction
  // are taken from the same fastLog2 value the sampler is compared against.
  const float level = fastLog2(8.0f);
  const int32_t whole = static_cast<int32_t>(level);
  expectColour(s.sample(8, 1, 0, 1, 0.5f, 0.3f), sampleLevelBlend(s.image(), whole, level - whole, 0.5f, 0.3f), "simple");
  EXPECT_EQ(s.scene->lastLevel, 0.0f);
}

TEST(Footprint, ProbesStopAtTheOffsetLine) {
  Sampler s;
  // A long ellipse along v whose probes straddle the offset line (horizontal, unspun).
  const float lineV = s.scene->offsetLine[3];
  // The ellipse runs 20 pixels along v, and its 10 probes are spaced 20/9 pixels apart. The minor
  // half-axis is 2 pixels, which gives level 1.
  const float step = (20.0f / 9.0f) / s.H();
  const float v = lineV + 0.45f * step;  // the line falls between two probes
  const float u = 0.5f;
  std::vector<ColorRGBA> above, all;
  for (int k = 0; k < 10; ++k) {
    // The probes sit at lineV + (k - 4.05) steps. k from 0 to 4 falls above the line, with k = 4
    // at -0.05 of a step, and k = 5 falls 0.95 of a step below it: 5 probes kept.
    const float pv = static_cast<float>(v + (k - 4.5) * step);
    ColorRGBA c = sampleLevelBlend(s.image(), 1, 0, u, pv);
    all.push_back(c);
    if (pv < lineV) above.push_back(c);
  }
  ASSERT_EQ(above.size(), 5u);
  const ColorRGBA got = s.sample(0, 20, 2, 0, u, v);
  expectColour(got, rootMeanSquare(above), "kept above the line", 1e-5f);
  // Green varies with v, so the mean of the kept probes differs from the mean of all 10. This
  // shows the cut changes the result.
  EXPECT_GT(std::fabs(got.green - rootMeanSquare(all).green), 1e-4f);
}

TEST(Footprint, DitheredProbeReadsOneOfTwoLevels) {
  Sampler s;
  for (int hash : {0, 37, 74}) {
    const ColorRGBA c = sampleLevelDithered(*s.tables, s.image(), 1, 0.5f, 0.3f, 0.7f, hash);
    const ColorRGBA a = sampleImageBilinear(0.3f, 0.7f, s.image(), 1);
    const ColorRGBA b = sampleImageBilinear(0.3f, 0.7f, s.image(), 2);
    // Red and blue must match the bilinear read of level 1 or of level 2, for each of the three
    // hashes.
    EXPECT_TRUE((c.red == a.red && c.blue == a.blue) || (c.red == b.red && c.blue == b.blue)) << hash;
  }
}

TEST(FootprintChoice, LongestAndWidestCandidates) {
  struct Row {
    const char* name;
    float c[4][2];
    float f1[2], f2[2];
  } rows[] = {
      {"cell footprint longest", {{1, 0}, {0, 1}, {3, 0}, {0, 2}}, {0, 2}, {3, 0}},
      {"derivatives longest", {{4, 0}, {0, 1}, {1, 0}, {0, 0.5f}}, {0, 1}, {4, 0}},
      // Equal lengths: the earlier candidate stays.
      {"ties keep the first", {{0, 2}, {2, 0}, {-2, 0}, {0, -2}}, {2, 0}, {0, 2}},
  };
  for (const Row& r : rows) {
    float f1[2], f2[2];
    // In every row f2 takes the longest candidate, and on equal lengths the earlier candidate
    // wins. f1 is the candidate at right angles to f2.
    chooseFootprint(r.c, 4, f1, f2);
    EXPECT_EQ(f2[0], r.f2[0]) << r.name;
    EXPECT_EQ(f2[1], r.f2[1]) << r.name;
    EXPECT_EQ(f1[0], r.f1[0]) << r.name;
    EXPECT_EQ(f1[1], r.f1[1]) << r.name;
  }
}

TEST(SegmentCrossing, WhereASegmentMeetsALine) {
  const double a0[2] = {0, 0}, a1[2] = {1, 0};
  const double b0[2] = {0.25, -1}, b1[2] = {0.25, 1};
  // The result is the fraction along the first segment: the x-axis segment meets x = 0.25 a
  // quarter of the way along. Parallel segments give 0.5.
  EXPECT_DOUBLE_EQ(segmentCrossing(a0, a1, b0, b1), 0.25);
  const double p0[2] = {0, 1}, p1[2] = {1, 1};  // parallel
  EXPECT_DOUBLE_EQ(segmentCrossing(a0, a1, p0, p1), 0.5);
}

}  // namespace
