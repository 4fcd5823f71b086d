// Sombrant's per-pixel mathematics: distances, focus levels, and the colour steps on flat
// images (where every sampler returns the value exactly) against a double-precision reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/pixelaccess.h"
#include "imaging/rowsampler.h"
#include "imaging/seventap.h"
#include "shading.h"
#include "sombrant_fixture.h"

namespace {

using namespace sombrant_test;

// Each row's clear radius comes from the default clear area of 42: round shapes use 0.42/√2 and
// band shapes use half of 0.42. At the corner (0, 0) of a round shape centred at (0.5, 0.5), the
// distance is 0.70711 − 0.29698 = 0.41012. A wide band at v = 0.9 gives |0.9 − 0.5| − 0.21 = 0.19,
// and any point inside the clear radius gives 0.
TEST(SombrantDistance, ByShape) {
  const float round = 0.42f / 1.414213562373095f, band = 0.21f;
  const struct {
    const char* name;
    int32_t shape;
    float u, v, clear, expected;
  } rows[] = {
      {"round, corner of a square image, defaults", kShapeRound, 0.0f, 0.0f, round, 0.41012f},
      {"round, inside the clear area", kShapeRound, 0.6f, 0.55f, round, 0.0f},
      {"an unknown shape measures round", 7, 0.0f, 0.0f, round, 0.41012f},
      {"wide measures only vertically", kShapeWide, 0.0f, 0.9f, band, 0.19f},
      {"wide: a horizontal band stays clear", kShapeWide, 0.0f, 0.5f, band, 0.0f},
      {"tall measures only horizontally", kShapeTall, 0.1f, 0.5f, band, 0.19f},
      {"tall: a vertical band stays clear", kShapeTall, 0.5f, 0.0f, band, 0.0f},
  };
  // The two arguments after u and v are the centre (0.5, 0.5); the last is the clear radius.
  for (const auto& row : rows)
    EXPECT_NEAR(shapeDistance(row.shape, row.u, row.v, 0.5f, 0.5f, row.clear), row.expected, 1e-5)
        << row.name;
}

// 0.41012 is the default corner distance from the shape test. The second argument of focusLevel is
// the top level, so a higher level comes back as that top level.
TEST(SombrantDistance, FocusScaleAndLevel) {
  SombrantParameters p{};
  p.focus = 36;
  SombrantShading s{};
  // Scale and level are checked with no image passed, for a 1024 by 1024 size.
  initSombrantShading(&s, p, nullptr, 1024, 1024);
  const float m = focusScale(s, 0.41012f);
  EXPECT_NEAR(m, 9.164, 1e-3);
  EXPECT_NEAR(focusLevel(m, 10), 4.611, 1e-3);
  EXPECT_FLOAT_EQ(focusLevel(m, 3), 3.0f);  // clamped to the top level

  // Focus 0 gives the identity: a scale of exactly 1 and level 0.
  p.focus = 0;
  initSombrantShading(&s, p, nullptr, 1024, 1024);
  EXPECT_EQ(focusScale(s, 0.41012f), 1.0f);
  EXPECT_EQ(focusLevel(1.0f, 10), 0.0f);
}

// ---- the colour steps against a reference in double precision ----

void hslOf(double r, double g, double b, double* h, double* s, double* l) {
  // RGB to HSL in 0–1 terms. Lightness is the mid-range. Saturation is the range over the sum, or
  // over 2 − sum above half lightness. Hue is a sixth of a turn counted from the largest channel.
  // For (0.8, 0.3, 0.2): l = 0.5 and s = 0.6 / 1.0 = 0.6. Red is largest and green is not the
  // smallest, so h = (1 − 0.5/0.6) / 6 ≈ 0.0278, which is 10°.
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  *h = 0;
  *s = 0;
  *l = (mn + mx) * 0.5;
  // Black keeps its hue and saturation at 0.
  if (*l <= 0) return;
  const double d = mx - mn;
  // A grey has no range, so its saturation is that zero range and its hue stays 0.
  if (d <= 0) {
    *s = d;
    return;
  }
  *s = *l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  const double rc = (mx - r) / d, gc = (mx - g) / d, bc = (mx - b) / d;
  if (r == mx) *h = g != mn ? 1 - gc : 5 + bc;
  else if (g == mx) *h = b != mn ? 3 - bc : 1 + rc;
  else *h = r == mn ? 3 + gc : 5 - rc;
  *h /= 6;
}

void rgbOf(double h, double s, double l, double* r, double* g, double* b) {
  // The inverse of hslOf. m2 is the brightest channel and m1 = 2l − m2 the darkest. The sector n
  // picks which channel holds each, while t rises and q falls across the sector. Tracing (0.0278,
  // 0.6, 0.5): m2 = 0.8, m1 = 0.2, n = 0, f = 0.1667 and t = 0.2 + 0.1 = 0.3, giving back (0.8,
  // 0.3, 0.2).
  const double m2 = l <= 0.5 ? (1 + s) * l : l + s - l * s;
  // With no lightness the colour is black, whatever h and s hold.
  if (m2 <= 0) {
    *r = *g = *b = 0;
    return;
  }
  const double m1 = 2 * l - m2;
  int n = static_cast<int>(6 * h);
  // A hue of exactly 1 lands in sector 6; it wraps to sector 0, which is the same colour as hue 0.
  if (n > 5) n = 0;
  const double f = 6 * h - n, v = (m2 - m1) * f, q = m2 - v, t = m1 + v;
  switch (n) {
    case 0: *r = m2, *g = t, *b = m1; break;
    case 1: *r = q, *g = m2, *b = m1; break;
    case 2: *r = m1, *g = m2, *b = t; break;
    case 3: *r = m1, *g = q, *b = m2; break;
    case 4: *r = t, *g = m1, *b = m2; break;
    default: *r = m2, *g = m1, *b = q; break;
  }
}

double clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// A colour with alpha in unit range, kept in doubles so the reference adds no float rounding.
struct Rgba {
  double r, g, b, a;
};

// Steps 2 and 4 to 9 for a source whose every sample is `c`.
Rgba referenceShade(const SombrantParameters& p, Rgba c, double u, double v) {
  // Uses the same rule as the shape test. Wide and tall measure one axis against half the clear
  // area; any other shape measures round against clear area over √2.
  const bool band = p.shape == kShapeWide || p.shape == kShapeTall;
  const double clear = band ? p.clearArea * 0.01 * 0.5 : p.clearArea * 0.01 / std::sqrt(2.0);
  auto distance = [&](double cx, double cy) {
    double d = p.shape == kShapeWide  ? std::fabs(v - cy) - clear
               : p.shape == kShapeTall ? std::fabs(u - cx) - clear
                                       : std::hypot(u - cx, v - cy) - clear;
    return std::max(0.0, d);
  };
  const double d = distance(p.centerX, p.centerY);
  double h = 0, s = 0, l = 0;
  // Alpha is scaled by 1.007 and clamped to 0–1, so every alpha from 1/1.007 ≈ 0.99305 upward
  // becomes opaque.
  double a = c.a * 1.007;
  if (a < 0) a = 0;
  a = std::min(a, 1.0);
  double r = c.r, g = c.g, b = c.b;
  // A transparent pixel skips the HSL conversion, so h, s and l stay 0 and the colour is rebuilt
  // from black.
  if (a > 0) {
    hslOf(r, g, b, &h, &s, &l);
    // The colour-blur weight grows with distance: colour blur 70 at d = 0.2 mixes 0.28 of the way
    // toward the blurred colour.
    const double w = std::min(1.0, d * p.colorBlur * 0.02);
    if (w > 0) {
      // The blurred colour of a flat image is the colour itself, through HSL and back.
      double bh, bs, bl, br, bg, bb;
      hslOf(c.r, c.g, c.b, &bh, &bs, &bl);
      rgbOf(clamp01(bh), clamp01(bs), clamp01(bl), &br, &bg, &bb);
      r += (br - r) * w, g += (bg - g) * w, b += (bb - b) * w;
      // HSL is taken again from the mixed colour, so the later steps act on the blurred result.
      hslOf(r, g, b, &h, &s, &l);
    }
  }
  // Saturation 50 makes the factor exactly 1 at every distance. Below 50 the factor falls with
  // distance; for example, −100 gives 1 − 6d, which turns negative beyond d = 1/6.
  s *= d * (p.saturation * 0.04 - 2) + 1;
  // A negative saturation becomes positive with the hue turned half a circle. The saturation is
  // then clamped and the hue wrapped back into 0–1.
  if (s < 0) s = -s, h += 0.5;
  s = clamp01(s);
  h -= std::trunc(h);
  rgbOf(h, s, l, &r, &g, &b);
  double h2, s2, l2;
  // The dampening weight uses the saturation of the colour at half brightness, so a grey (s2 = 0)
  // is not dampened at all.
  hslOf(r * 0.5, g * 0.5, b * 0.5, &h2, &s2, &l2);
  const double dampen = clamp01(d * p.dampen * 0.01 * 7 * s2);
  r *= 1 - dampen, g *= 1 - dampen, b *= 1 - dampen;
  // With centerVignette set, the vignette measures from the image centre, using the same shape and
  // clear radius, instead of from the effect's centre.
  const double e = p.centerVignette ? distance(0.5, 0.5) : d;
  // The default vignette of 57 gives a factor of 2.28, so the corner distance 0.41012 yields
  // 0.935.
  const double vig = clamp01(e * p.vignette * 0.04);
  const double vc[3] = {p.vignetteColor.red / 65535.0, p.vignetteColor.green / 65535.0,
                        p.vignetteColor.blue / 65535.0};
  double* ch[3] = {&r, &g, &b};
  // Each channel blends toward the vignette colour in squared terms; with black, this is c·√(1 −
  // vig).
  for (int k = 0; k < 3; ++k) *ch[k] = std::sqrt(*ch[k] * *ch[k] + (vc[k] * vc[k] - *ch[k] * *ch[k]) * vig);
  // Sepia tone is built from luma. q = 4y(1 − y) peaks at mid-grey and base = 2y² − y, so grey 0.6
  // gives q = 0.96 and base = 0.12.
  const double y = 0.3 * r + 0.59 * g + 0.11 * b, q = 4 * y * (1 - y), base = 2 * y * y - y;
  // Uniform sepia uses the slider alone. Otherwise the strength is d · sepia · 0.025, so sepia 60
  // at the corner distance 0.41012 gives 0.615.
  const double n = clamp01(p.uniformSepia ? p.sepia * 0.01 : d * p.sepia * 0.01 * 2.5);
  const double sc[3] = {p.sepiaColor.red / 65535.0, p.sepiaColor.green / 65535.0,
                        p.sepiaColor.blue / 65535.0};
  for (int k = 0; k < 3; ++k) *ch[k] += (sc[k] * q + base - *ch[k]) * n;
  return Rgba{r, g, b, a};
}

// The default filter fields, copied out of a block set after setDefaultParameters has filled it.
SombrantParameters defaultParameters() {
  SombrantBlocks blocks;
  setDefaultParameters(blocks.data.get());
  return blocks.parameters->filterFirst;
}

// Shades one pixel at (u, v) of a 96 by 64 image whose every sample holds raw, in the format's own
// scale. The seven-tap kernels are built before the shading state is set up over the image.
ColorRGBA shadeFlat(const SombrantParameters& p, int32_t format, const double raw[4], float u, float v) {
  FlatImage image(96, 64, format, raw);
  buildSevenTapKernels(&image.get()->kernels);
  SombrantBlocks blocks;
  blocks.parameters->filterFirst = p;
  blocks.data->exportRect = VRect{0, 0, 64, 96};
  SombrantShading s{};
  initSombrantShading(&s, p, image.get(), 96, 64);
  return shadeSombrantPixel(s, u, v);
}

void expectNear(const ColorRGBA& c, const Rgba& want, double tolerance, const std::string& what) {
  EXPECT_NEAR(c.red, want.r, tolerance) << what;
  EXPECT_NEAR(c.green, want.g, tolerance) << what;
  EXPECT_NEAR(c.blue, want.b, tolerance) << what;
  EXPECT_NEAR(c.alpha, want.a, tolerance) << what;
}

// Four parameter sets, five sources and four positions make 80 pixels, each within 2e-4 of the
// reference in every channel.
TEST(SombrantColourSteps, FlatImagesMatchTheReference) {
  const SombrantParameters defaults = defaultParameters();
  struct Case {
    const char* name;
    SombrantParameters p;
  };
  std::vector<Case> cases;
  cases.push_back({"defaults", defaults});
  {
    SombrantParameters p = defaults;
    p.saturation = 10, p.colorBlur = 70, p.sepia = 40, p.dampen = 90;
    p.vignetteColor = RGBColor{60000, 20000, 5000};
    cases.push_back({"hue flip, colour blur, sepia by distance", p});
  }
  {
    SombrantParameters p = defaults;
    p.shape = kShapeTall, p.centerVignette = 1, p.uniformSepia = 1, p.sepia = 55;
    p.centerX = 0.2f, p.saturation = 95, p.highQuality = 1;
    cases.push_back({"tall, vignette from the image centre, uniform sepia, high quality", p});
  }
  {
    SombrantParameters p = defaults;
    // Saturation −100 around a centre at 0.8: at v = 0 the distance is 0.8 − 0.21 = 0.59, so the
    // factor 1 − 6·0.59 is negative and the hue flips.
    p.shape = kShapeWide, p.centerY = 0.8f, p.saturation = -100, p.focus = 100;
    cases.push_back({"wide, saturation -100", p});
  }
  const struct {
    const char* name;
    int32_t format;
    double raw[4];
    // unit is the source in 0–1 terms: 8-bit values over 255, 16-bit values over 32768, and float
    // values as they stand.
    Rgba unit;
  } sources[] = {
      {"RGBA 8-bit", kFormatRgba8, {200, 120, 40, 255}, {200 / 255.0, 120 / 255.0, 40 / 255.0, 1}},
      {"RGBA 16-bit half transparent", kFormatRgba16, {4096, 16384, 30000, 16384},
       {0.125, 0.5, 30000 / 32768.0, 0.5}},
      {"RGBA float, grey", kFormatRgbaFloat, {0.3, 0.3, 0.3, 1}, {0.3, 0.3, 0.3, 1}},
      {"RGBA float, almost opaque", kFormatRgbaFloat, {0.1, 0.7, 0.4, 0.995}, {0.1, 0.7, 0.4, 0.995}},
      {"RGBA float, transparent", kFormatRgbaFloat, {0.9, 0.2, 0.4, 0}, {0.9, 0.2, 0.4, 0}},
  };
  const float positions[][2] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {0.9f, 0.3f}, {0.25f, 0.95f}};
  for (const Case& c : cases)
    for (const auto& src : sources)
      for (const auto& pos : positions) {
        const Rgba want = referenceShade(c.p, src.unit, pos[0], pos[1]);
        expectNear(shadeFlat(c.p, src.format, src.raw, pos[0], pos[1]), want, 2e-4,
                   std::string(c.name) + ", " + src.name + " at " + std::to_string(pos[0]) + "," +
                       std::to_string(pos[1]));
      }
}

TEST(SombrantColourSteps, TellingCases) {
  const double grey[4] = {0.6, 0.6, 0.6, 1};
  const double colour[4] = {0.8, 0.3, 0.2, 1};
  SombrantParameters p = defaultParameters();

  // Saturation 50 with nothing else changes nothing anywhere.
  SombrantParameters plain = p;
  // The defaults leave colour blur and sepia at 0, so with vignette and dampening off only the HSL
  // round trip remains.
  plain.vignette = 0, plain.dampen = 0;
  for (float u : {0.0f, 0.3f, 0.5f, 1.0f}) {
    const ColorRGBA c = shadeFlat(plain, kFormatRgbaFloat, colour, u, 1.0f - u);
    EXPECT_NEAR(c.red, 0.8, 1e-6);
    EXPECT_NEAR(c.green, 0.3, 1e-6);
    EXPECT_NEAR(c.blue, 0.2, 1e-6);
  }

  // The default vignette at a corner blends 0.935 of the way to black in the square-root space.
  const double e = (std::sqrt(0.5) - 0.42 / std::sqrt(2.0)) * 2.28;
  EXPECT_NEAR(e, 0.935, 1e-3);
  const ColorRGBA corner = shadeFlat(p, kFormatRgbaFloat, grey, 0.0f, 0.0f);
  EXPECT_NEAR(corner.red, 0.6 * std::sqrt(1 - e), 1e-5);
  const ColorRGBA middle = shadeFlat(p, kFormatRgbaFloat, grey, 0.5f, 0.5f);
  EXPECT_NEAR(middle.red, 0.6, 1e-6);

  // Uniform sepia is the same at every distance; otherwise it grows with the distance.
  SombrantParameters sepia = plain;
  sepia.sepia = 60, sepia.uniformSepia = 1;
  const ColorRGBA nearUniform = shadeFlat(sepia, kFormatRgbaFloat, grey, 0.5f, 0.5f);
  const ColorRGBA farUniform = shadeFlat(sepia, kFormatRgbaFloat, grey, 0.0f, 0.0f);
  EXPECT_NEAR(nearUniform.green, farUniform.green, 1e-6);
  const double sepiaGreen = 25186 / 65535.0 * 0.96 + 0.12;  // q and base of grey 0.6
  EXPECT_NEAR(nearUniform.green, 0.6 + (sepiaGreen - 0.6) * 0.6, 1e-5);
  sepia.uniformSepia = 0;
  // At the centre the distance is 0, so sepia by distance has no strength there.
  EXPECT_NEAR(shadeFlat(sepia, kFormatRgbaFloat, grey, 0.5f, 0.5f).red, 0.6, 1e-6);
  EXPECT_NE(shadeFlat(sepia, kFormatRgbaFloat, grey, 0.0f, 0.0f).red, 0.6f);

  // Transparent pixels come out black with alpha 0; 1/1.007 and more become opaque.
  const double clear[4] = {0.7, 0.7, 0.1, 0};
  const ColorRGBA t = shadeFlat(plain, kFormatRgbaFloat, clear, 0.5f, 0.5f);
  EXPECT_EQ(t.red, 0.0f);
  EXPECT_EQ(t.alpha, 0.0f);
  // 0.9931 · 1.007 ≈ 1.00005, which is clamped to 1.
  const double almost[4] = {0.7, 0.7, 0.1, 0.9931};
  EXPECT_EQ(shadeFlat(plain, kFormatRgbaFloat, almost, 0.5f, 0.5f).alpha, 1.0f);
}

// ---- runs of pixels against the one-at-a-time pixel ----

// Noise in bands across every level: grey (r = g = b, so the sampled colour has no hue),
// colours, colours with an alpha at or below zero, and colours beyond black and white.
void fillBands(PyramidImage* image, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), wide(-0.3f, 1.5f), clear(-0.2f, 0.0f);
  // Integer formats store c·top truncated, so values are scaled by 255 or 32768; float pixels take
  // c as it stands.
  const float top = image->format == kFormatRgba8 ? 255.0f : image->format == kFormatRgba16 ? 32768.0f : 1.0f;
  const bool outside = image->format == kFormatRgbaFloat;
  for (int32_t l = 0; l <= image->topLevel; ++l)
    for (int32_t y = 0; y < image->levelHeight[l]; ++y)
      for (int32_t x = 0; x < image->levelWidth[l]; ++x) {
        // Each level is split into four horizontal quarters. Quarter 0 is grey, quarter 1 is plain
        // colour, quarter 2 has zero or negative alpha, and quarter 3 (float only) has every
        // channel between −0.3 and 1.5.
        const int band = 4 * y / image->levelHeight[l];
        float c[4] = {unit(random), unit(random), unit(random), unit(random)};
        if (band == 0) c[1] = c[2] = c[0];
        if (band == 2) c[3] = outside ? clear(random) : 0.0f;
        if (band == 3 && outside)
          for (float& v : c) v = wide(random);
        if (outside) {
          writePixelRgbaFloat(x, y, image, l, c[0], c[1], c[2], c[3]);
          continue;
        }
        int32_t v[4];
        for (int k = 0; k < 4; ++k) v[k] = static_cast<int32_t>(c[k] * top);
        if (image->format == kFormatRgba8) writePixelRgba8(x, y, image, l, v[0], v[1], v[2], v[3]);
        else writePixelRgba16(x, y, image, l, v[0], v[1], v[2], v[3]);
      }
}

// Comparing bit patterns catches a sign difference on zero and lets identical NaNs match, which
// float == cannot do.
uint32_t bitsOf(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// A run takes the steps after the source colour four pixels at a time (and the last few one
// at a time): every pixel must come out as the one-at-a-time pixel, bit for bit, on every
// branch of the colour steps.
TEST(SombrantColourSteps, RunsEqualSinglePixels) {
  const SombrantParameters defaults = defaultParameters();
  std::vector<std::pair<const char*, SombrantParameters>> cases;
  cases.push_back({"defaults", defaults});
  {
    SombrantParameters p = defaults;
    // Clear area 10 shrinks the round clear radius to 0.0707, so the hue flips wherever the
    // distance passes 1/6.
    p.saturation = -100, p.focus = 100, p.clearArea = 10;
    cases.push_back({"saturation -100 flips every hue", p});
  }
  {
    SombrantParameters p = defaults;
    p.saturation = 20, p.colorBlur = 70, p.colorBlurWidth = 10, p.sepia = 40, p.dampen = 100;
    p.vignetteColor = RGBColor{60000, 20000, 5000};
    cases.push_back({"colour blur, sepia by distance, full dampening", p});
  }
  {
    SombrantParameters p = defaults;
    p.shape = kShapeTall, p.centerVignette = 1, p.uniformSepia = 1, p.sepia = 55;
    p.centerX = 0.2f, p.saturation = 100, p.highQuality = 1;
    cases.push_back({"tall, vignette from the centre, uniform sepia, high quality", p});
  }
  {
    SombrantParameters p = defaults;
    // Saturation 0 gives the factor 1 − 2d, and vignette 100 reaches full strength at distance
    // 0.25.
    p.shape = kShapeWide, p.centerY = 0.8f, p.saturation = 0, p.focus = 70, p.vignette = 100;
    cases.push_back({"wide, saturation 0", p});
  }
  const int32_t formats[] = {kFormatRgbaFloat, kFormatRgba16, kFormatRgba8};
  for (int32_t format : formats) {
    const double none[4] = {0, 0, 0, 0};
    FlatImage image(150, 97, format, none);
    // Each format gets its own seed, so the three images hold different noise.
    fillBands(image.get(), 7u + static_cast<uint32_t>(format));
    buildSevenTapKernels(&image.get()->kernels);
    std::vector<float> us;
    for (int32_t x = 0; x < 150; ++x) us.push_back((x + 0.5f) / 150.0f);
    us.push_back(0.0f);  // 151 columns: the last three go one at a time
    for (const auto& c : cases) {
      SombrantShading s{};
      initSombrantShading(&s, c.second, image.get(), 150, 97);
      RowSampler row;
      initRowSampler(&row, image.get());
      // The column samplers are set up once per case and serve every row; the row sampler moves to
      // each row's v before that row's run.
      std::vector<RowSamplerColumn> columns(us.size());
      initRowSamplerColumns(columns.data(), static_cast<int32_t>(columns.size()));
      int32_t mismatches = 0;
      for (int32_t y = 0; y < 97; ++y) {
        const float v = (y + 0.5f) / 97.0f;
        setRowSamplerRow(&row, v);
        // The run holds four floats per column.
        std::vector<float> run(4 * us.size());
        shadeSombrantRun(s, &row, columns.data(), us.data(), static_cast<int32_t>(us.size()), v, run.data());
        for (size_t i = 0; i < us.size(); ++i) {
          const ColorRGBA want = shadeSombrantPixel(s, us[i], v);
          const float* got = &run[4 * i];
          const float expected[4] = {want.red, want.green, want.blue, want.alpha};
          // Every mismatch is counted, but only the first five are reported.
          for (int k = 0; k < 4; ++k)
            if (bitsOf(got[k]) != bitsOf(expected[k]) && ++mismatches <= 5)
              ADD_FAILURE() << c.first << ", format " << format << " at (" << i << ", " << y << ") channel "
                            << k << ": " << got[k] << " != " << expected[k];
        }
      }
      EXPECT_EQ(mismatches, 0) << c.first << ", format " << format;
    }
  }
}

}  // namespace
