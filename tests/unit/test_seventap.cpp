// The seven-tap weight tables and the 7 x 7 samplers (only in builds whose images carry them).
#include <gtest/gtest.h>

#include "filterconfig.h"

#if QM_SEVEN_TAP_KERNELS

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/pixelaccess.h"
#include "imaging/seventap.h"

namespace {

// An image record with its tiles, released at the end of the scope.
struct SevenTapImage {
  PyramidImage record;
  bool created;
  SevenTapImage(int32_t width, int32_t height, int32_t format) {
    // The record is zeroed and initialised before createImage, and the destructor frees it whether
    // or not creation succeeded, so each test asserts created before touching pixels.
    std::memset(&record, 0, sizeof record);
    initPyramidImage(&record, nullptr);
    created = createImage(&record, width, height, format, kEdgeClamp);
  }
  ~SevenTapImage() { freePyramidImage(&record); }
  PyramidImage* get() { return &record; }
  PyramidImage* operator->() { return &record; }
};

// Raw channel values (the format's own scale) into one pixel.
void putRaw(PyramidImage* image, int32_t level, int32_t x, int32_t y, const double c[4]) {
  // Integer formats get the channels truncated toward zero. Float formats get the doubles cast to
  // float, so fractions such as 0.75 reach them unrounded. Grey float writes only c[0], and any
  // other format writes nothing.
  const int32_t v[4] = {static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]),
                        static_cast<int32_t>(c[2]), static_cast<int32_t>(c[3])};
  switch (image->format) {
    case kFormatRgba8: writePixelRgba8(x, y, image, level, v[0], v[1], v[2], v[3]); break;
    case kFormatRgba16: writePixelRgba16(x, y, image, level, v[0], v[1], v[2], v[3]); break;
    case kFormatGreyFloat: writePixelFloat(x, y, image, level, static_cast<float>(c[0])); break;
    case kFormatRgbaFloat:
      writePixelRgbaFloat(x, y, image, level, static_cast<float>(c[0]), static_cast<float>(c[1]),
                          static_cast<float>(c[2]), static_cast<float>(c[3]));
      break;
    default: break;
  }
}

// Uses the level's own width and height, so any level of the pyramid can be filled flat.
void fillLevel(PyramidImage* image, int32_t level, const double c[4]) {
  for (int32_t y = 0; y < image->levelHeight[level]; ++y)
    for (int32_t x = 0; x < image->levelWidth[level]; ++x) putRaw(image, level, x, y, c);
}

// Built once on first call in a function-local static. Base kernels come first so that
// floatWeights, against which the seven-tap rows are checked below, are filled in the same record.
const ResamplingKernels& sevenTapTables() {
  static ResamplingKernels k = [] {
    ResamplingKernels built;
    buildResamplingKernels(&built);
    buildSevenTapKernels(&built);
    return built;
  }();
  return k;
}

// Two sub-positions are spot-checked against literal rows. Then every sub-position must sum
// exactly to the fixed-point unit (2048 or 32768), or to 1.0 within 1e-6 for floats.
TEST(SevenTapTables, TellingRowsAndExactSums) {
  const ResamplingKernels& k = sevenTapTables();
  const struct {
    int p;
    int32_t taps[7];
  } rows[] = {{0, {0, -23, 256, 840, 790, 208, -23}}, {64, {-6, 45, 546, 958, 488, 20, -3}}};
  for (const auto& row : rows)
    for (int t = 0; t < 7; ++t)
      EXPECT_EQ(k.sevenTapWeights2048[t][row.p], row.taps[t]) << "p " << row.p << " tap " << t;

  for (int p = 0; p < kKernelSubPositions; ++p) {
    int32_t sum2048 = 0, sum32768 = 0;
    double sumFloat = 0;
    for (int t = 0; t < 7; ++t) {
      sum2048 += k.sevenTapWeights2048[t][p];
      sum32768 += k.sevenTapWeights32768[t][p];
      sumFloat += k.sevenTapFloatWeights[t][p];
    }
    EXPECT_EQ(sum2048, 2048) << p;
    EXPECT_EQ(sum32768, 32768) << p;
    EXPECT_NEAR(sumFloat, 1.0, 1e-6) << p;
    // Every tap but the middle one is the truncated widened weight; the middle one holds the rest.
    const float* w[5] = {&k.floatWeights[0][p], &k.floatWeights[1][p], &k.floatWeights[2][p],
                         &k.floatWeights[3][p], &k.floatWeights[4][p]};
    // Tap 0 at the 2048 scale comes from floatWeights[0] and tap 6 at the 32768 scale from
    // floatWeights[4], both cast to int32 (truncating toward zero). For example, a weight of 0.5
    // gives 0.5 / 4 * 2048 = 256.
    EXPECT_EQ(k.sevenTapWeights2048[0][p], static_cast<int32_t>(*w[0] / 4.0f * 2048.0f)) << p;
    EXPECT_EQ(k.sevenTapWeights32768[6][p], static_cast<int32_t>(*w[4] / 4.0f * 32768.0f)) << p;
  }
}

// Flat images keep their value exactly, inside a tile, across a seam and at every border.
TEST(SevenTapSampler, FlatImagesSampleToTheirValue) {
  // Values are in each format's raw scale; grey float reads only value[0].
  const struct {
    const char* name;
    int32_t format;
    double value[4];
  } formats[] = {
      {"RGBA 8-bit", kFormatRgba8, {200, 17, 0, 255}},
      {"RGBA 16-bit", kFormatRgba16, {32768, 12345, 1, 30000}},
      {"RGBA float", kFormatRgbaFloat, {0.75, 0.125, 1.5, 1}},
      {"grey float", kFormatGreyFloat, {0.375, 0, 0, 0}},
  };
  // In a 600-pixel image, 510.2 becomes centre 510 after the half-pixel shift, so its window
  // 507..513 straddles 512. 700 and the negative pair lie wholly outside.
  const struct {
    const char* name;
    float x, y;
  } positions[] = {
      {"interior", 100.3f, 200.7f},  {"across the tile seam", 510.2f, 40.0f},
      {"left border", 0.1f, 50.0f},  {"beyond the right border", 700.0f, 50.5f},
      {"negative", -3.0f, -9.0f},    {"bottom corner", 599.9f, 599.9f},
  };
  for (const auto& f : formats) {
    SevenTapImage image(600, 600, f.format);
    ASSERT_TRUE(image.created);
    // The expected values in these tests come from image->kernels, so the seven-tap tables are
    // built there before any sample.
    buildSevenTapKernels(&image->kernels);
    fillLevel(image.get(), 0, f.value);
    for (const auto& pos : positions) {
      // The grey sampler returns one value instead of filling an array.
      if (f.format == kFormatGreyFloat) {
        EXPECT_NEAR(sampleLevel7TapGreyFloat(image.get(), 0, pos.x, pos.y), f.value[0], 1e-6)
            << f.name << ", " << pos.name;
        continue;
      }
      float s[4];
      if (f.format == kFormatRgba8) sampleLevel7TapRgba8(image.get(), 0, pos.x, pos.y, s);
      else if (f.format == kFormatRgba16) sampleLevel7TapRgba16(image.get(), 0, pos.x, pos.y, s);
      else sampleLevel7TapRgbaFloat(image.get(), 0, pos.x, pos.y, s);
      // Integer formats are compared exactly: since the taps sum exactly to the unit (checked
      // above), a flat window gives value times unit, which divides back to the value.
      for (int c = 0; c < 4; ++c) {
        if (f.format == kFormatRgbaFloat)
          EXPECT_NEAR(s[c], f.value[c], 1e-5) << f.name << ", " << pos.name << ", channel " << c;
        else
          EXPECT_EQ(s[c], static_cast<float>(f.value[c])) << f.name << ", " << pos.name << ", channel " << c;
      }
    }
  }
}

// Beyond the right border a clamped axis samples the last pixel with sub-position 0: taps 6, 5
// and 4 on the three columns before it and taps 0 to 3 together on the last column.
TEST(SevenTapSampler, BeyondTheRightBorderSamplesAtTheLastColumn) {
  // Red is x and green is x / 2; only red is checked.
  SevenTapImage image(40, 20, kFormatRgbaFloat);
  ASSERT_TRUE(image.created);
  buildSevenTapKernels(&image->kernels);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const double c[4] = {static_cast<double>(x), x * 0.5, 1.0, 1.0};
      putRaw(image.get(), 0, x, y, c);
    }
  const float(*w)[kKernelSubPositions] = image->kernels.sevenTapFloatWeights;
  const int32_t maxX = 39;
  // The window centred on column 39 puts taps 6, 5 and 4 on columns 36, 37 and 38. Taps 3 to 0
  // cover offsets 0 to +3, all of which clamp to column 39.
  const double expected = w[6][0] * (maxX - 3) + w[5][0] * (maxX - 2) + w[4][0] * (maxX - 1) +
                          (w[0][0] + w[1][0] + w[2][0] + w[3][0]) * maxX;
  // 38.5 + 0.5 = 39.0 gives centre 39 with fraction 0, i.e. sub-position 0. 39.2 and 69 lie past
  // the last column and must give the same sum.
  for (float x : {maxX - 0.5f, maxX + 0.2f, maxX + 30.0f}) {
    float s[4];
    sampleLevel7TapRgbaFloat(image.get(), 0, x, 10.0f, s);
    EXPECT_NEAR(s[0], expected, 1e-4) << "X " << x;
  }
}

// A window of distinct values: inside a tile, across a tile seam and at the border, every
// sample equals the weighted sum of its 49 pixels with tap k on offset 3 - k.
TEST(SevenTapSampler, WeightsLandOnTheirPixels) {
  // Smooth but distinct values in all four channels, so any tap landing on the wrong pixel changes
  // the sum.
  SevenTapImage image(600, 560, kFormatRgbaFloat);
  ASSERT_TRUE(image.created);
  buildSevenTapKernels(&image->kernels);
  for (int32_t y = 0; y < 560; ++y)
    for (int32_t x = 0; x < 600; ++x) {
      const double c[4] = {std::sin(x * 0.37 + y * 0.11), std::cos(x * 0.05 - y * 0.29), x * 0.001, y * 0.002};
      putRaw(image.get(), 0, x, y, c);
    }
  const float(*w)[kKernelSubPositions] = image->kernels.sevenTapFloatWeights;
  const struct {
    const char* name;
    float x, y;
  } positions[] = {{"inside a tile", 100.3f, 200.7f},
                   {"across the vertical seam", 509.6f, 100.2f},
                   {"across the horizontal seam", 50.1f, 513.9f},
                   {"near the left border", 1.2f, 300.4f}};
  for (const auto& pos : positions) {
    // Mirrors the sampler's mapping: shift by half a pixel, the integer part is the centre, and
    // the fraction times 128 (truncated) is the sub-position. For example, 100.3 becomes 100.8,
    // giving centre 100 and sub-position 102.
    const float a = pos.x + 0.5f, b = pos.y + 0.5f;
    const int32_t cx = static_cast<int32_t>(a), cy = static_cast<int32_t>(b);
    const int32_t px = static_cast<int32_t>((a - cx) * 128.0f), py = static_cast<int32_t>((b - cy) * 128.0f);
    double expected[4] = {0, 0, 0, 0};
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        float pixel[4];
        // Near the left border the offsets reach x = -2. The reference takes whatever the reader
        // returns there for this clamped image.
        readPixelRgbaFloat(cx + dx, cy + dy, image.get(), 0, pixel);
        // Separable window: each pixel's weight is its column tap times its row tap, summed in
        // double.
        for (int c = 0; c < 4; ++c)
          expected[c] += double(w[3 - dx][px]) * w[3 - dy][py] * pixel[c];
      }
    float s[4];
    sampleLevel7TapRgbaFloat(image.get(), 0, pos.x, pos.y, s);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(s[c], expected[c], 1e-5) << pos.name << ", channel " << c;
  }
}

// Each level flat in its own value shows which levels a trilinear sample blends.
TEST(SevenTapSampler, ColourMembersPairALevelWithTheOneBelow) {
  for (int32_t format : {kFormatRgba8, kFormatRgba16, kFormatRgbaFloat, kFormatGreyFloat}) {
    SevenTapImage image(256, 256, format);
    ASSERT_TRUE(image.created);
    buildSevenTapKernels(&image->kernels);
    // Chosen so that 10 * (level + 1) units fit each format: 10, 20, ... for 8-bit, 1000, 2000,
    // ... for 16-bit, and 0.1, 0.2, ... for floats.
    const double unit = format == kFormatRgba8 ? 1 : format == kFormatRgba16 ? 100 : 0.01;
    for (int32_t l = 0; l <= image->topLevel; ++l) {
      const double v = 10 * (l + 1) * unit;
      const double c[4] = {v, v, v, v};
      fillLevel(image.get(), l, c);
    }
    // The value of level L in unit range.
    auto levelValue = [&](int32_t l) { return 10 * (l + 1) * unit * image->invMaxValue; };
    const int32_t top = image->topLevel;
    const bool grey = format == kFormatGreyFloat;
    const struct {
      const char* name;
      int32_t n;
      float f;
      double expected;
    } rows[] = {
        {"n 2, f 0.5", 2, 0.5f,
         grey ? (levelValue(2) + levelValue(3)) / 2 : (levelValue(1) + levelValue(2)) / 2},
        {"n 2, f 0", 2, 0.0f, levelValue(2)},
        {"n 0, f 0.75", 0, 0.75f, grey ? levelValue(0) * 0.25 + levelValue(1) * 0.75 : levelValue(0)},
        {"n above the top, f 0", top + 4, 0.0f, levelValue(top - 1)},
    };
    for (const auto& row : rows) {
      // Starts at -1 so that a result left unwritten cannot pass.
      ColorRGBA c{-1, -1, -1, -1};
      sampleImage7Tap(image.get(), row.n, row.f, 0.37f, 0.61f, &c);
      EXPECT_NEAR(c.red, row.expected, 1e-5) << "format " << format << ", " << row.name;
      // Grey float expects alpha 1 whatever the level values.
      EXPECT_NEAR(c.alpha, grey ? 1.0 : row.expected, 1e-5) << "format " << format << ", " << row.name;
    }
  }
}

TEST(SevenTapSampler, FormatsWithoutAMemberLeaveTheResult) {
  // No kernels are built here. sampleImage7Tap must leave the preset colour untouched for these
  // two grey formats.
  for (int32_t format : {kFormatGrey8, kFormatGrey16}) {
    SevenTapImage image(16, 16, format);
    ASSERT_TRUE(image.created);
    ColorRGBA c{0.25f, 0.5f, 0.75f, 1.0f};
    sampleImage7Tap(image.get(), 0, 0.0f, 0.5f, 0.5f, &c);
    EXPECT_EQ(c.red, 0.25f) << format;
    EXPECT_EQ(c.alpha, 1.0f) << format;
  }
}

// A one-pixel image has one level: every level and fraction reads it, and so do negative and
// far positions.
TEST(SevenTapSampler, OnePixelImageReadsItsOnlyLevel) {
  SevenTapImage image(1, 1, kFormatRgba8);
  ASSERT_TRUE(image.created);
  ASSERT_EQ(image->topLevel, 0);
  buildSevenTapKernels(&image->kernels);
  // In unit range this is 51/255 = 0.2, 153/255 = 0.6 and 255/255 = 1.
  const double c[4] = {51, 102, 153, 255};
  fillLevel(image.get(), 0, c);
  const struct {
    int32_t n;
    float f, u, v;
  } rows[] = {{0, 0.0f, 0.5f, 0.5f}, {0, 0.9f, 0.5f, 0.5f}, {3, 0.5f, -2.0f, 7.0f}};
  for (const auto& row : rows) {
    ColorRGBA s{};
    sampleImage7Tap(image.get(), row.n, row.f, row.u, row.v, &s);
    EXPECT_FLOAT_EQ(s.red, 0.2f);
    EXPECT_FLOAT_EQ(s.blue, 0.6f);
    EXPECT_FLOAT_EQ(s.alpha, 1.0f);
  }
}

// The integer windows on noise, against the sums written out in 64 bits: each row's column sum
// (divided by 32768, truncating, at 16 bits) weighted by its row, at positions whose window lies
// inside the level (within a tile and across the seam at 512). The 16-bit rows cover samples
// below 32768, up to the documents' 32768, and above.
TEST(SevenTapSampler, IntegerWindowsOnNoiseEqualTheirSums) {
  const struct {
    int32_t format, top;
  } rows[] = {{kFormatRgba8, 255}, {kFormatRgba16, 32767}, {kFormatRgba16, 32768}, {kFormatRgba16, 65535}};
  for (const auto& row : rows) {
    const int32_t side = 530;
    SevenTapImage image(side, side, row.format);
    ASSERT_TRUE(image.created);
    buildSevenTapKernels(&image->kernels);
    // Seeded by top, so each row gets its own reproducible noise.
    std::mt19937 random(static_cast<uint32_t>(row.top));
    std::uniform_int_distribution<int32_t> value(0, row.top);
    // Keeps every written value so the reference can sum them in 64 bits.
    std::vector<int32_t> raw(static_cast<size_t>(side) * side * 4);
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x) {
        int32_t* v = &raw[(static_cast<size_t>(y) * side + x) * 4];
        for (int c = 0; c < 4; ++c) v[c] = value(random);
        if (row.format == kFormatRgba8) writePixelRgba8(x, y, image.get(), 0, v[0], v[1], v[2], v[3]);
        else writePixelRgba16(x, y, image.get(), 0, v[0], v[1], v[2], v[3]);
      }
    const bool eight = row.format == kFormatRgba8;
    // x in [3, 525) gives a centre from 3 to 525, so the window cx - 3..cx + 3 stays within 0..528
    // of the 530-pixel side.
    std::uniform_real_distribution<float> position(3.0f, static_cast<float>(side - 5));
    int bad = 0;
    for (int i = 0; i < 3000; ++i) {
      // Every third x and every fifth y is pushed into roughly 508..514, so those windows cross
      // the seam at 512.
      const float x = i % 3 == 0 ? 508.0f + position(random) / side * 6.0f : position(random);
      const float y = i % 5 == 0 ? 508.0f + position(random) / side * 6.0f : position(random);
      const float a = static_cast<float>(static_cast<double>(x) + 0.5);
      const float b = static_cast<float>(static_cast<double>(y) + 0.5);
      const int32_t cx = static_cast<int32_t>(a), cy = static_cast<int32_t>(b);
      const int32_t px = static_cast<int32_t>((a - static_cast<float>(cx)) * 128.0f);
      const int32_t py = static_cast<int32_t>((b - static_cast<float>(cy)) * 128.0f);
      // 8-bit samples use the 2048 table and 16-bit samples the 32768 table.
      const auto& table = eight ? image->kernels.sevenTapWeights2048 : image->kernels.sevenTapWeights32768;
      int64_t total[4] = {0, 0, 0, 0};
      for (int j = 0; j < 7; ++j) {
        int64_t rowSum[4] = {0, 0, 0, 0};
        for (int k = 0; k < 7; ++k) {
          const int32_t* v = &raw[(static_cast<size_t>(cy - 3 + j) * side + (cx - 3 + k)) * 4];
          // Tap 6 - k on column cx - 3 + k is the same as tap k on offset 3 - k.
          for (int c = 0; c < 4; ++c) rowSum[c] += int64_t{table[6 - k][px]} * v[c];
        }
        // 16-bit row sums are divided by 32768 (integer division) before the row weight is
        // applied. 8-bit row sums keep their full width.
        for (int c = 0; c < 4; ++c) total[c] += table[6 - j][py] * (eight ? rowSum[c] : rowSum[c] / 32768);
      }
      float got[4];
      if (eight) sampleLevel7TapRgba8(image.get(), 0, x, y, got);
      else sampleLevel7TapRgba16(image.get(), 0, x, y, got);
      for (int c = 0; c < 4; ++c) {
        // The 8-bit total carries two factors of 2048 (2048 * 2048 = 4194304). The 16-bit total
        // has one factor of 32768 left after the row division. Results must match exactly.
        const float want = static_cast<float>(total[c]) * (eight ? 1.0f / 4194304.0f : 1.0f / 32768.0f);
        // Only the first three mismatches are reported, to keep the log short on failure.
        if (got[c] != want && ++bad < 4)
          ADD_FAILURE() << "format " << row.format << " top " << row.top << " at " << x << "," << y
                        << " channel " << c << ": " << got[c] << " != " << want;
      }
    }
  }
}

}  // namespace

#endif
