// Pass 1: the mapping of pixel corners in both styles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "merrowin_fixture.h"
#include "ripplemap.h"

namespace {

using namespace merrowin_test;

// All cells of a whole-image tile after pass 1.
struct MappedImage {
  // tables is built from m.seed. This works only because m is declared before tables, so
  // reordering the fields would read m before it is copied. The cell buffer is one cell larger on
  // each side than the image, which is why it holds (width + 2) x (height + 2) cells.
  MappedImage(const MerrowinParameters& params, int32_t width, int32_t height)
      : m(params), tables(makeTables(m.seed)), source(width, height), scene(new WaterScene()),
        cells(static_cast<size_t>(width + 2) * (height + 2)) {
    makeScene(scene.get(), m, *tables, source.image);
    tile = WaterTile{VRect{0, 0, height, width}, cells.data(), width + 2, height + 2};
    // Pass 1 writes every cell of the tile, including the margin at column and row -1 that holds
    // the corners on the left and top edges.
    mapWaterCells(scene.get(), tile);
  }
  const WaterPixel& at(int32_t c, int32_t r) const { return *waterCellAt(tile, c, r); }
  MerrowinParameters m;
  std::unique_ptr<WaveNoiseTables> tables;
  SourceImage source;
  std::unique_ptr<WaterScene> scene;
  std::vector<WaterPixel> cells;
  WaterTile tile;
};

MerrowinParameters simpleFlat() {
  // Simple water with no waviness and no height is a plain mirror about the offset line at 30, so
  // every sample position can be predicted exactly.
  MerrowinParameters m = defaultMerrowin();
  m.style = kStyleSimple;
  m.waviness = 0;
  m.height = 0;
  m.offset = 30;
  return m;
}

TEST(RippleMap, FlatSimpleWaterSamplesTheMirrorPosition) {
  MappedImage img(simpleFlat(), 120, 80);
  const WaterScene& s = *img.scene;
  // This puts offsetY on the same v scale as sampleV. A reflected corner at v then samples
  // 2·offsetV − v, so with offsetV 0.6 and v 0.7 it samples 0.5.
  const double offsetV = s.offsetY / s.aspect + 0.5;
  int water = 0;
  for (int32_t r = 0; r < 80; ++r)
    for (int32_t c = 0; c < 120; ++c) {
      const WaterPixel& cell = img.at(c, r);
      // Cell (c, r) stands for the pixel's bottom-right corner.
      const float u = (2.0f * (c + 0.5f) + 1.0f) * s.halfPixelU, v = (2.0f * (r + 0.5f) + 1.0f) * s.halfPixelV;
      ASSERT_EQ(cell.sampleU, u) << c << "," << r;
      if (cell.surfaceType == kSurfaceReflected) {
        ++water;
        ASSERT_NEAR(cell.sampleV, 2.0 * offsetV - v, 1e-6) << c << "," << r;
      } else {
        ASSERT_EQ(cell.surfaceType, kSurfaceAboveWater);
        ASSERT_NEAR(cell.sampleV, v, 1e-7);
      }
    }
  // More than a quarter of the 80 rows, that is over 20 full rows, must be reflected water.
  EXPECT_GT(water, 120 * 20);
}

TEST(RippleMap, OffsetAtTheBottomLeavesNoWater) {
  MerrowinParameters m = defaultMerrowin();
  m.style = kStyleSimple;
  m.offset = 100;
  MappedImage img(m, 64, 48);
  // Every corner of every pixel lies on or above the offset line.
  for (int32_t r = -1; r < 48; ++r)
    for (int32_t c = -1; c < 64; ++c) ASSERT_EQ(img.at(c, r).surfaceType, kSurfaceAboveWater) << c << "," << r;
  // Over flat water the Complex style's rays above the offset line reach beyond the water.
  m.style = kStyleComplex;
  m.waviness = 0;
  m.height = 0;
  MappedImage complex(m, 64, 48);
  for (int32_t r = -1; r < 47; ++r)
    for (int32_t c = -1; c < 64; ++c) ASSERT_EQ(complex.at(c, r).surfaceType, kSurfaceNoWater) << c << "," << r;
}

TEST(RippleMap, PixelsWithoutWaterKeepTheirOwnPosition) {
  struct Row {
    int32_t style;
    float spin;
  } rows[] = {{kStyleComplex, 0}, {kStyleComplex, 180}, {kStyleSimple, 180}, {kStyleComplex, 30}};
  // The rows cover both styles and spins of 0, 30 and 180, so the rule must hold however the view
  // is turned.
  for (const Row& row : rows) {
    MerrowinParameters m = defaultMerrowin();
    m.style = row.style;
    m.spin = row.spin;
    m.offset = 100;
    m.waviness = 0;
    m.height = 0;
    MappedImage img(m, 64, 48);
    const WaterScene& s = *img.scene;
    // Column -1 and row -1 hold the corners on the image's left and top edges (u or v exactly 0).
    for (int32_t r = -1; r < 48; ++r)
      for (int32_t c = -1; c < 64; ++c) {
        const WaterPixel& cell = img.at(c, r);
        // Only corners without water are checked. Reflected or lit corners may sample anywhere.
        if (cell.surfaceType != kSurfaceNoWater && cell.surfaceType != kSurfaceAboveWater) continue;
        const float u = (2.0f * (c + 0.5f) + 1.0f) * s.halfPixelU, v = (2.0f * (r + 0.5f) + 1.0f) * s.halfPixelV;
        ASSERT_EQ(cell.sampleU, u) << c << "," << r << " style " << row.style << " spin " << row.spin;
        ASSERT_EQ(cell.sampleV, v) << c << "," << r << " style " << row.style << " spin " << row.spin;
        ASSERT_EQ(cell.outside, 0) << c << "," << r << " style " << row.style << " spin " << row.spin;
      }
  }
}

TEST(RippleMap, ReflectionsLeavingTheImageAreMarkedOutside) {
  MerrowinParameters m = simpleFlat();
  // Offset 5 and horizon 10 put the mirror line near the top, so reflecting a bottom row gives a v
  // above the image and sets outside.
  m.offset = 5;
  m.horizon = 10;
  MappedImage img(m, 64, 48);
  // The bottom rows mirror to above the top edge.
  EXPECT_EQ(img.at(10, 47).outside, 1);
  EXPECT_EQ(img.at(10, 47).surfaceType, kSurfaceReflected);
  EXPECT_EQ(img.at(10, 10).outside, 0);
}

TEST(RippleMap, RippleNoiseOctavesFollowTheComplexity) {
  auto tables = makeTables(1841);
  float nx, ny, nx2, ny2, nx3, ny3;
  // Whole octaves are counted while i < octaves: 1.0 has none.
  fractalRippleNoise(*tables, 3.3f, 7.1f, 1.0f, &nx, &ny);
  EXPECT_EQ(nx, 0.0f);
  EXPECT_EQ(ny, 0.0f);
  // Complexity 0 (1.01): one whole octave and a hundredth of the next.
  fractalRippleNoise(*tables, 3.3f, 7.1f, 2.0f, &nx2, &ny2);
  fractalRippleNoise(*tables, 3.3f, 7.1f, 1.01f, &nx, &ny);
  EXPECT_NE(nx, 0.0f);
  EXPECT_LT(std::fabs(nx - nx2), 0.02f);
  EXPECT_LT(std::fabs(ny - ny2), 0.02f);
  // 7.01 adds six more whole octaves to 1.01. The sum must change, yet every added octave must
  // stay finite.
  fractalRippleNoise(*tables, 3.3f, 7.1f, 7.01f, &nx3, &ny3);
  EXPECT_NE(nx3, nx2);
  EXPECT_TRUE(std::isfinite(nx3) && std::isfinite(ny3));
}

TEST(RippleMap, EveryCellIsMappedWhateverTheBufferHeld) {
  for (int32_t style : {kStyleSimple, kStyleComplex}) {
    MerrowinParameters m = defaultMerrowin();
    m.style = style;
    auto tables = makeTables(m.seed);
    SourceImage source(40, 30);
    std::unique_ptr<WaterScene> scene(new WaterScene());
    makeScene(scene.get(), m, *tables, source.image);
    // The tile's rectangle {5, 5, 15, 15} covers 10 by 10 pixels. The one-cell margin on each side
    // makes the buffers 12 by 12.
    std::vector<WaterPixel> a(12 * 12), b(12 * 12);
    std::memset(a.data(), 0x00, a.size() * sizeof(WaterPixel));
    std::memset(b.data(), 0xFF, b.size() * sizeof(WaterPixel));
    WaterTile ta{VRect{5, 5, 15, 15}, a.data(), 12, 12}, tb{VRect{5, 5, 15, 15}, b.data(), 12, 12};
    mapWaterCells(scene.get(), ta);
    mapWaterCells(scene.get(), tb);
    // One buffer starts as all zero bytes and the other as all 0xFF bytes. Equal results after
    // mapping mean pass 1 writes every byte of every cell and reads nothing left in the buffer.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(WaterPixel)), 0) << style;
  }
}

}  // namespace
