// Orvella's tone curves, the radii of a pass, the per-pixel tone and colour steps, and the
// arithmetic they are built on.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "curves.h"
#include "kernel.h"
#include "orvella_fixture.h"

namespace {

using namespace orvella_test;

// p{} value-initialises every field, so the curves depend only on contrast, harsh glow and gamma.
std::unique_ptr<FilterWorkTables> curvesFor(int32_t contrast, int32_t harshGlow, int32_t gamma) {
  std::unique_ptr<FilterWorkTables> t(new FilterWorkTables());
  OrvellaParameters p{};
  p.contrast = contrast;
  p.harshGlow = harshGlow;
  p.gamma = gamma;
  buildCurves(p, t.get());
  return t;
}

TEST(OrvellaCurves, TellingValues) {
  const struct {
    const char* name;
    int32_t contrast, harshGlow, gamma;
    int curve;  // 0 contrast, 1 harsh glow, 2 gamma
    float at, expected, tolerance;
  } rows[] = {
      {"contrast 40 at 0.25", 40, 60, 70, 0, 0.25f, 0.15f, 1e-5f},
      {"contrast 40 at 0.75", 40, 60, 70, 0, 0.75f, 0.85f, 1e-5f},
      {"contrast 40 through the middle", 40, 60, 70, 0, 0.5f, 0.5f, 1e-6f},
      {"contrast 0 is the identity", 0, 60, 70, 0, 0.3f, 0.3f, 1e-5f},
      {"contrast 100 below the step", 100, 60, 70, 0, 0.49f, 0.0f, 0.0f},
      {"contrast 100 above the step", 100, 60, 70, 0, 0.51f, 1.0f, 0.0f},
      {"gamma 70 at 0.5", 40, 60, 70, 2, 0.5f, 0.66f, 1e-5f},
      {"gamma 0 at 0.5", 40, 60, 0, 2, 0.5f, 0.1f, 1e-5f},
      {"harsh glow 60 at 0.5", 40, 60, 70, 1, 0.5f, 0.58f, 1e-5f},
      {"harsh glow at 1", 40, 60, 70, 1, 1.0f, 1.0f, 1e-6f},
      {"contrast below 0.001 is 0", 40, 60, 70, 0, 0.0005f, 0.0f, 0.0f},
      {"lookups clamp below 0", 40, 60, 70, 2, -3.0f, 0.0f, 0.0f},
      {"lookups clamp above 1", 40, 60, 70, 2, 7.0f, 1.0f, 1e-6f},
  };
  for (const auto& r : rows) {
    auto t = curvesFor(r.contrast, r.harshGlow, r.gamma);
    // Selects the table from the row's curve field: 0 contrast, 1 harsh glow, anything else gamma.
    const float* curve = r.curve == 0 ? t->contrastCurve : r.curve == 1 ? t->harshGlowCurve : t->gammaCurve;
    EXPECT_NEAR(curveAt(curve, r.at), r.expected, r.tolerance) << r.name;
  }
}

TEST(OrvellaCurves, LookupInterpolatesBetweenEntries) {
  auto t = curvesFor(40, 60, 70);
  const float* c = t->gammaCurve;
  // 1500 * v = 301.25, so the lookup falls between entries 301 and 302 with a fraction of 0.25 and
  // must blend them linearly.
  const float v = 301.25f / 1500.0f;
  EXPECT_FLOAT_EQ(curveAt(c, v), c[301] + (c[302] - c[301]) * (1500.0f * v - 301.0f));
  // A NaN input must still produce a number.
  EXPECT_FALSE(std::isnan(curveAt(c, NAN)));
}

TEST(OrvellaCurves, Radii) {
  const struct {
    int32_t detailSize, glowSize, level, radiusA, radiusB;
  } rows[] = {
      {20, 35, 0, 40, 105}, {20, 35, 1, 20, 52}, {0, 0, 0, 1, 2},     {100, 100, 0, 200, 300},
      {100, 100, 3, 25, 37}, {1, 1, 6, 1, 2},    {50, 57, 0, 100, 171},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(equalizationRadius(r.detailSize, r.level), r.radiusA)
        << r.detailSize << " at level " << r.level;
    EXPECT_EQ(glowRadius(r.glowSize, r.level), r.radiusB) << r.glowSize << " at level " << r.level;
  }
  // In double every glow size gives exactly 3 x its value; single precision misses some by one.
  for (int32_t g = 0; g <= 100; ++g) EXPECT_EQ(glowRadius(g, 0), g < 1 ? 2 : 3 * g) << g;
}

TEST(OrvellaKernelSteps, Tone) {
  auto t = curvesFor(40, 60, 70);
  OrvellaParameters p{};
  p.detailMix = 100, p.dryMix = 0, p.softGlowMix = 30, p.softGlow = 45, p.harshGlowMix = 50;
  OrvellaKernel k = makeOrvellaKernel(p, *t);
  // Built by hand from the steps for g = 0.6, e = 0.3, b = 0.8.
  const float g = 0.36f, e = 0.09f, b = 0.64f;
  const float lift = g + (b - g) * g;
  const float soft = lift + ((g + b) - lift) * 0.45f;
  // The detail and soft-glow weights of 100 and 30 are normalised by their sum, 130. softGlow 45
  // enters the step above as 0.45.
  float tone = (e * 100.0f + soft * 30.0f) / 130.0f;
  const float h = curveAt(t->harshGlowCurve, b);
  const float overlay = 2.0f * h * tone;
  tone = tone + (overlay - tone) * 1.0f;
  EXPECT_FLOAT_EQ(orvellaTone(k, 0.6f, 0.3f, 0.8f), tone);

  // All three weights 0: the squared guided grey alone (then the overlay, off here).
  p.detailMix = p.dryMix = p.softGlowMix = 0;
  p.harshGlowMix = 0;
  k = makeOrvellaKernel(p, *t);
  // With every mix weight 0 the tone is the guided grey squared: 0.7 * 0.7 = 0.49.
  EXPECT_FLOAT_EQ(orvellaTone(k, 0.7f, 0.1f, 0.2f), 0.49f);
  // The overlay at full strength pushes a bright tone over 1: clamped.
  p.detailMix = 100;
  p.harshGlowMix = 100;
  k = makeOrvellaKernel(p, *t);
  EXPECT_LE(orvellaTone(k, 1.0f, 1.0f, 1.0f), 1.0f);
}

TEST(OrvellaKernelSteps, TintTurnAndSaturation) {
  // A tint value of 1 gives no hue turn, and a value of 0 gives a turn of about -0.3.
  EXPECT_NEAR(tintHueTurn(1.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(tintHueTurn(0.0f), -0.3f, 0.002f);
  EXPECT_FLOAT_EQ(tintSaturationFactor(0.0f), 0.1f + 0.9f * 197.0f / 251.0f);
  EXPECT_FLOAT_EQ(tintSaturationFactor(1.0f), 1.0f);
  // Inputs above 1 behave like 1, giving a factor of 1.
  EXPECT_FLOAT_EQ(tintSaturationFactor(2.0f), 1.0f);
  EXPECT_FLOAT_EQ(tintSaturationFactor(34.0f / 255.0f), 0.1f);  // the table's low of 4
}

TEST(OrvellaKernelSteps, ColourAtTheEnds) {
  auto t = curvesFor(40, 60, 70);
  OrvellaParameters p{};
  p.colorSaturation = 40, p.colorize = 100;
  p.tintColor = RGBColor{30840, 29555, 35980};
  const OrvellaKernel k = makeOrvellaKernel(p, *t);
  const struct {
    float tone, expected;
  } rows[] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
  for (const auto& r : rows) {
    float rgb[3] = {0.8f, 0.2f, 0.4f};
    // Tone 0 must give black and tone 1 white in every channel, whatever the source colour and
    // tint.
    orvellaColor(k, r.tone, rgb);
    for (float c : rgb) EXPECT_NEAR(c, r.expected, 1e-5f) << "tone " << r.tone;
  }
  // Without colourising, the lightness follows the curves and the hue stays the source's.
  p.colorize = 0;
  const OrvellaKernel plain = makeOrvellaKernel(p, *t);
  float rgb[3] = {0.8f, 0.2f, 0.4f};
  orvellaColor(plain, 0.3f, rgb);
  const float l = orvellaLightness(plain, 0.3f);
  // The HSL lightness, (max + min) / 2, of the result must match orvellaLightness for the same
  // tone.
  EXPECT_NEAR((std::fmax(rgb[0], std::fmax(rgb[1], rgb[2])) + std::fmin(rgb[0], std::fmin(rgb[1], rgb[2]))) / 2, l, 1e-5f);
  // The source's channel order (red 0.8 > blue 0.4 > green 0.2) must survive, which shows the hue
  // was kept.
  EXPECT_GT(rgb[0], rgb[2]);
  EXPECT_GT(rgb[2], rgb[1]);
}

}  // namespace
