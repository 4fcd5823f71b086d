// Two positions mapped together give each the cell it gets when mapped alone: rays of the sky,
// of water beyond the offset line's reach, of the image's borders and of ordinary water, paired
// with one another in every combination that a table of positions makes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "complexwater.h"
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
// boundary searches of two pixels side by side, and takes kept traces for positions traced
// before; each pixel must come out as the pixel shaded alone, every mapping in turn under one
// scene that keeps nothing.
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
    mapWaterTile(job.get(), tile);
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

// A kept trace is taken only for its own position under its own footprint. Points sharing a
// seed go in an order that maps each again under a neighbour's footprint and again under its
// own, single and in pairs, with the caches emptied now and then; every cell and the level of
// detail left behind must be those of scenes that keep nothing.
TEST(RayPairs, KeptTracesAreTakenOnlyUnderTheirOwnFootprint) {
  const Position points[] = {{7.25f, 12.5f}, {7.75f, 12.25f}, {7.0f, 12.0f}, {8.5f, 13.5f}, {8.0f, 13.75f}};
  const int order[] = {0, 1, 0, 2, 0, -1, 1, 0, 1, 2, -1, 3, 4, 3, -1, 4, 3, 0, 1, 2, 0};
  const MerrowinParameters settings[] = {defaultMerrowin(), withView(40, 35, 60, 20, 30)};
  const int32_t width = 24, height = 16;
  for (const MerrowinParameters& m : settings) {
    auto tables = makeTables(m.seed);
    SourceImage source(width, height);
    std::unique_ptr<WaterScene> scene(new WaterScene());
    makeScene(scene.get(), m, *tables, source.image);
    std::unique_ptr<WaterScene> plain[2] = {std::unique_ptr<WaterScene>(new WaterScene(*scene)),
                                            std::unique_ptr<WaterScene>(new WaterScene(*scene))};
    std::unique_ptr<WaterScene> kept[2] = {std::unique_ptr<WaterScene>(new WaterScene(*scene)),
                                           std::unique_ptr<WaterScene>(new WaterScene(*scene))};
    TraceMemo* memo = newTraceMemo(nullptr);
    ASSERT_NE(memo, nullptr);
    keepTraces(memo);
    for (auto& k : kept) k->traceMemo = memo;
    for (int i = 0; i < 2; ++i) {
      resetSampleCaches(plain[i].get());
      resetSampleCaches(kept[i].get());
    }
    int water = 0;
    const size_t steps = sizeof order / sizeof order[0];
    for (size_t step = 0; step < steps; ++step) {
      if (order[step] < 0) {
        for (int i = 0; i < 2; ++i) {
          resetSampleCaches(plain[i].get());
          resetSampleCaches(kept[i].get());
        }
        continue;
      }
      // Every third step maps this point and the next one together, the second under the twin.
      const bool paired = step % 3 == 2 && step + 1 < steps && order[step + 1] >= 0;
      const int n = paired ? 2 : 1;
      Position p[2] = {points[order[step]], paired ? points[order[step + 1]] : points[order[step]]};
      float columns[2], rows[2];
      int32_t seeds[2];
      for (int i = 0; i < 2; ++i) {
        columns[i] = p[i].column;
        rows[i] = p[i].row;
        seeds[i] = pixelSeed(static_cast<int32_t>(p[i].column), static_cast<int32_t>(p[i].row));
      }
      WaterPixel expected[2], got[2];
      if (paired) {
        WaterScene* const a[2] = {plain[0].get(), plain[1].get()};
        WaterScene* const b[2] = {kept[0].get(), kept[1].get()};
        WaterPixel* const e[2] = {&expected[0], &expected[1]};
        WaterPixel* const g[2] = {&got[0], &got[1]};
        mapWaterPixels(a, columns, rows, e, seeds);
        mapWaterPixels(b, columns, rows, g, seeds);
      } else {
        mapWaterPixel(plain[0].get(), columns[0], rows[0], &expected[0], seeds[0]);
        mapWaterPixel(kept[0].get(), columns[0], rows[0], &got[0], seeds[0]);
      }
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(std::memcmp(&expected[i], &got[i], sizeof got[i]), 0) << "step " << step << " point " << i;
        water += got[i].surfaceType == kSurfaceLitWater;
        const WaterScene &a = *plain[i], &b = *kept[i];
        EXPECT_EQ(a.lodCached, b.lodCached);
        EXPECT_EQ(a.cachedSeed, b.cachedSeed);
        EXPECT_EQ(std::memcmp(&a.cachedFootprint, &b.cachedFootprint, sizeof a.cachedFootprint), 0);
        EXPECT_EQ(std::memcmp(a.bandWeight, b.bandWeight, sizeof a.bandWeight), 0);
        EXPECT_EQ(std::memcmp(&a.marchRange, &b.marchRange, sizeof a.marchRange), 0);
      }
      if (paired) ++step;
    }
    EXPECT_GT(water, 0);
    freeTraceMemo(&memo);
  }
}

}  // namespace
