// A pixel's result depends only on the settings and its place: not on the
// tiling, nor on the order of the jobs. And no setting makes it NaN or infinite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "merrowin_fixture.h"

namespace {

using namespace merrowin_test;

// Comparing bit patterns is stricter than ==: it tells 0 from -0, and it still matches two NaNs
// with the same bits. The sizes are checked first so memcmp stays within both buffers.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Determinism, TilingAndJobOrderDoNotChangeTheResult) {
  // Both styles and both render targets are checked. With 64-pixel tiles a 300 x 200 image splits
  // into 5 x 4 pieces. With 37-pixel tiles it splits into 9 x 6, so the piece edges fall
  // elsewhere.
  for (int32_t style : {kStyleSimple, kStyleComplex}) {
    for (int32_t target : {0, 1}) {
      MerrowinParameters m = defaultMerrowin();
      m.style = style;
      m.offset = 25;
      m.centreY = 0.75f;  // rings on
      m.blur = 30;
      auto tables = makeTables(m.seed);
      SourceImage source(300, 200);
      WaterScene scene;
      makeScene(&scene, m, *tables, source.image, target);
      // The forward render with 64-pixel tiles is the reference for both other renders.
      const std::vector<float> forward = renderByTiles(scene, 300, 200, 64, false);
      SCOPED_TRACE(testing::Message() << "style " << style << " target " << target);
      EXPECT_TRUE(sameBits(forward, renderByTiles(scene, 300, 200, 64, true))) << "jobs in reverse order";
      EXPECT_TRUE(sameBits(forward, renderByTiles(scene, 300, 200, 37, false))) << "37-pixel tiles";
      // ASSERT stops at the first value that is NaN or infinite.
      for (float v : forward) ASSERT_TRUE(std::isfinite(v));
    }
  }
}

TEST(Determinism, ExtremeSettingsStayFinite) {
  struct Row {
    const char* name;
    float altitude, waviness, horizon, offset, spin, perspective, complexity;
  } rows[] = {
      {"altitude 0, waviness 100", 0, 100, 50, 0, 0, 48, 84},
      {"horizon 0", 40, 65, 0, 0, 0, 48, 84},
      {"horizon 100", 40, 65, 100, 0, 0, 48, 84},
      {"horizon 100, offset 100", 40, 100, 100, 100, 0, 100, 100},
      {"spin 90", 0, 100, 30, 10, 90, 0, 0},
      {"spin -90", 90, 100, 70, 50, -90, 100, 100},
      {"everything at zero", 0, 0, 0, 0, 0, 0, 0},
  };
  // Each of the 7 rows runs with 3 seeds, 2 styles and 2 targets: 84 renders in all.
  for (const Row& row : rows) {
    for (int32_t seed : {0, 1841, 2047}) {
      for (int32_t style : {kStyleSimple, kStyleComplex}) {
        for (int32_t target : {0, 1}) {
          MerrowinParameters m = defaultMerrowin();
          m.altitude = row.altitude;
          m.waviness = row.waviness;
          m.horizon = row.horizon;
          m.offset = row.offset;
          m.spin = row.spin;
          m.perspective = row.perspective;
          m.complexity = row.complexity;
          m.seed = seed;
          m.style = style;
          // Blur, brilliance and a low ripple centre are pushed to the top of their ranges for
          // every row as well.
          m.blur = 100;
          m.brilliance = 100;
          m.centreY = 0.9f;
          // The tables are built from the same seed that m carries.
          auto tables = makeTables(seed);
          SourceImage source(48, 40);
          WaterScene scene;
          makeScene(&scene, m, *tables, source.image, target);
          // A 48 x 40 image under 64-pixel tiles is rendered as a single piece.
          const std::vector<float> pixels = renderByTiles(scene, 48, 40, 64, false);
          for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_TRUE(std::isfinite(pixels[i])) << row.name << ", seed " << seed << ", style " << style
                                                  << ", target " << target << ", value " << i;
        }
      }
    }
  }
}

}  // namespace
