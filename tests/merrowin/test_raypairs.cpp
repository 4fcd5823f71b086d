// Two positions mapped together give each the cell it gets when mapped alone: rays of the sky,
// of water beyond the offset line's reach, of the image's borders and of ordinary water, paired
// with one another in every combination that a table of positions makes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "merrowin_fixture.h"
#include "ripplemap.h"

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

}  // namespace
