// Pass 2: corner classes, sample counts, the shading terms, the preview marker,
// and whole renders of flat water.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "merrowin_fixture.h"
#include "shading.h"

namespace {

using namespace merrowin_test;

// The rows show the rule: class 0 when all four corners are equal, 1 when the top pair differs
// from the bottom, 2 when left differs from right, 3 to 6 when only tl, tr, bl or br differs, and
// 7 for diagonal splits or more than two values.
TEST(Shading, CornerClasses) {
  struct Row {
    float tl, tr, bl, br;
    int cls;
  } rows[] = {
      {1, 1, 1, 1, 0}, {1, 1, 2, 2, 1}, {1, 2, 1, 2, 2}, {2, 1, 1, 1, 3}, {1, 2, 1, 1, 4},
      {1, 1, 2, 1, 5}, {1, 1, 1, 2, 6}, {1, 2, 2, 1, 7}, {1, 2, 3, 4, 7},
  };
  for (const Row& r : rows) EXPECT_EQ(classifyCorners(r.tl, r.tr, r.bl, r.br), r.cls) << r.tl << r.tr << r.bl << r.br;
}

TEST(Shading, BlendCoverageByCoveredArea) {
  const ColorRGBA a{1, 0, 0, 1}, b{0, 0, 1, 1}, clear{0, 1, 0, 0};
  // The coverage weights b: at 0.25, red is 0.75 from a and blue 0.25 from b.
  ColorRGBA c = blendCoverage(a, b, 0.25f);
  EXPECT_FLOAT_EQ(c.red, 0.75f);
  EXPECT_FLOAT_EQ(c.blue, 0.25f);
  EXPECT_FLOAT_EQ(c.alpha, 1.0f);
  // Colour is weighted by alpha. The transparent side adds nothing to red but halves alpha, and
  // two transparent inputs give zero colour even though both hold green 1.
  c = blendCoverage(a, clear, 0.5f);  // a transparent region adds no colour
  EXPECT_FLOAT_EQ(c.red, 1.0f);
  EXPECT_FLOAT_EQ(c.alpha, 0.5f);
  c = blendCoverage(clear, clear, 0.5f);
  EXPECT_EQ(c.alpha, 0.0f);
  EXPECT_EQ(c.green, 0.0f);
}

TEST(Shading, GlitterToneCurvesMeet) {
  // The tone has two pieces meeting near 1.413, with both sides agreeing to 1e-4. Below the join
  // it uses the pow(x, 1/2.2) form, and above it 1 - exp(-x).
  EXPECT_NEAR(glitterTone(1.41299), 0.7566, 1e-4);
  EXPECT_NEAR(glitterTone(1.413), 0.7566, 1e-4);
  EXPECT_NEAR(glitterTone(1.0), std::pow(0.38317, 1 / 2.2), 1e-12);
  EXPECT_NEAR(glitterTone(5.0), 1 - std::exp(-5.0), 1e-12);
  EXPECT_EQ(glitterTone(0.0), 0.0);
}

TEST(Shading, ExponentBitPower) {
  for (double base : {0.1, 0.5, 0.9, 1.0})
    for (double e : {0.5, 2.0, 4.0}) EXPECT_NEAR(exponentBitPower(base, e), std::pow(base, e), 0.2 * std::pow(base, e) + 0.01) << base << "^" << e;
  EXPECT_EQ(exponentBitPower(0.0, 2.0), 0.0);
  EXPECT_EQ(exponentBitPower(-0.5, 2.0), 0.0);
  EXPECT_EQ(exponentBitPower(1e-300, 4.0), 0.0);  // the exponent word would go below zero
}

TEST(Shading, MaskingAndGlitterGuards) {
  // maskingLambda is zero once its first argument reaches 1, as the checks at 1.0 and 1.5 show.
  EXPECT_EQ(maskingLambda(1.0, 0.05), 0.0);
  EXPECT_EQ(maskingLambda(1.5, 0.05), 0.0);
  EXPECT_GT(maskingLambda(0.05, 0.5), 0.0);
  const Vec3 up{0, 0, 1};  // the shading frame's surface normal points along z
  // Light under the surface, and a half-vector facing away.
  EXPECT_EQ(glitterSpecular(Vec3{0, 0, -1}, up, up, 0.04, 0.04), 0.0);
  EXPECT_EQ(glitterSpecular(Vec3{1, 0, 0}, Vec3{-1, 0, -0.5}, up, 0.04, 0.04), 0.0);
  EXPECT_GT(glitterSpecular(up, up, up, 0.04, 0.04), 0.0);
}

TEST(Shading, CurvesAreZeroBelowTheirKnee) {
  EXPECT_EQ(curveA(0.92), 0.0);
  EXPECT_EQ(curveB(0.5), 0.0);
  // The polynomial is taken in 1.0 - 0.92 = 0.08, which puts curveA's knee at 0.92.
  EXPECT_NEAR(curveA(1.0), 46240.4 * std::pow(0.08, 5) + 2798.76 * std::pow(0.08, 4) + 133.759 * std::pow(0.08, 3) +
                               4.73301 * 0.0064 + 0.110237 * 0.08, 1e-9);
}

TEST(Shading, SimpleWaterMixesSourceAndWaterColour) {
  MerrowinParameters m = defaultMerrowin();
  auto tables = makeTables(m.seed);
  SourceImage source(32, 32);
  WaterScene scene;
  makeScene(&scene, m, *tables, source.image);
  WaterPixel cell{};
  cell.surfaceType = kSurfaceReflected;
  cell.opacity = 0.25f;
  const ColorRGBA src{1, 1, 1, 0.5f};
  ColorRGBA c = shadeWaterSample(src, scene, cell);
  // With a white source, the result is the water colour moved toward the source by the cell's
  // opacity of 0.25. Alpha comes from the source.
  EXPECT_FLOAT_EQ(c.red, scene.waterColour[0] + (1 - scene.waterColour[0]) * 0.25f);
  EXPECT_EQ(c.alpha, 0.5f);
  cell.surfaceType = kSurfaceNoWater;
  c = shadeWaterSample(src, scene, cell);
  EXPECT_EQ(c.red, 1.0f);
}

TEST(Shading, FloatTargetsAreNotClamped) {
  MerrowinParameters m = defaultMerrowin();
  m.brilliance = 100;
  auto tables = makeTables(m.seed);
  SourceImage source(32, 32);
  WaterScene scene;
  makeScene(&scene, m, *tables, source.image);
  WaterPixel cell{};
  cell.surfaceType = kSurfaceLitWater;
  cell.normal[1] = 1;
  cell.ray[1] = -0.2;
  cell.ray[2] = 0.98;
  cell.view[1] = 0.2;
  cell.view[2] = -0.98;
  cell.roughness[0] = cell.roughness[1] = 0.04;
  const ColorRGBA bright{8, 8, 8, 1};
  // A bright source of 8 must be capped at 1 when floatTarget is 0 and must pass through above 1
  // when it is 1.
  scene.floatTarget = 0;
  EXPECT_LE(shadeWaterSample(bright, scene, cell).red, 1.0f);
  scene.floatTarget = 1;
  EXPECT_GT(shadeWaterSample(bright, scene, cell).red, 1.0f);
}

// A whole image rendered once, with helpers to look at single pixels.
struct Rendered {
  Rendered(const MerrowinParameters& params, int32_t width, int32_t height, int32_t target = 0)
      : m(params), tables(makeTables(m.seed)), source(width, height), w(width), h(height) {
    makeScene(&scene, m, *tables, source.image, target);
    pixels = renderByTiles(scene, width, height, 64, false);
  }
  // Index of pixel (x, y) in the RGBA array: (y * w + x) * 4.
  const float* at(int32_t x, int32_t y) const { return &pixels[(static_cast<size_t>(y) * w + x) * 4]; }
  MerrowinParameters m;
  std::unique_ptr<WaveNoiseTables> tables;
  SourceImage source;
  WaterScene scene;
  int32_t w, h;
  std::vector<float> pixels;
};

TEST(Shading, FlatWaterLitFromAboveHasNoBlackOrBrokenPixel) {
  for (int32_t style : {kStyleSimple, kStyleComplex}) {
    for (int32_t target : {0, 1}) {
      MerrowinParameters m = defaultMerrowin();
      m.style = style;
      // Flat water lit from straight above must give, for both styles and targets 0 and 1, every
      // pixel finite, with some colour and with alpha above zero.
      m.waviness = 0;
      m.height = 0;
      m.offset = 20;
      m.light[0] = m.light[1] = 0;
      m.light[2] = 1;
      Rendered r(m, 96, 64, target);
      for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 96; ++x) {
          const float* p = r.at(x, y);
          for (int k = 0; k < 4; ++k) ASSERT_TRUE(std::isfinite(p[k])) << style << " " << x << "," << y;
          ASSERT_GT(p[0] + p[1] + p[2], 0.0f) << "style " << style << " target " << target << " at " << x << "," << y;
          ASSERT_GT(p[3], 0.0f);
        }
    }
  }
}

TEST(Shading, SamplesSpentOnlyWhereCornersDisagree) {
  MerrowinParameters m = defaultMerrowin();
  m.style = kStyleSimple;
  m.waviness = 0;
  m.height = 0;
  m.offset = 30;
  auto tables = makeTables(m.seed);
  SourceImage source(64, 64);
  WaterScene scene;
  makeScene(&scene, m, *tables, source.image);
  // The 66 by 66 cells cover the 64 by 64 rectangle with a border of one on each side. That border
  // is what lets the search below read row -1.
  std::vector<WaterPixel> cells(66 * 66);
  WaterTile tile{VRect{0, 0, 64, 64}, cells.data(), 66, 66};
  mapWaterCells(&scene, tile);
  // The row whose pixels the offset line crosses from left to right.
  int32_t lineRow = -1;
  for (int32_t r = 0; r < 64 && lineRow < 0; ++r)
    if (waterCellAt(tile, 10, r - 1)->surfaceType != waterCellAt(tile, 10, r)->surfaceType) lineRow = r;
  ASSERT_GT(lineRow, 0);
  int32_t samples = 0;
  // The caches are cleared before each call so one pixel's samples do not carry into the next
  // count.
  resetSampleCaches(&scene);
  supersamplePixel(&scene, tile, 10, 5, kSuperAdaptive, &samples);
  EXPECT_EQ(samples, 1) << "above the water";
  resetSampleCaches(&scene);
  supersamplePixel(&scene, tile, 10, 60, kSuperAdaptive, &samples);
  EXPECT_EQ(samples, 1) << "inside the water";
  resetSampleCaches(&scene);
  supersamplePixel(&scene, tile, 10, lineRow, kSuperAdaptive, &samples);
  EXPECT_EQ(samples, 2) << "one sample on each side of the offset line";
  resetSampleCaches(&scene);
  supersamplePixel(&scene, tile, 10, lineRow, kSuperStoredSimple, &samples);
  EXPECT_EQ(samples, 1) << "previews take one sample";
}

TEST(Shading, PreviewMarkerOnlyInPreviews) {
  MerrowinParameters m = defaultMerrowin();
  m.centreX = 0.5f;
  m.centreY = 0.5f;
  auto tables = makeTables(m.seed);
  SourceImage source(64, 64);
  for (int32_t target : {0, 1, 2}) {
    WaterScene scene;
    makeScene(&scene, m, *tables, source.image, target);
    std::vector<WaterPixel> cells(66 * 66);
    WaterTile tile{VRect{0, 0, 64, 64}, cells.data(), 66, 66};
    mapWaterCells(&scene, tile);
    ColorRGBA c{0.2f, 0.2f, 0.2f, 1};
    drawPreviewMarker(scene, tile, scene.centrePixelX, scene.centrePixelY, &c);
    // Only target 1 draws the marker. The centre moves 0.75 of the way to white (0.2 + 0.8 * 0.75
    // = 0.8), and the rim six pixels to the right is darkened to 0.2 * 0.25 = 0.05.
    if (target == 1) {
      EXPECT_FLOAT_EQ(c.red, 0.2f + 0.8f * 0.75f) << "white centre of the cross";
    } else {
      EXPECT_EQ(c.red, 0.2f) << target;
    }
    ColorRGBA edge{0.2f, 0.2f, 0.2f, 1};
    drawPreviewMarker(scene, tile, scene.centrePixelX + 6, scene.centrePixelY, &edge);
    if (target == 1) {
      EXPECT_FLOAT_EQ(edge.red, 0.2f * 0.25f) << "black rim";
    }
  }
}

}  // namespace
