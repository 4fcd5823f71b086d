// The hue fold and the per-pixel glow mix, with numbers worked from the formulas at 16000 per
// unit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "glowmix.h"

namespace {

TEST(HueFold, TableClimbsAndFolds) {
  int32_t t[256];
  buildHueFold(0, t);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i) << "hues 0 folds nothing, index " << i;

  buildHueFold(75, t);
  const struct {
    int index, value;
  } rows[] = {{0, 0}, {53, 251}, {64, 207}, {107, 3}, {128, 96}, {255, 187}};
  for (const auto& r : rows) EXPECT_EQ(t[r.index], r.value) << "hues 75, index " << r.index;
}

TEST(HueFold, SixteenBitAndFloatReadTheTableWhereEightBitDoes) {
  int32_t t[256];
  buildHueFold(75, t);
  // The 8-bit value i and the 16-bit value of the same unit level, i x 32768 / 255, land on
  // entry i (at 128 x the table's scale).
  for (int i : {0, 1, 64, 127, 128, 200, 254, 255}) {
    const int32_t v16 = static_cast<int32_t>(std::lround(i * 32768.0 / 255.0));
    EXPECT_NEAR(foldChannel16(t, v16), 128 * t[i], 8) << "16-bit, index " << i;
    EXPECT_NEAR(foldChannelFloat(t, i / 255.0f), 128.0f * t[i], 1.0f) << "float, index " << i;
  }
  EXPECT_EQ(foldChannel16(t, 32768), 128 * t[255]);
  EXPECT_EQ(foldChannel16(t, 0), 0);
  EXPECT_EQ(foldChannel16(t, -5), 0);
  // Between entries the fold interpolates: 193 x 255 / 256 = 192 in steps of 1/128 is half way
  // from entry 1 to entry 2.
  int32_t identity[256];
  buildHueFold(0, identity);
  EXPECT_EQ(foldChannel16(identity, 193), 192);
  const struct {
    const char* name;
    float value, expected;
  } floats[] = {{"above one takes the last entry", 1.5f, 128.0f * t[255]},
                {"below zero takes the first", -0.2f, 0.0f},
                {"NaN takes the first", NAN, 0.0f}};
  for (const auto& f : floats) EXPECT_FLOAT_EQ(foldChannelFloat(t, f.value), f.expected) << f.name;
}

TEST(GlowMix, WeightsOutOf256) {
  NimbrelParameters p{};
  p.colorize = 200;
  p.haze = 75;
  p.dreaminess = 30;
  GlowWeights w = glowWeights(p);
  EXPECT_EQ(w.colorize, 512);
  EXPECT_EQ(w.haze, 192);
  EXPECT_EQ(w.dream, 230);
  EXPECT_EQ(w.keep, 26);
  p.dreaminess = 100;
  EXPECT_EQ(glowWeights(p).keep, -512);
}

TEST(GlowMix, OverlaySplitsOnTheBlendAtHalfScale) {
  const struct {
    int32_t base, blend, expected;
  } rows[] = {
      {4000, 2000, 1000},      // u q / 8000
      {12000, 7999, 11998},    // just below half: still the multiply
      {12000, 8000, 12000},    // at half: the screen, 16000 - 8000 x 4000 / 8000
      {4000, 10000, 7000},     // 16000 - 6000 x 12000 / 8000
      {16000, 16000, 16000},
      {0, 16000, 16000},
  };
  for (const auto& r : rows)
    EXPECT_EQ(overlayGlow(r.base, r.blend), r.expected) << r.base << " by " << r.blend;
}

// Unfiltered u and glow q at 16000 per unit, the three sliders, and the output worked by hand.
TEST(GlowMix, KernelVectors) {
  const struct {
    const char* name;
    int32_t u[3], q[3];
    int32_t colorize, haze, dreaminess;
    int32_t out[3];
  } rows[] = {
      // haze 100 without dreaminess: the lighten mix, max(u, q)
      {"haze 100 gives the lighten result", {4000, 8000, 12000}, {10000, 6000, 12000}, 100, 100, 0,
       {10000, 8000, 12000}},
      // colorize 0: the overlay's luminance Y = 5949 carried in u's proportions over Y0 = 7203
      {"colorize 0 gives Y u / Y0", {4000, 8000, 12000}, {10000, 6000, 2000}, 0, 0, 0, {3303, 6607, 9910}},
      // colorize 100, haze 0: the overlay (7000, 6000, 3000); dreaminess 100 then gives 3d - 2h
      // with d = 7203 q / 8000 = (9003, 5402, 1800)
      {"dreaminess 100 gives max(0, 3d - 2h)", {4000, 8000, 12000}, {10000, 6000, 2000}, 100, 0, 100,
       {13009, 4206, 0}},
      {"colorize 100 without dreaminess is the overlay", {4000, 8000, 12000}, {10000, 6000, 2000}, 100, 0,
       0, {7000, 6000, 3000}},
      // a black pixel: Y0 = 1, so Y u / Y0 is 0 although the overlay of black by a bright glow is not
      {"black pixel, colorize 0", {0, 0, 0}, {10000, 6000, 2000}, 0, 0, 0, {0, 0, 0}},
      {"black pixel, colorize 100", {0, 0, 0}, {10000, 6000, 2000}, 100, 0, 0, {4000, 0, 0}},
      {"black pixel, dreaminess 100: Y0 = 1 gives d = q / 8000", {0, 0, 0}, {10000, 6000, 2000}, 0, 0,
       100, {3, 0, 0}},
      // white under a white glow stays white at the defaults
      {"white under white glow", {16000, 16000, 16000}, {16000, 16000, 16000}, 100, 75, 30,
       {16000, 16000, 16000}},
      // colorize 200 weighs the overlay twice and the carried luminance -1 times
      {"colorize 200", {4000, 8000, 12000}, {10000, 6000, 2000}, 200, 0, 0, {10697, 5393, 0}},
  };
  for (const auto& r : rows) {
    NimbrelParameters p{};
    p.colorize = r.colorize;
    p.haze = r.haze;
    p.dreaminess = r.dreaminess;
    int32_t out[3];
    mixGlowPixel(r.u, r.q, glowWeights(p), out);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[c], r.out[c]) << r.name << ", channel " << c;

    // The float form gives the same numbers on the unit scale, within the integer form's
    // truncations.
    float uf[3], qf[3], of[3];
    for (int c = 0; c < 3; ++c) {
      uf[c] = r.u[c] / 16000.0f;
      qf[c] = r.q[c] / 16000.0f;
    }
    mixGlowPixelUnit(uf, qf, glowWeights(p), of);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(of[c] * 16000.0f, r.out[c], 6.0f) << r.name << " (float), channel " << c;
  }
}

TEST(GlowMix, FloatFormKeepsValuesAboveOne) {
  NimbrelParameters p{};
  p.colorize = 100;
  p.haze = 100;
  const float u[3] = {2.5f, 0.5f, 1.2f}, q[3] = {0.3f, 0.9f, 0.1f};
  float out[3];
  mixGlowPixelUnit(u, q, glowWeights(p), out);
  EXPECT_FLOAT_EQ(out[0], 2.5f);
  EXPECT_FLOAT_EQ(out[1], 0.9f);
  EXPECT_FLOAT_EQ(out[2], 1.2f);
}

// The reciprocal division gives the integer division's quotient, around exact multiples too.
TEST(GlowMix, ExactDivisionByAReciprocal) {
  for (int64_t b : {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{7}, int64_t{255}, int64_t{7203},
                    int64_t{15937}, int64_t{16000}, int64_t{31999}, int64_t{65535}}) {
    const ExactDivider d = makeExactDivider(b);
    for (int64_t k : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{1000}, int64_t{63999},
                      int64_t{1} << 20, (int64_t{1} << 30) / b, (int64_t{1} << 39) / b})
      for (int64_t delta = -2; delta <= 2; ++delta) {
        const int64_t a = k * b + delta;
        ASSERT_EQ(divideExactly(d, a), a / b) << a << " / " << b;
      }
  }
  EXPECT_EQ(divideExactly(makeExactDivider(-7), 50), -7);
  EXPECT_EQ(divideExactly(makeExactDivider(7), -50), -7);
}

TEST(GlowMix, GlowScales) {
  EXPECT_EQ(glowFrom8(255), 16000);
  EXPECT_EQ(glowFrom8(0), 0);
  EXPECT_EQ(glowFrom16(128 * 255), 16000);
  EXPECT_EQ(glowFrom16(128 * 100), glowFrom8(100));
}

// The per-pixel glow readers give glowFrom8 and glowFrom16 of every value in every channel.
TEST(GlowMix, GlowSamplesScaleEveryValue) {
  for (int32_t v = 0; v < 65536; ++v) {
    const uint16_t g[4] = {static_cast<uint16_t>(v), static_cast<uint16_t>(65535 - v),
                           static_cast<uint16_t>((v * 7) & 65535), 32768};
    int32_t q[4];
    glowSamples16(g, q);
    for (int c = 0; c < 3; ++c) ASSERT_EQ(q[c], glowFrom16(g[c])) << "16-bit " << g[c];
  }
  for (int32_t v = 0; v < 256; ++v) {
    const int32_t rgb[3] = {v, 255 - v, (v * 7) & 255};
    int32_t q[4];
    glowSamples8(static_cast<uint32_t>(rgb[0]) << 24 | static_cast<uint32_t>(rgb[1]) << 16 | static_cast<uint32_t>(rgb[2]) << 8 | 255u, q);
    for (int c = 0; c < 3; ++c) ASSERT_EQ(q[c], glowFrom8(rgb[c])) << "8-bit " << rgb[c];
  }
}

// The run form against the pixel form: every combination of edge values per channel and a
// spread of ordinary ones, at weights across the sliders' ranges, with odd run lengths and
// channels outside 0..16000 among them.
TEST(GlowMix, RunGivesThePixelFormsNumbers) {
  const int32_t edges[] = {0, 1, 3, 255, 7999, 8000, 8001, 15937, 15999, 16000};
  std::vector<int32_t> u, q;
  for (int32_t u0 : edges)
    for (int32_t u1 : edges)
      for (int32_t u2 : edges)
        for (int32_t qa : edges)
          for (int32_t qb : {0, 7999, 8000, 16000}) {
            u.insert(u.end(), {u0, u1, u2});
            q.insert(q.end(), {qa, qb, 16000 - qa});
          }
  uint32_t seed = 12345;
  auto next = [&seed](int32_t range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(range));
  };
  for (int i = 0; i < 60000; ++i)
    for (int c = 0; c < 3; ++c) {
      u.push_back(next(16001));
      q.push_back(next(16001));
    }
  // Values the run form must hand to the pixel form: above the unit, negative, far outside.
  const int32_t odd[][2] = {{16001, 5}, {-1, 9000}, {40000, 32000}, {100, -7}, {0, 65535}};
  for (const auto& o : odd) {
    u.insert(u.end(), {o[0], 500, 9000});
    q.insert(q.end(), {3000, o[1], 12000});
  }
  const int32_t count = static_cast<int32_t>(u.size() / 3);
  const struct {
    int32_t colorize, haze, dreaminess;
  } sliders[] = {{100, 75, 30}, {0, 0, 0}, {200, 100, 100}, {37, 13, 34}, {200, 0, 71}, {0, 100, 100}};
  for (const auto& s : sliders) {
    NimbrelParameters p{};
    p.colorize = s.colorize;
    p.haze = s.haze;
    p.dreaminess = s.dreaminess;
    const GlowWeights w = glowWeights(p);
    for (int32_t length : {count, count - 1, 1}) {
      std::vector<int32_t> run(3 * static_cast<size_t>(length));
      mixGlowPixels(u.data(), q.data(), length, w, run.data());
      for (int32_t i = 0; i < length; ++i) {
        int32_t one[3];
        mixGlowPixel(&u[3 * i], &q[3 * i], w, one);
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(run[3 * i + c], one[c]) << "pixel " << i << " channel " << c << ", sliders "
                                            << s.colorize << "/" << s.haze << "/" << s.dreaminess;
      }
    }
  }
}

}  // namespace
