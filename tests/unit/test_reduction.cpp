// The 6 x 6 pyramid reduction, the float reduction and the image-operation dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/scheduler.h"
#include "imaging/imageops.h"
#include "imaging/reduction.h"
#include "imaging/samplers.h"
#include "test_pyramid_util.h"

namespace {

// The weights sum to 10 + 162 + 648 + 648 + 162 + 10 = 1640. The integer path divides by 1630
// instead, and the zero corners are skipped without a read.
const int32_t kWeights[6][6] = {{0, 1, 4, 4, 1, 0},       {1, 16, 64, 64, 16, 1},
                                {4, 64, 256, 256, 64, 4}, {4, 64, 256, 256, 64, 4},
                                {1, 16, 64, 64, 16, 1},   {0, 1, 4, 4, 1, 0}};

// The reduction of one destination pixel written out the plain way: per-pixel clamped reads,
// each product and partial sum in single precision truncated after every addition.
void referencePixel(const PyramidImage* image, int32_t level, int32_t x, int32_t y, double out[4]) {
  const int32_t format = image->format;
  // Triple16 skips the weights: it sums a 2 x 2 block, halves the first two channels and quarters
  // the third, so a flat block of 22 gives 88 / 2 = 44.
  if (format == kFormatTriple16) {
    double s[4] = {0, 0, 0, 0};
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        double c[4];
        getRaw(image, level, 2 * x + dx, 2 * y + dy, c);
        for (int k = 0; k < 3; ++k) s[k] += c[k];
      }
    for (int k = 0; k < 3; ++k) {
      int32_t v = static_cast<int32_t>(s[k]) / (k < 2 ? 2 : 4);
      // Clamped to the signed range -32767..32767.
      out[k] = v < -32767 ? -32767 : v > 32767 ? 32767 : v;
    }
    out[3] = 0;
    return;
  }
  const bool isFloat = format == kFormatGreyFloat || format == kFormatRgbaFloat;
  // truncatedSums feeds the integer formats and exactSums the float ones.
  int32_t truncatedSums[4] = {0, 0, 0, 0};
  double exactSums[4] = {0, 0, 0, 0};
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) {
      if (kWeights[j][i] == 0) continue;
      double c[4];
      // Destination x covers source columns 2x - 2 .. 2x + 3, so pixels near the border read
      // outside the level and rely on clamped reads.
      getRaw(image, level, 2 * x - 2 + i, 2 * y - 2 + j, c);
      for (int k = 0; k < 4; ++k) {
        exactSums[k] += kWeights[j][i] * c[k];
        // Every step goes to float and back to int, so once a sum passes 2^24 it can no longer be
        // held exactly and low bits are lost.
        truncatedSums[k] = static_cast<int32_t>(static_cast<float>(truncatedSums[k]) +
                                                static_cast<float>(kWeights[j][i]) * static_cast<float>(c[k]));
      }
    }
  for (int k = 0; k < 4; ++k) {
    const int32_t truncated = truncatedSums[k];
    const double exact = exactSums[k];
    if (isFloat) {
      // Float formats divide by the true weight sum 1640 and clamp to 0..65535.
      float v = static_cast<float>(exact / 1640.0);
      out[k] = v < 0 ? 0 : v > 65535 ? 65535 : v;
    } else {
      const float top = (format == kFormatGrey8 || format == kFormatRgba8) ? 255.0f : 32768.0f;
      // Dividing by 1630 instead of 1640 lifts flat values by about 0.6 percent, which is why some
      // levels in FlatImagesLevelByLevel creep up.
      float v = static_cast<float>(truncated) * (1.0f / 1630.0f);
      // Clamped to the format's top before truncation, so 255 and 32768 stay the largest stored
      // values.
      int32_t stored = static_cast<int32_t>(v > top ? top : v);
      out[k] = stored < 0 ? 0 : stored;
    }
  }
}

TEST(Reduction, MatchesThePlainFormulaAcrossTileSeams) {
  const int32_t formats[] = {kFormatGrey8, kFormatGrey16,   kFormatRgba8,     kFormatRgba16,
                             kFormatGreyFloat, kFormatRgbaFloat, kFormatTriple16};
  for (int32_t format : formats) {
    TestImage image(530, 520, format);
    // The seed differs per format.
    fillRandom(image.get(), 0, 11 + format);
    // Bright 16-bit windows pass 2^24 and take the truncating float steps.
    if (format == kFormatGrey16 || format == kFormatRgba16) {
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
          // At 32768 the weighted sum reaches 32768 * 1640 = 53739520; the small per-pixel changes
          // make different sums lose different low bits.
          const double c[4] = {32768.0 - (x * 7 + y) % 300, 32000.0 + x, 31111.0, 32768.0};
          putRaw(image.get(), 0, x, y, c);
        }
    }
    // All of level 1 is reduced in one call, then every destination pixel is checked against
    // referencePixel.
    reducePyramidLevel(image.get(), 0, levelRect(image.get(), 1));
    int mismatches = 0;
    for (int32_t y = 0; y < image->levelHeight[1]; ++y)
      for (int32_t x = 0; x < image->levelWidth[1]; ++x) {
        double want[4], got[4];
        referencePixel(image.get(), 0, x, y, want);
        getRaw(image.get(), 1, x, y, got);
        const int channels = image->channels;
        // Only the channels the format has are compared; the first four mismatches are reported
        // and the rest only counted.
        for (int k = 0; k < channels; ++k)
          if (want[k] != got[k] && ++mismatches < 5)
            ADD_FAILURE() << "format " << format << " at " << x << "," << y << " channel " << k
                          << ": " << got[k] << " instead of " << want[k];
      }
    EXPECT_EQ(mismatches, 0) << format;
  }
}

// Levels are built bottom up, since each reads the one just made.
void reduceAll(PyramidImage* image) {
  for (int32_t l = 0; l < image->topLevel; ++l)
    reducePyramidLevel(image, l, levelRect(image, l + 1));
}

TEST(Reduction, FlatImagesLevelByLevel) {
  struct Row {
    const char* name;
    int32_t format;
    double value;
    std::vector<double> levels;  // levels 1, 2, ...; the last value repeats above
  } rows[] = {
      {"grey 100", kFormatGrey8, 100, {100}},
      {"grey 163 creeps up", kFormatGrey8, 163, {164, 165}},
      {"grey 255 stays", kFormatGrey8, 255, {255}},
      {"rgba 200", kFormatRgba8, 200, {201, 202}},
      {"grey16 white", kFormatGrey16, 32768, {32768}},
      {"grey16 16384", kFormatGrey16, 16384, {16484, 16585}},
      {"rgba16 white", kFormatRgba16, 32768, {32768}},
      {"float 0.5", kFormatGreyFloat, 0.5, {0.5}},
      {"float 1/3", kFormatGreyFloat, 1.0f / 3.0f, {1.0f / 3.0f}},
      {"rgba float 1", kFormatRgbaFloat, 1.0, {1.0}},
      {"rgba float 0.7", kFormatRgbaFloat, 0.7f, {0.7f}},
  };
  // With the 1630 divisor a flat v becomes v * 1640 / 1630 truncated: 163 gives 164.0 and then
  // 165.006, 100 gives 100.6 and stays 100, 16384 gives 16484.5 then 16585.1. Tops such as 255 and
  // 32768 are clamped and hold.
  for (const Row& row : rows) {
    TestImage image(300, 200, row.format);
    const double c[4] = {row.value, row.value, row.value, row.value};
    fillLevel(image.get(), 0, c);
    reduceAll(image.get());
    for (int32_t l = 1; l <= image->topLevel; ++l) {
      // Values that creep up are checked for the listed levels only.
      if (row.levels.size() > 1 && l > static_cast<int32_t>(row.levels.size())) break;
      // A one-value list stands for every level.
      const double want = row.levels[std::min<size_t>(l - 1, row.levels.size() - 1)];
      double got[4];
      // The middle of the bottom row reads past the bottom edge, so clamping is covered along with
      // the interior.
      getRaw(image.get(), l, image->levelWidth[l] / 2, image->levelHeight[l] - 1, got);
      for (int k = 0; k < image->channels; ++k)
        EXPECT_EQ(got[k], want) << row.name << " level " << l << " channel " << k;
    }
  }
}

TEST(Reduction, SingleWhitePixelAndClampedEdges) {
  TestImage image(16, 16, kFormatGrey8);
  const double black[4] = {0, 0, 0, 0};
  fillLevel(image.get(), 0, black);
  writePixelGrey8(0, 0, image.get(), 0, 255);
  reducePyramidLevel(image.get(), 0, levelRect(image.get(), 1));
  // Rows and columns -2, -1, 0 all read pixel (0, 0): weight 410 of 1630.
  EXPECT_EQ(readPixelGrey8(0, 0, image.get(), 1), 64);
  // Destination (1, 0) reaches source column 0 only with column weights 0, 1 and 4 over the
  // clamped rows, 5 in all: 255 * 5 / 1630 = 0.78 truncates to 0.
  EXPECT_EQ(readPixelGrey8(1, 0, image.get(), 1), 0);

  TestImage triple(3, 3, kFormatTriple16);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) writePixelTriple16(x, y, triple.get(), 0, x + 10 * y, 100, 4000);
  // 3 x 3 reduces to 2 x 2, so the second destination row and column read past the edge.
  reducePyramidLevel(triple.get(), 0, levelRect(triple.get(), 1));
  EXPECT_EQ(triple->levelWidth[1], 2);
  int32_t c[4];
  readPixelTriple16(1, 1, triple.get(), 1, c);
  // Pixels (2, 2) and the clamped (3, 2), (2, 3), (3, 3) all read value 22.
  EXPECT_EQ(c[0], 44);
  // Four reads of 100 sum to 400 and are halved to 200; the third channel is averaged, 16000 / 4 =
  // 4000.
  EXPECT_EQ(c[1], 200);
  EXPECT_EQ(c[2], 4000);
}

TEST(Reduction, ClipsTheRectangleAndSkipsLevelsAboveTheTop) {
  TestImage image(20, 20, kFormatGrey8);
  const double v[4] = {50, 0, 0, 0};
  fillLevel(image.get(), 0, v);
  const double zero[4] = {0, 0, 0, 0};
  fillLevel(image.get(), 1, zero);
  // The rectangle is clipped to level 1's 10 x 10: rows 0..2 of every column are written and row 3
  // keeps its zero.
  reducePyramidLevel(image.get(), 0, VRect{-5, -5, 3, 100});
  EXPECT_EQ(readPixelGrey8(9, 2, image.get(), 1), 50);
  EXPECT_EQ(readPixelGrey8(9, 3, image.get(), 1), 0);
  reducePyramidLevel(image.get(), image->topLevel, VRect{0, 0, 1, 1});  // nothing above the top
  // A negative level has nothing to read; the call only needs to return.
  reducePyramidLevel(image.get(), -1, VRect{0, 0, 1, 1});
}

TEST(Reduction, FloatReductionKeepsItsOwnRounding) {
  struct Row {
    const char* name;
    int32_t value, level1, level2;
  } rows[] = {{"128 stays", 128, 128, 128}, {"200 loses one once", 200, 199, 199}};
  for (const Row& row : rows) {
    TestImage image(64, 48, kFormatRgba8);
    const double c[4] = {static_cast<double>(row.value), static_cast<double>(row.value),
                         static_cast<double>(row.value), 255};
    fillLevel(image.get(), 0, c);
    // Level 1 must be written before level 2 reads it.
    for (int32_t l = 0; l < 2; ++l) reducePyramidLevelFloat(image.get(), l, levelRect(image.get(), l + 1));
    int32_t v[4];
    readPixelRgba8(10, 7, image.get(), 1, v);
    EXPECT_EQ(v[0], row.level1) << row.name;
    EXPECT_EQ(v[3], 255) << row.name;
    readPixelRgba8(3, 3, image.get(), 2, v);
    EXPECT_EQ(v[2], row.level2) << row.name;
  }
}

// The float reduction is defined by 36 bilinear reads per destination pixel; the reduction of
// pieces (here odd ones, crossing tile seams, and the whole level at once) must give exactly what
// those reads give, for every colour format, on noise and near the clamped edges.
TEST(Reduction, FloatReductionEqualsItsBilinearReads) {
  const int32_t formats[] = {kFormatRgba8, kFormatRgba16, kFormatRgbaFloat};
  for (int32_t format : formats) {
    TestImage image(1037, 555, format);
    ASSERT_TRUE(image.created);
    std::mt19937 random(format);
    // Integer formats draw whole values up to their top; float draws reach 1.2, past the alpha
    // limit of 1, so the alpha clamp is exercised.
    const double top = format == kFormatRgba8 ? 255 : format == kFormatRgba16 ? 32768 : 1;
    for (int32_t y = 0; y < image->levelHeight[0]; ++y)
      for (int32_t x = 0; x < image->levelWidth[0]; ++x) {
        double c[4];
        for (double& v : c)
          v = format == kFormatRgbaFloat ? std::uniform_real_distribution<double>(0, 1.2)(random)
                                         : std::uniform_int_distribution<int32_t>(0, static_cast<int32_t>(top))(random);
        putRaw(image.get(), 0, x, y, c);
      }
    // At most four reductions, fewer on a shorter pyramid.
    for (int32_t l = 0; l < 4 && l < image->topLevel; ++l) {
      const int32_t w = image->levelWidth[l + 1], h = image->levelHeight[l + 1];
      // Pieces of uneven sizes, the last ones clipped by the level.
      for (int32_t y = 0; y < h; y += 77)
        for (int32_t x = 0; x < w; x += 131) reducePyramidLevelFloat(image.get(), l, VRect{y, x, y + 77, x + 131});
      const float invW = image->invWidth[l + 1], invH = image->invHeight[l + 1];
      // Offsets are in destination pixels: at x = 0 they put samples at destination coordinates
      // -0.75 .. 1.75, which for an exact halving are the centres of source pixels -2 .. 3, the
      // same footprint as the integer weights.
      const float offsets[6] = {-1.25f, -0.75f, -0.25f, 0.25f, 0.75f, 1.25f};
      int32_t mismatches = 0;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          float sum[4] = {0, 0, 0, 0};
          for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 6; ++i) {
              if (kWeights[j][i] == 0) continue;
              const ColorRGBA c = sampleImageBilinear((static_cast<float>(x) + 0.5f + offsets[i]) * invW,
                                                      (static_cast<float>(y) + 0.5f + offsets[j]) * invH,
                                                      image.get(), l);
              const float wf = static_cast<float>(kWeights[j][i]);
              sum[0] += c.red * wf;
              sum[1] += c.green * wf;
              sum[2] += c.blue * wf;
              sum[3] += c.alpha * wf;
            }
          float expected[4];
          for (int k = 0; k < 4; ++k) {
            // Divides by the weight sum 1640; alpha is held to 0..1 and colour channels to
            // 0..65535.
            const float v = sum[k] * (1.0f / 1640.0f);
            const float high = k == 3 ? 1.0f : 65535.0f;
            expected[k] = v < 0 ? 0 : v > high ? high : v;
          }
          double got[4];
          getRaw(image.get(), l + 1, x, y, got);
          for (int k = 0; k < 4; ++k) {
            // Integer formats store the clamped value times maxValue, truncated.
            const double want = format == kFormatRgbaFloat
                                    ? expected[k]
                                    : static_cast<int32_t>(expected[k] * image->maxValue);
            if (got[k] != want && ++mismatches <= 5)
              ADD_FAILURE() << "format " << format << " level " << l + 1 << " (" << x << ", " << y
                            << ") channel " << k << ": " << got[k] << " != " << want;
          }
        }
      EXPECT_EQ(mismatches, 0) << "format " << format << " level " << l + 1;
    }
  }
}

TEST(Reduction, RebuildLeavesKeptLevelsAlone) {
  // kEdgeKeepLevels makes rebuildPyramid leave the image alone, so state 1 does not advance.
  TestImage image(64, 64, kFormatGrey8, kEdgeKeepLevels);
  image->pyramidState = 1;
  rebuildPyramid(image.get());  // posts nothing
  EXPECT_EQ(image->pyramidState, 1);
}

TEST(ReductionRebuild, SameResultWithOneAndEightWorkersAsLevelByLevel) {
  struct Row {
    const char* name;
    int32_t format;
    bool floatReduction;
  } rows[] = {{"rgba8", kFormatRgba8, false},       {"rgba16", kFormatRgba16, false},
              {"rgba float", kFormatRgbaFloat, false}, {"grey8", kFormatGrey8, false},
              {"float reduction", kFormatRgba8, true}};
  // One host serves every row; only its processor count changes between runs.
  ImageOpHost host;
  for (const Row& row : rows) {
    // Reference levels built directly, one whole level at a time.
    TestImage direct(700, 300, row.format);
    fillRandom(direct.get(), 0, 21);
    for (int32_t l = 0; l < direct->topLevel; ++l) {
      if (row.floatReduction) reducePyramidLevelFloat(direct.get(), l, levelRect(direct.get(), l + 1));
      else reducePyramidLevel(direct.get(), l, levelRect(direct.get(), l + 1));
    }
    for (int workers : {1, 8}) {
      host.useProcessors(workers);
      TestImage image(700, 300, row.format);
      // Seed 21 again gives level 0 the same bytes as direct.
      fillRandom(image.get(), 0, 21);
      image->floatReduction = row.floatReduction ? 1 : 0;
      image->pyramidState = 1;
      // From state 1 a rebuild must reach state 2 with the same bytes at any worker count.
      rebuildPyramid(image.get());
      EXPECT_EQ(host.result, 0) << row.name;
      EXPECT_EQ(image->pyramidState, 2) << row.name;
      for (int32_t l = 1; l <= image->topLevel; ++l)
        EXPECT_TRUE(sameLevelBytes(image.get(), direct.get(), l))
            << row.name << " with " << workers << " workers, level " << l;
    }
  }
}

TEST(ReductionRebuild, OnlyACancelCutsItShort) {
  // An error an earlier step left standing does not stop the rebuild; a cancel does, and the
  // image then does not count as rebuilt.
  struct Row {
    const char* name;
    int16_t pending;
    bool whole;
  } rows[] = {{"no error", 0, true}, {"host error pending", -1, true}, {"cancel pending", userCanceledErr, false}};
  TestImage direct(700, 300, kFormatRgba8);
  fillRandom(direct.get(), 0, 5);
  for (int32_t l = 0; l < direct->topLevel; ++l) reducePyramidLevel(direct.get(), l, levelRect(direct.get(), l + 1));
  ImageOpHost host;
  host.useProcessors(1);  // one piece at a time, so a cut shows
  for (const Row& row : rows) {
    TestImage image(700, 300, kFormatRgba8);
    fillRandom(image.get(), 0, 5);
    image->pyramidState = kPyramidRebuilt;  // built before level 0 changed
    host.result = row.pending;
    rebuildPyramid(image.get());
    // The rebuild neither clears nor replaces the pending result.
    EXPECT_EQ(host.result, row.pending) << row.name;
    // A cancel drops the state back to level 0 filled; the upper levels are then not compared.
    EXPECT_EQ(image->pyramidState, row.whole ? kPyramidRebuilt : kPyramidLevel0Filled) << row.name;
    if (!row.whole) continue;
    for (int32_t l = 1; l <= image->topLevel; ++l)
      EXPECT_TRUE(sameLevelBytes(image.get(), direct.get(), l)) << row.name << ", level " << l;
  }
}

TEST(ImageOps, DispatchKnowsOnlyTheBuildsKinds) {
  RenderJob job{};
  // Kinds outside the set give false and run nothing.
  EXPECT_FALSE(runImageOpJob(&job, 2));
  EXPECT_FALSE(runImageOpJob(&job, 999));
  EXPECT_FALSE(runImageOpJob(&job, -999));
  EXPECT_FALSE(runImageOpJob(&job, -1007));
  EXPECT_FALSE(isImageOpKind(-1011));
  // This build carries -1000 .. -1006 and -1010, like the colour-grading filter's.
  for (int32_t kind : {-1000, -1001, -1002, -1003, -1004, -1005, -1006, -1010})
    EXPECT_TRUE(isImageOpKind(kind)) << kind;
  job.kind = -1003;
  EXPECT_TRUE(isImageOpJob(&job));
  // A reduction piece is moved by the grid's top-left corner.
  TestImage image(64, 64, kFormatGrey8);
  const double v[4] = {80, 0, 0, 0};
  fillLevel(image.get(), 0, v);
  const double zero[4] = {0, 0, 0, 0};
  fillLevel(image.get(), 1, zero);
  job.region.image = image.get();
  job.region.level = 0;
  // The grid starts at top 10, left 20; the piece covers its rows 0..1 and columns 0..2, so level
  // 1 rows 10..11 and columns 20..22 are reduced.
  job.grid.rect = VRect{10, 20, 32, 32};
  job.grid.piece = VRect{0, 0, 2, 3};
  EXPECT_TRUE(runImageOpJob(&job, kJobReduce));
  EXPECT_EQ(readPixelGrey8(22, 11, image.get(), 1), 80);
  // (23, 11) lies one column past the piece and (22, 12) one row below it, so both keep their
  // zero.
  EXPECT_EQ(readPixelGrey8(23, 11, image.get(), 1), 0);
  EXPECT_EQ(readPixelGrey8(22, 12, image.get(), 1), 0);
}

}  // namespace
