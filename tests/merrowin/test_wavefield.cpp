// The Complex style's wave field and the ray work on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "complexwater.h"
#include "merrowin_fixture.h"
#include "wavefield.h"

namespace {

using namespace merrowin_test;

struct Fixture {
  explicit Fixture(const MerrowinParameters& params) : m(params), tables(makeTables(m.seed)), source(200, 100), scene(new WaterScene()) {
    makeScene(scene.get(), m, *tables, source.image);
    for (int k = 0; k < kBandCount; ++k) scene->bandWeight[k] = 1.0;
  }
  MerrowinParameters m;
  std::unique_ptr<WaveNoiseTables> tables;
  SourceImage source;
  std::unique_ptr<WaterScene> scene;
};

TEST(ErfcApprox, CloseToTheErrorFunctionAndSymmetric) {
  for (double x : {-3.0, -1.0, -0.25, 0.0, 0.25, 1.0, 2.0, 4.0}) {
    EXPECT_NEAR(erfcApprox(x), std::erfc(x), 0.01) << x;
    EXPECT_NEAR(erfcApprox(-x), 2.0 - erfcApprox(x), 1e-6) << x;
  }
  EXPECT_DOUBLE_EQ(erfcApprox(0.0), 1.0);
  // Two at a time, as the level of detail takes them: the same bits, on either side of zero,
  // where the exponential underflows and for values that are not numbers.
  std::vector<double> values = {0.0, -0.0, 1e-20, -1e-20, 26.0, -26.0, 27.5, -27.5, 1e10, -1e10, INFINITY, NAN};
  for (double x = -8.0; x <= 8.0; x += 0.0371) values.push_back(x);
  for (size_t i = 0; i < values.size(); ++i) {
    const double pair[2] = {values[i], values[(i * 5 + 1) % values.size()]};
    double out[2];
    erfcApproxTwo(pair, out);
    for (int k = 0; k < 2; ++k) {
      const double expected = erfcApprox(pair[k]);
      EXPECT_EQ(std::memcmp(&out[k], &expected, sizeof expected), 0) << pair[k];
    }
  }
}

TEST(WaveField, FlatWithoutWavinessAndRingHeight) {
  MerrowinParameters m = defaultMerrowin();
  m.waviness = 0;
  m.height = 0;
  m.centreY = 0.8f;  // rings switched on, with no height
  Fixture f(m);
  ASSERT_GT(f.scene->ringRadius, 0);
  for (double x : {-3.0, 0.0, 1.7})
    for (double z : {0.5, 4.0, 90.0}) {
      Vec3 p{x, 0.25, z};
      EXPECT_EQ(waveField5(*f.scene, p), 0.25);
      EXPECT_EQ(waveField4(*f.scene, p), 0.25);
      Vec3 n = waveNormal(*f.scene, p, 0.1);
      EXPECT_EQ(n.x, 0.0);
      EXPECT_EQ(n.y, 1.0);
      EXPECT_EQ(n.z, 0.0);
    }
}

TEST(WaveField, NormalsAreUnitAndTheFieldIsRepeatable) {
  Fixture a(defaultMerrowin()), b(defaultMerrowin());
  for (int i = 0; i < 50; ++i) {
    Vec3 p{i * 0.37 - 9.0, 0.0, 2.0 + i * 1.3};
    EXPECT_EQ(waveField5(*a.scene, p), waveField5(*b.scene, p));
    Vec3 n = waveNormal(*a.scene, p, 0.05);
    EXPECT_NEAR(std::sqrt(dot(n, n)), 1.0, 1e-12);
    EXPECT_GT(n.y, 0.0);
  }
}

// What a ray keeps for later evaluations must give exactly the field evaluated afresh: the
// camera's bands under the pixel's weights, and the hit's four bands for its normal.
TEST(WaveField, KeptBandsGiveTheFreshField) {
  Fixture f(defaultMerrowin());
  const Vec3 camera{0.0, f.scene->cameraHeight, 0.0};
  const double weights[3][kBandCount] = {{1, 1, 1, 1, 1}, {0.9, 0.7, 0.45, 0.3, 0.2}, {1, 0.8, 0.2, 0.2, 0.2}};
  int hits = 0;
  for (const auto& w : weights) {
    for (int k = 0; k < kBandCount; ++k) f.scene->bandWeight[k] = w[k];
    ASSERT_TRUE(f.scene->cameraFieldReady);
    EXPECT_EQ(cameraField4(*f.scene), waveField4(*f.scene, camera));
    for (int i = 0; i < 40; ++i) {
      const Vec3 D = unitVector(Vec3{i * 0.03 - 0.6, -0.05 - i * 0.01, 1.0});
      f.scene->marchRange = 3.0 * (f.scene->cameraHeight / -D.y);
      Vec3 P, again;
      FieldSample atHit;
      if (!marchToSurface(*f.scene, camera, D, &P, &atHit)) continue;
      ASSERT_TRUE(marchToSurface(*f.scene, camera, D, &again));
      EXPECT_EQ(P.x, again.x);
      EXPECT_EQ(P.z, again.z);
      ++hits;
      for (double step : {0.01, 0.3}) {
        const Vec3 kept = waveNormal(*f.scene, P, step, &atHit), fresh = waveNormal(*f.scene, P, step);
        EXPECT_EQ(kept.x, fresh.x);
        EXPECT_EQ(kept.y, fresh.y);
        EXPECT_EQ(kept.z, fresh.z);
      }
    }
  }
  EXPECT_GT(hits, 60);
}

TEST(WaveField, BandsAreNormalisedToAQuarterAroundZero) {
  Fixture f(defaultMerrowin());
  // Over one period of the unwarped profile the scaled band spans 0.25 with mean 0.
  for (int k = 0; k < kBandCount; ++k) {
    double lo = 1e9, hi = -1e9, sum = 0;
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 40; ++j) {
        double h = bandProfile(2 * M_PI * i / 40, 2 * M_PI * j / 40, f.scene->bandSharpness[k]) * f.scene->bandScale[k] +
                   f.scene->bandOffset[k];
        lo = std::min(lo, h);
        hi = std::max(hi, h);
        sum += h;
      }
    EXPECT_NEAR(hi - lo, 0.25, 1e-9) << k;
    EXPECT_NEAR(sum / 1600, 0.0, 1e-9) << k;
  }
}

TEST(RingRipples, OnlyInsideADropsCircle) {
  MerrowinParameters m = defaultMerrowin();
  m.centreY = 0.8f;
  Fixture f(m);
  const WaterScene& s = *f.scene;
  Vec3 centre{s.centreOnWater[0] + s.complexDropX[0], 0, s.centreOnWater[1] + s.complexDropY[0]};
  Vec3 far{centre.x + 10 * s.ringRadius, 0, centre.z};
  EXPECT_EQ(ringRipples(s, far), 0.0);
  double sum = 0;
  for (int i = 1; i < 10; ++i) sum += std::fabs(ringRipples(s, Vec3{centre.x + s.ringRadius * i / 11.0, 0, centre.z}));
  EXPECT_GT(sum, 0.0);
  m.centreY = 0.2f;  // centre above the horizon: no rings at all
  Fixture off(m);
  EXPECT_EQ(ringRipples(*off.scene, centre), 0.0);
}

// The rings two drops at a time against one drop at a time: the same bits around every drop,
// on its circle's edge, at its centre, far away and at points that are no numbers.
TEST(RingRipples, PairedDropsMatchThePlainForm) {
  struct Rings {
    float height, undulation, size;
  } const rings[] = {{20, 40, 88}, {100, 100, 10}, {55, 0, 100}, {5, 73, 50}};
  for (const Rings& r : rings) {
    MerrowinParameters m = defaultMerrowin();
    m.centreY = 0.8f;
    m.height = r.height;
    m.undulation = r.undulation;
    m.size = r.size;
    Fixture f(m);
    const WaterScene& s = *f.scene;
    ASSERT_GT(s.ringRadius, 0);
    std::vector<Vec3> points{{std::nan(""), 0, 1}, {1e300, 0, -1e300}};
    // Around the rings' centre, where the drops' rings end (they lie a little off it).
    for (double a = 0; a < 6.3; a += 0.3)
      for (double k : {0.95, 1.02, 1.05, 1.1, 1.3})
        points.push_back(Vec3{s.centreOnWater[0] + k * s.ringRadius * std::cos(a), 0,
                              s.centreOnWater[1] + k * s.ringRadius * std::sin(a)});
    for (int i = 0; i < kDropCount; ++i) {
      const double cx = s.centreOnWater[0] + s.complexDropX[i], cz = s.centreOnWater[1] + s.complexDropY[i];
      for (double a = 0; a < 6.3; a += 0.7)
        for (double k : {0.0, 0.013, 0.31, 0.5, 0.77, 0.9999999, 1.0, 1.0000001, 2.5})
          points.push_back(Vec3{cx + k * s.ringRadius * std::cos(a), 0, cz + k * s.ringRadius * std::sin(a)});
    }
    for (const Vec3& p : points) {
      const double paired = ringRipples(s, p), plain = ringRipplesPlain(s, p);
      EXPECT_EQ(std::memcmp(&paired, &plain, sizeof paired), 0) << p.x << ", " << p.z << ": " << paired << " / " << plain;
    }
  }
}

TEST(LimitFootprint, LongVectorsShortenedTogether) {
  float f[4] = {0.9f, 0.0f, 0.0f, 0.3f};
  limitFootprint(f);
  EXPECT_FLOAT_EQ(f[0], 0.45f);
  EXPECT_FLOAT_EQ(f[3], 0.15f);
  float g[4] = {0.3f, 0.2f, -0.1f, 0.0f};
  limitFootprint(g);
  EXPECT_FLOAT_EQ(g[0], 0.3f);
  EXPECT_FLOAT_EQ(g[1], 0.2f);
}

TEST(TraceWaterRay, MissesAboveTheHorizonAndBeyondTheOffsetLine) {
  MerrowinParameters m = defaultMerrowin();
  m.waviness = 0;
  m.height = 0;
  m.offset = 40;
  Fixture f(m);
  WaterScene& s = *f.scene;
  struct Row {
    const char* name;
    double y;
    int32_t type;
  } rows[] = {
      {"above the horizon", s.horizonY - 0.05, kSurfaceNoWater},
      {"between horizon and offset line", (s.horizonY + s.offsetY) / 2, kSurfaceNoWater},
      {"below the offset line", s.offsetY + 0.05, kSurfaceLitWater},
  };
  for (const Row& row : rows) {
    WaterPixel cell{};
    cell.seed = 1;
    resetSampleCaches(&s);
    mapComplexWater(&s, 0.1, row.y, &cell);
    EXPECT_EQ(cell.surfaceType, row.type) << row.name;
    double u, v;
    if (row.type == kSurfaceNoWater) {
      spunToSource(s, 0.1, row.y, &u, &v);  // the pixel's own position
      EXPECT_EQ(cell.hit[0], -1) << row.name;
    } else {
      spunToSource(s, 0.1, 2.0 * s.offsetY - row.y, &u, &v);  // flat water mirrors
      EXPECT_EQ(cell.hasFootprint, 1) << row.name;
    }
    EXPECT_NEAR(cell.sampleU, u, 1e-6) << row.name;
    EXPECT_NEAR(cell.sampleV, v, 1e-6) << row.name;
  }
}

TEST(TraceWaterRay, LevelOfDetailReusedOnlyForTheSameSeed) {
  Fixture f(defaultMerrowin());
  WaterScene& s = *f.scene;
  const double y = s.horizonY + 0.2;
  WaterPixel cell{};
  cell.seed = 5;
  resetSampleCaches(&s);
  mapComplexWater(&s, 0.0, y, &cell);
  const double first = s.cachedFootprint;
  ASSERT_EQ(s.cachedSeed, 5);
  // The same seed further down: the footprint of the first mapping is kept.
  mapComplexWater(&s, 0.0, y + 0.1, &cell);
  EXPECT_EQ(s.cachedFootprint, first);
  cell.seed = 6;
  mapComplexWater(&s, 0.0, y + 0.1, &cell);
  EXPECT_NE(s.cachedFootprint, first);
  // Forgotten at the next pixel.
  resetSampleCaches(&s);
  EXPECT_EQ(s.lodCached, 0);
}

}  // namespace
