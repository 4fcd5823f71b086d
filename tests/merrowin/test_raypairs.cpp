// Two positions mapped together give each the cell it gets when mapped alone: rays of the sky,
// of water beyond the offset line's reach, of the image's borders and of ordinary water, paired
// with one another in every combination that a table of positions makes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "merrowin_fixture.h"
#include "ripplemap.h"
#include "shading.h"

namespace {

using namespace merrowin_test;

struct Position {
  float column, row;
};

WaterPixel mappedAlone(const WaterScene& scene, Position p) {
  WaterScene own = scene;
  resetSampleCaches(&own);
  WaterPixel cell;
  mapWaterPixel(&own, p.column, p.row, &cell, pixelSeed(static_cast<int32_t>(p.column), static_cast<int32_t>(p.row)));
  return cell;
}

MerrowinParameters withView(float horizon, float offset, float altitude, float perspective, float spin) {
  MerrowinParameters m = defaultMerrowin();
  m.horizon = horizon;
  m.offset = offset;
  m.altitude = altitude;
  m.perspective = perspective;
  m.spin = spin;
  m.centreY = 0.8f;
  return m;
}

TEST(RayPairs, EachCellIsTheOneMappedAlone) {
  const MerrowinParameters settings[] = {
      defaultMerrowin(),
      withView(12, 0, 5, 100, 0),     // mostly far water near the horizon, where rays find no surface
      withView(40, 35, 60, 20, 30),   // spun, with water beyond the offset line
  };
  const int32_t width = 24, height = 16;
  std::vector<Position> positions;
  for (int32_t r = -1; r <= height; ++r)
    for (int32_t c = -1; c <= width; ++c) positions.push_back(Position{static_cast<float>(c), static_cast<float>(r)});
  positions.push_back(Position{3.5f, 7.5f});
  positions.push_back(Position{-0.5f, 0.25f});
  const size_t n = positions.size();
  for (const MerrowinParameters& m : settings) {
    auto tables = makeTables(m.seed);
    SourceImage source(width, height);
    std::unique_ptr<WaterScene> scene(new WaterScene());
    makeScene(scene.get(), m, *tables, source.image);
    int kinds[8] = {0};
    for (size_t i = 0; i < n; ++i) {
      const Position pair[2] = {positions[i], positions[(i * 37 + 11) % n]};
      std::unique_ptr<WaterScene> a(new WaterScene(*scene)), b(new WaterScene(*scene));
      resetSampleCaches(a.get());
      resetSampleCaches(b.get());
      WaterScene* const scenes[2] = {a.get(), b.get()};
      WaterPixel together[2];
      WaterPixel* const cells[2] = {&together[0], &together[1]};
      const float columns[2] = {pair[0].column, pair[1].column}, rows[2] = {pair[0].row, pair[1].row};
      const int32_t seeds[2] = {pixelSeed(static_cast<int32_t>(pair[0].column), static_cast<int32_t>(pair[0].row)),
                                pixelSeed(static_cast<int32_t>(pair[1].column), static_cast<int32_t>(pair[1].row))};
      mapWaterPixels(scenes, columns, rows, cells, seeds);
      for (int k = 0; k < 2; ++k) {
        const WaterPixel alone = mappedAlone(*scene, pair[k]);
        ASSERT_EQ(std::memcmp(&alone, &together[k], sizeof alone), 0)
            << "at " << pair[k].column << ", " << pair[k].row << " beside " << pair[1 - k].column << ", "
            << pair[1 - k].row << ": type " << together[k].surfaceType << " alone " << alone.surfaceType;
        ++kinds[together[k].surfaceType & 7];
      }
    }
    // The table reaches lit water and rays without water under them.
    EXPECT_GT(kinds[kSurfaceLitWater], 0);
    EXPECT_GT(kinds[kSurfaceNoWater], 0);
  }
}

// The shading pass traces centres, boundary ends and derivative corners two at a time, and the
// boundary searches of two pixels side by side; each pixel must come out as the pixel shaded
// alone, every mapping in turn under one scene.
TEST(RayPairs, ShadedTilesMatchPixelsShadedAlone) {
  const MerrowinParameters settings[] = {
      defaultMerrowin(),
      withView(12, 0, 5, 100, 0),
      withView(40, 35, 60, 20, 30),
      withView(50, 0, 40, 48, 90),     // the horizon upright: water on one side, sky on the other
      withView(45, 0, 30, 60, -90),
  };
  const int32_t width = 40, height = 30;
  for (const MerrowinParameters& m : settings) {
    auto tables = makeTables(m.seed);
    SourceImage source(width, height);
    std::unique_ptr<WaterScene> scene(new WaterScene());
    makeScene(scene.get(), m, *tables, source.image);
    std::vector<WaterPixel> cells(static_cast<size_t>(width + 2) * (height + 2));
    const WaterTile tile{VRect{0, 0, height, width}, cells.data(), width + 2, height + 2};
    std::unique_ptr<WaterScene> job(new WaterScene(*scene));
    mapWaterCells(job.get(), tile);
    shadeWaterTile(job.get(), tile);
    int edges = 0;
    for (int32_t r = 0; r < height; ++r)
      for (int32_t c = 0; c < width; ++c) {
        std::unique_ptr<WaterScene> alone(new WaterScene(*scene));
        resetSampleCaches(alone.get());
        int32_t samples = 0;
        ColorRGBA colour = supersamplePixel(alone.get(), tile, c, r, kSuperAdaptive, &samples);
        float expected[4] = {colour.red, colour.green, colour.blue, colour.alpha};
        for (float& v : expected)
          if (std::isnan(v)) v = 0.0f;
        if (samples > 1) ++edges;
        ASSERT_EQ(std::memcmp(expected, waterCellAt(tile, c, r)->result, sizeof expected), 0)
            << "pixel " << c << ", " << r << " of setting " << &m - settings;
      }
    EXPECT_GT(edges, 0);  // pixels that searched a boundary or took a grid
  }
}

}  // namespace
