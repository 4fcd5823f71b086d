// The per-pass water scene: geometry, light, camera, rings and the band calibration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "complexwater.h"
#include "merrowin_fixture.h"

namespace {

using namespace merrowin_test;

struct SceneFor {
  // The image and filter sizes are set equal and the zoom to 1, so the scene sees no scaling.
  // target is passed through as renderTarget, and the scene keeps a pointer to tables, which this
  // object owns.
  explicit SceneFor(const MerrowinParameters& m, float width = 1000, float height = 500, int32_t target = 0)
      : tables(makeTables(m.seed)), scene(new WaterScene()) {
    WaterSceneInputs in{};
    in.params = &m;
    in.tables = tables.get();
    in.imageWidth = in.filterWidth = width;
    in.imageHeight = in.filterHeight = height;
    in.zoom = 1;
    in.renderTarget = target;
    // A value-initialised WaterSceneInputs leaves every field not set here at zero.
    setupWaterScene(scene.get(), in);
  }
  std::unique_ptr<WaveNoiseTables> tables;
  std::unique_ptr<WaterScene> scene;
};

TEST(WaterScene, DefaultsOnAThousandByFiveHundredImage) {
  const MerrowinParameters m = defaultMerrowin();
  SceneFor s(m);
  const WaterScene& w = *s.scene;
  // On a 1000 by 500 image the aspect is height over width, 0.5.
  EXPECT_FLOAT_EQ(w.aspect, 0.5f);
  EXPECT_FLOAT_EQ(w.extent, 0.5f);
  EXPECT_FLOAT_EQ(w.horizonFraction, 0.495f);
  EXPECT_FLOAT_EQ(w.perspectiveScale, 0.091875f);
  EXPECT_FLOAT_EQ(w.dropSize, 10.56f);
  EXPECT_FLOAT_EQ(w.ringAmplitude, 0.04f);
  EXPECT_DOUBLE_EQ(w.focalLength, 0.72);
  EXPECT_NEAR(w.cameraHeight, 9.1, 1e-6);
  EXPECT_FLOAT_EQ(w.waveAmplitude, 2.6f);
  EXPECT_FLOAT_EQ(w.bandGain, 0.2144f);
  EXPECT_EQ(w.sampleBudget, 50);
  EXPECT_EQ(w.waterStyle, kStyleComplex);
  // Offset 0 puts the offset line on the horizon: the water reaches to infinity.
  EXPECT_FLOAT_EQ(w.offsetY, w.horizonY);
  EXPECT_TRUE(std::isinf(w.maxDistance));

  // The picker's distance from its centre is the angle from the zenith.
  const double x = -0.4082483, y = -0.4082483;
  const double r = std::sqrt(x * x + y * y), k = std::sin(r * M_PI / 2);
  const double expected[3] = {x / r * k, std::sqrt(1 - k * k), -y / r * k};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(w.lightDirection[i], expected[i], 1e-6) << i;
}

TEST(WaterScene, SpinHorizonOffsetAndAltitude) {
  struct Row {
    const char* name;
    float spin, horizon, offset, altitude;
    float extent, horizonY, offsetY;
    double cameraHeight;
    float dropSize;
  } rows[] = {
      {"spin 0", 0, 50, 0, 40, 0.5f, -0.0025f, -0.0025f, 9.1, 10.56f},
      {"spin 90", 90, 50, 0, 40, 1.0f, -0.005f, -0.005f, 9.1, 10.56f},
      {"spin -90", -90, 50, 0, 40, 1.0f, -0.005f, -0.005f, 9.1, 10.56f},
      {"horizon 100", 0, 100, 0, 40, 0.5f, 0.245f, 0.245f, 9.1, 10.56f},
      {"offset 100", 0, 50, 100, 40, 0.5f, -0.0025f, 0.25f, 9.1, 10.56f},
      {"altitude 0", 0, 50, 0, 0, 0.5f, -0.0025f, -0.0025f, 1.1, 0.0f},
  };
  // A quarter turn either way gives extent 1.0 instead of 0.5 and doubles horizonY. Altitude 0
  // gives a camera height of 1.1 and a drop size of 0, yet the inverse drop size must still be
  // finite.
  for (const Row& row : rows) {
    MerrowinParameters m = defaultMerrowin();
    m.spin = row.spin;
    m.horizon = row.horizon;
    m.offset = row.offset;
    m.altitude = row.altitude;
    SceneFor s(m);
    EXPECT_NEAR(s.scene->extent, row.extent, 1e-6) << row.name;
    EXPECT_NEAR(s.scene->horizonY, row.horizonY, 1e-6) << row.name;
    EXPECT_NEAR(s.scene->offsetY, row.offsetY, 1e-6) << row.name;
    EXPECT_NEAR(s.scene->cameraHeight, row.cameraHeight, 1e-6) << row.name;
    EXPECT_FLOAT_EQ(s.scene->dropSize, row.dropSize) << row.name;
    EXPECT_TRUE(std::isfinite(s.scene->inverseDropSize)) << row.name;
  }
}

TEST(WaterScene, LightFromAboveAndAtTheEdge) {
  struct Row {
    const char* name;
    float light[3];
    double expected[3];
  } rows[] = {
      {"straight up", {0, 0, 1}, {0, 1, 0}},
      {"half way up, no tilt", {0, 0, 0.5f}, {0, 0.5, 0}},
      // Horizontal light is raised to an up component of 0.01, then normalised.
      {"edge of the picker", {1, 0, 0}, {1 / std::sqrt(1.0001), 0.01 / std::sqrt(1.0001), 0}},
      {"nothing", {0, 0, 0}, {0, 0, 0}},
  };
  for (const Row& row : rows) {
    MerrowinParameters m = defaultMerrowin();
    // The picker's x and y become the direction's first and third components, and light[2] becomes
    // its up component at index 1.
    for (int i = 0; i < 3; ++i) m.light[i] = row.light[i];
    SceneFor s(m);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.scene->lightDirection[i], row.expected[i], 1e-6) << row.name << " " << i;
  }
}

TEST(WaterScene, RingsOnlyForACentreBelowTheHorizon) {
  MerrowinParameters m = defaultMerrowin();
  m.centreY = 0.2f;  // above the horizon line
  // A centre above the horizon gets a ring radius of 0, so the inverse radius is checked only for
  // the centre below it.
  EXPECT_EQ(SceneFor(m).scene->ringRadius, 0.0);
  m.centreY = 0.8f;
  SceneFor below(m);
  EXPECT_GT(below.scene->ringRadius, 0.0);
  EXPECT_DOUBLE_EQ(below.scene->inverseRingRadius, 1.0 / below.scene->ringRadius);
  // The centre's point on the water lies in front of the camera.
  EXPECT_GT(below.scene->centreOnWater[1], 0.0);
}

TEST(WaterScene, SetUpIsRepeatableAndCalibratesEveryBand) {
  const MerrowinParameters m = defaultMerrowin();
  SceneFor a(m), b(m);
  // Only the bytes before the tables field are compared, since the pointers from there on differ
  // between the two instances. Two separate set-ups must agree exactly on everything before them.
  EXPECT_EQ(std::memcmp(a.scene.get(), b.scene.get(), offsetof(WaterScene, tables)), 0);
  for (int k = 0; k < kBandCount; ++k) {
    EXPECT_GT(a.scene->bandScale[k], 0.0) << k;
    for (int axis = 0; axis < 2; ++axis) {
      EXPECT_TRUE(std::isfinite(a.scene->slopeVariance[k][axis])) << k;
      EXPECT_GT(a.scene->slopeVariance[k][axis], 0.0) << k;
    }
  }
  // The calibration leaves the ring amplitude as it found it.
  EXPECT_FLOAT_EQ(a.scene->ringAmplitude, 0.04f);
  // Set-up leaves no level of detail cached, so the first mapped pixel computes it afresh.
  EXPECT_EQ(a.scene->lodCached, 0);
}

TEST(WaterScene, PreviewsSampleWithASmallerBudget) {
  const MerrowinParameters m = defaultMerrowin();
  // A renderTarget of 1 cuts the sample budget to 10, while 2 keeps the full 50, the same as
  // target 0.
  EXPECT_EQ(SceneFor(m, 1000, 500, 1).scene->sampleBudget, 10);
  EXPECT_EQ(SceneFor(m, 1000, 500, 2).scene->sampleBudget, 50);
}

}  // namespace
