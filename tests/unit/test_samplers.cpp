// Resampling kernel tables, the 5 x 5 samplers, trilinear and bilinear sampling, and folding.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "imaging/kernels.h"
#include "imaging/samplers.h"
#include "test_pyramid_util.h"

namespace {

// Builds the kernel tables once, on first call, into a function-local static that the language
// initialises only once. Every test then reads the same ResamplingKernels, so none may write to
// it.
const ResamplingKernels& kernels() {
  static ResamplingKernels k = [] {
    ResamplingKernels built;
    buildResamplingKernels(&built);
    return built;
  }();
  return k;
}

// Walks every sub-position column p of the tables, which are indexed [tap][p]. Each integer column
// must sum exactly to its scale, 2048 or 32768, so a flat picture keeps its value with no rounding
// drift. Each float column must sum to one within 1e-6, and the float copy must equal the float
// table entry for entry.
TEST(KernelTables, IntegerRowsSumExactlyAndFloatRowsToOne) {
  const ResamplingKernels& k = kernels();
  double largest = 0.0;
  for (int p = 0; p < kKernelSubPositions; ++p) {
    int32_t s2048 = 0, s32768 = 0;
    float sf = 0.0f;
    double absolute = 0.0;
    for (int t = 0; t < 5; ++t) {
      s2048 += k.fixedWeights2048[t][p];
      s32768 += k.fixedWeights32768[t][p];
      sf += k.floatWeights[t][p];
      absolute += std::fabs(k.floatWeights[t][p]);
      EXPECT_EQ(k.floatWeightsCopy[t][p], k.floatWeights[t][p]);
    }
    EXPECT_EQ(s2048, 2048) << p;
    EXPECT_EQ(s32768, 32768) << p;
    EXPECT_NEAR(sf, 1.0f, 1e-6f) << p;
    largest = std::max(largest, absolute);
  }
  // largest is the biggest sum of weight magnitudes over all columns. That sum bounds how far a
  // filtered value can leave the input range, so a value near 1.19 pins down the size of the
  // negative lobes.
  EXPECT_NEAR(largest, 1.19, 0.01);
}

// Pins the exact weights of two columns. Each still sums to the scale: at p 0, 0 − 95 + 1217 +
// 1018 − 92 = 2048, and at p 64, −27 + 238 + 1737 + 115 − 15 = 2048.
TEST(KernelTables, TellingRows) {
  const ResamplingKernels& k = kernels();
  struct Row {
    int p;
    int32_t w2048[5], w32768[5];
  } rows[] = {
      {0, {0, -95, 1217, 1018, -92}, {0, -1523, 19476, 16294, -1479}},
      {64, {-27, 238, 1737, 115, -15}, {-442, 3815, 27803, 1842, -250}},
  };
  for (const Row& row : rows)
    for (int t = 0; t < 5; ++t) {
      EXPECT_EQ(k.fixedWeights2048[t][row.p], row.w2048[t]) << "p " << row.p << " tap " << t;
      EXPECT_EQ(k.fixedWeights32768[t][row.p], row.w32768[t]) << "p " << row.p << " tap " << t;
    }
}

// A plan lists its column's weights in window order, which reverses the table's tap order: window
// slot i holds table tap 4 − i. pairs packs slots 0 and 1, then slots 2 and 3, as signed 16-bit
// halves of a 32-bit word, low half first. The third word holds slot 4 in its low half and zero in
// its high half. Every real column, in both scales, gets all three flags.
TEST(KernelTables, WeightPlansReadTheirTablesInWindowOrder) {
  const ResamplingKernels& k = kernels();
  const struct {
    const int32_t (*table)[kKernelSubPositions];
    const TapWeightPlan* plans;
    int32_t sum;
  } families[] = {{k.fixedWeights2048, k.plan2048, 2048}, {k.fixedWeights32768, k.plan32768, 32768}};
  for (const auto& family : families)
    for (int p = 0; p < kKernelSubPositions; ++p) {
      const TapWeightPlan& plan = family.plans[p];
      int32_t w[5];
      for (int i = 0; i < 5; ++i) {
        w[i] = family.table[4 - i][p];
        EXPECT_EQ(plan.weights[i], w[i]) << family.sum << " p " << p << " tap " << i;
        EXPECT_EQ(plan.weightsDouble[i], static_cast<double>(w[i]));
      }
      // Casting each half to int16_t sign-extends it, so a negative weight such as −95, stored as
      // 0xFFA1, reads back as −95.
      EXPECT_EQ(static_cast<int16_t>(plan.pairs[0] & 0xFFFF), w[0]) << p;
      EXPECT_EQ(static_cast<int16_t>(plan.pairs[0] >> 16), w[1]) << p;
      EXPECT_EQ(static_cast<int16_t>(plan.pairs[1] & 0xFFFF), w[2]) << p;
      EXPECT_EQ(static_cast<int16_t>(plan.pairs[1] >> 16), w[3]) << p;
      EXPECT_EQ(plan.pairs[2], static_cast<uint32_t>(w[4]) & 0xFFFF) << p;
      EXPECT_EQ(plan.sum, family.sum) << p;
      EXPECT_EQ(plan.flags, kTapsFitInt16 | kTapsFitInt17 | kTapsFitRowMultiplyAdd) << family.sum << " p " << p;
    }
}

// planTapWeights derives the flags from the weights alone. The cases put kTapsFitInt16 at
// −32768..32767 per weight (32768 loses it) and kTapsFitInt17 at −65536..65535 (65536 and −65537
// lose it). kTapsFitRowMultiplyAdd needs every weight to fit in 16 bits and the magnitudes to sum
// to at most 43690: 20000 + 20000 + 3690 keeps it, one more drops it.
TEST(KernelTables, WeightPlanFlagsFollowTheWeightRanges) {
  constexpr int32_t all = kTapsFitInt16 | kTapsFitInt17 | kTapsFitRowMultiplyAdd;
  const struct {
    int32_t weights[5];
    int32_t flags;
  } cases[] = {
      {{0, -1523, 19476, 16294, -1479}, all},
      {{-32768, 0, 0, 0, 0}, all},
      {{0, 0, 32768, 0, 0}, kTapsFitInt17},
      {{20000, -20000, 3690, 0, 0}, all},           // magnitudes sum to 43690
      {{20000, -20000, 3691, 0, 0}, kTapsFitInt16 | kTapsFitInt17},
      {{0, 0, 0, 0, 65535}, kTapsFitInt17},
      {{0, 0, 0, 0, -65536}, kTapsFitInt17},
      {{0, 65536, 0, 0, 0}, 0},
      {{0, 0, 0, -65537, 0}, 0},
  };
  for (const auto& c : cases) {
    const TapWeightPlan plan = planTapWeights(c.weights);
    EXPECT_EQ(plan.flags, c.flags) << c.weights[0] << " " << c.weights[1] << " " << c.weights[2] << " "
                                   << c.weights[3] << " " << c.weights[4];
  }
}

// These are the formats that sampleLevel dispatches; the 5-tap tests loop over exactly these.
const int32_t kSamplerFormats[] = {kFormatGrey8, kFormatGrey16, kFormatRgba8, kFormatRgba16,
                                   kFormatRgbaFloat};

// Picks the 5-tap sampler for the image's format. Grey samplers return one value and fill only
// out[0], so callers read just channelsOf(format) entries. A format not listed leaves out
// unwritten.
void sampleLevel(const PyramidImage* image, int32_t level, float x, float y, float out[4]) {
  switch (image->format) {
    case kFormatGrey8: out[0] = sampleLevel5TapGrey8(image, level, x, y); break;
    case kFormatGrey16: out[0] = sampleLevel5TapGrey16(image, level, x, y); break;
    case kFormatRgba8: sampleLevel5TapRgba8(image, level, x, y, out); break;
    case kFormatRgba16: sampleLevel5TapRgba16(image, level, x, y, out); break;
    case kFormatRgbaFloat: sampleLevel5TapRgbaFloat(image, level, x, y, out); break;
  }
}

// Grey formats carry one channel; every other format here carries four.
int channelsOf(int32_t format) { return format == kFormatGrey8 || format == kFormatGrey16 ? 1 : 4; }

// A flat image must sample to its own value on levels 0 to 2, in edge modes 0, 1 and 2. The
// positions lie inside tiles, on either side of the seam at 512, at the corners and far outside,
// up to 1e9. Integer formats must match exactly because their weight columns sum exactly to the
// scale. Float is allowed 1e-5 because its weights only sum to about one. The float value 1.5 lies
// outside 0..1 to show nothing is clamped.
TEST(Samplers, FlatImagesSampleToExactlyTheirValue) {
  // 530 x 520: level 0 has a vertical and a horizontal tile seam at 512.
  const float positions[][2] = {
      {100.3f, 200.7f},  {509.5f, 100.0f}, {510.2f, 300.1f}, {511.9f, 511.9f}, {513.4f, 509.6f},
      {0.0f, 0.0f},      {1.5f, 518.9f},   {529.4f, 3.0f},   {-7.0f, 12.0f},   {5000.0f, -300.0f},
      {527.6f, 517.7f},  {2.0f, 2.0f},     {507.0f, 507.0f}, {300.0f, 1e9f}};
  for (int32_t format : kSamplerFormats) {
    for (int32_t edge : {0, 1, 2}) {
      TestImage image(530, 520, format, edge);
      const bool isFloat = format == kFormatRgbaFloat;
      const double value[4] = {isFloat ? 0.7 : 163, isFloat ? 0.25 : 77, isFloat ? 1.5 : 200,
                               isFloat ? 1.0 : 255};
      fillAllLevels(image.get(), value);
      for (int32_t level = 0; level <= 2; ++level) {
        for (const auto& pos : positions) {
          float out[4];
          sampleLevel(image.get(), level, pos[0], pos[1], out);
          for (int c = 0; c < channelsOf(format); ++c) {
            if (isFloat)
              EXPECT_NEAR(out[c], value[c], 1e-5) << format << " edge " << edge << " at " << pos[0] << "," << pos[1];
            else
              EXPECT_EQ(out[c], static_cast<float>(value[c]))
                  << "format " << format << " edge " << edge << " level " << level << " at "
                  << pos[0] << "," << pos[1] << " channel " << c;
          }
        }
      }
      // Trilinear sampling across levels keeps a flat image flat too.
      float out[4];
      // Blends levels 1 and 2 half and half at u 0.37, v 0.91. Only the integer formats are
      // checked, and only channel 0.
      sampleImageTrilinear(image.get(), 1, 0.5f, 0.37f, 0.91f, out);
      if (!isFloat) EXPECT_EQ(out[0], static_cast<float>(value[0])) << format;
    }
  }
}

// A flat 16-bit picture samples as its own value: the window's weights sum to one in each row.
// Values up to 49151 take the multiply-adds, larger ones the wider sums.
TEST(Samplers, FlatRgba16SamplesItsValueOnBothSidesOfTheMultiplyAddRange) {
  // The values straddle the boundary named above: 49151 is the largest on the multiply-add path
  // and 49152 the smallest on the wider one. 0 and 65535 are the extremes, and 32768 is the
  // document's top. Alpha stays 7 to show the channels do not mix.
  for (int32_t value : {0, 32768, 49151, 49152, 65535}) {
    TestImage image(40, 30, kFormatRgba16, 0);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        double v[4] = {static_cast<double>(value), static_cast<double>(value), static_cast<double>(value), 7.0};
        putRaw(image.get(), 0, x, y, v);
      }
    // Two sub-pixel fractions, at a row position that is itself fractional, so every weight of the
    // window is used.
    for (float x : {10.3f, 19.75f}) {
      float out[4];
      sampleLevel5TapRgba16(image.get(), 0, x, 12.6f, out);
      EXPECT_EQ(out[0], static_cast<float>(value)) << value << " at " << x;
      EXPECT_EQ(out[2], static_cast<float>(value)) << value << " at " << x;
      EXPECT_EQ(out[3], 7.0f) << value << " at " << x;
    }
  }
}

// The RGBA samplers sum their four channels together; each must be exactly what the one-channel
// sampler of the same depth gives for that channel alone, on noise (16-bit values below 32768,
// up to the document's 32768, and above), inside tiles, across the seam at 512 and beyond the
// borders, in every edge mode.
TEST(Samplers, RgbaChannelsEqualTheGreySamplerOfEachChannel) {
  // Each row pairs an RGBA format with the grey format of its depth and a largest noise value.
  // 32767, 32768 and 65535 test the 16-bit paths below, at and above the document's range.
  struct Row {
    int32_t rgba, grey, top;
  } rows[] = {{kFormatRgba8, kFormatGrey8, 255},
              {kFormatRgba16, kFormatGrey16, 32767},
              {kFormatRgba16, kFormatGrey16, 32768},
              {kFormatRgba16, kFormatGrey16, 65535}};
  for (const Row& row : rows)
    for (int32_t edge : {0, 1, 2}) {
      TestImage rgba(530, 520, row.rgba, edge);
      std::vector<std::unique_ptr<TestImage>> grey;
      // One grey image per channel, each fed that channel's value at every pixel, so grey[c] holds
      // the RGBA image's channel c on its own.
      for (int c = 0; c < 4; ++c) grey.emplace_back(new TestImage(530, 520, row.grey, edge));
      std::mt19937 random(edge + 3);
      std::uniform_int_distribution<int32_t> value(0, row.top);
      for (int32_t y = 0; y < 520; ++y)
        for (int32_t x = 0; x < 530; ++x) {
          double v[4];
          for (double& c : v) c = value(random);
          putRaw(rgba.get(), 0, x, y, v);
          for (int c = 0; c < 4; ++c) putRaw(grey[c]->get(), 0, x, y, &v[c]);
        }
      // The range −6..536 reaches past both borders of the 530 × 520 picture and crosses the seam
      // at 512 on both axes.
      std::uniform_real_distribution<float> position(-6.0f, 536.0f);
      int bad = 0;
      for (int i = 0; i < 4000; ++i) {
        const float x = position(random), y = position(random);
        float out[4];
        sampleLevel(rgba.get(), 0, x, y, out);
        for (int c = 0; c < 4; ++c) {
          float want[4];
          sampleLevel(grey[c]->get(), 0, x, y, want);
          // bad counts mismatches. Any single one fails the test through ADD_FAILURE, and only the
          // first three are printed to keep the log short.
          if (out[c] != want[0] && ++bad < 4)
            ADD_FAILURE() << "format " << row.rgba << " edge " << edge << " at " << x << "," << y
                          << " channel " << c << ": " << out[c] << " != " << want[0];
        }
      }
    }
}

// Windows that leave their tile (across the seams at 512 in either direction, over the corner
// where four tiles meet, past the borders) read the same pixels as a window put together from
// single pixel reads with the edge mode applied, in every format.
TEST(Samplers, WindowsAcrossTilesReadTheirPixelsByTheEdgeMode) {
  // Builds a reference for each spot by hand from single pixel values, folding each of the 25
  // window coordinates through the edge mode. The sampler must match it exactly.
  const ResamplingKernels& k = kernels();
  const float spots[][2] = {{510.3f, 100.7f}, {100.2f, 511.6f}, {511.4f, 510.8f}, {512.6f, 513.2f},
                            {509.9f, 514.4f}, {-1.3f, 0.2f},    {528.9f, 519.4f}, {0.2f, 518.7f},
                            {529.6f, 2.1f},   {700.0f, 511.5f}, {511.5f, -4.0f}};
  for (int32_t edge : {kEdgeClamp, kEdgeWrap, kEdgeWrapX})
    for (int32_t format : kSamplerFormats) {
      const int32_t width = 530, height = 520;
      TestImage image(width, height, format, edge);
      std::vector<double> values(static_cast<size_t>(width) * height);
      std::mt19937 random(static_cast<uint32_t>(edge * 7 + format));
      // 8-bit noise spans 0..255 and the rest 0..32768. Float pixels get that value divided by
      // 32768, so they lie in 0..1.
      std::uniform_int_distribution<int32_t> value(0, format == kFormatGrey8 || format == kFormatRgba8 ? 255 : 32768);
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const double v = format == kFormatRgbaFloat ? value(random) / 32768.0 : value(random);
          values[static_cast<size_t>(y) * width + x] = v;
          const double c[4] = {v, v, v, v};
          putRaw(image.get(), 0, x, y, c);
        }
      // Wrapping takes a second modulo so negative coordinates land in range: c = −1 with size 530
      // gives ((−1 % 530) + 530) % 530 = 529. Clamping pins the coordinate to 0..size − 1.
      auto fold = [](int32_t c, int32_t size, bool wraps) {
        if (wraps) return ((c % size) + size) % size;
        return c < 0 ? 0 : c >= size ? size - 1 : c;
      };
      for (const auto& spot : spots) {
        // tapSamplePosition turns the spot into a window centre. Its integer part is the centre
        // pixel and its fraction times 128 picks the weight column, so the window covers pixels cx
        // − 2..cx + 2.
        const float a = tapSamplePosition(spot[0]), b = tapSamplePosition(spot[1]);
        const int32_t cx = static_cast<int32_t>(a), cy = static_cast<int32_t>(b);
        const int32_t px = static_cast<int32_t>((a - static_cast<float>(cx)) * 128.0f);
        const int32_t py = static_cast<int32_t>((b - static_cast<float>(cy)) * 128.0f);
        auto pixel = [&](int i, int j) {
          // Horizontal wrapping happens in both wrap modes, vertical wrapping only in kEdgeWrap,
          // so kEdgeWrapX clamps rows.
          const int32_t x = fold(cx - 2 + i, width, edge != kEdgeClamp);
          const int32_t y = fold(cy - 2 + j, height, edge == kEdgeWrap);
          return values[static_cast<size_t>(y) * width + x];
        };
        float want;
        if (format == kFormatRgbaFloat) {
          float total = 0.0f;
          for (int j = 0; j < 5; ++j) {
            float row = 0.0f;
            for (int i = 0; i < 5; ++i)
              row += k.floatWeightsCopy[4 - i][px] * static_cast<float>(pixel(i, j));
            total += k.floatWeightsCopy[4 - j][py] * row;
          }
          want = total;
        } else if (format == kFormatGrey8 || format == kFormatRgba8) {
          int32_t total = 0;
          for (int j = 0; j < 5; ++j) {
            int32_t row = 0;
            for (int i = 0; i < 5; ++i) row += k.fixedWeights2048[4 - i][px] * static_cast<int32_t>(pixel(i, j));
            total += k.fixedWeights2048[4 - j][py] * row;
          }
          // Horizontal and vertical weights each sum to 2048, so the total carries a scale of 2048
          // × 2048 = 4194304.
          want = static_cast<float>(total) / 4194304.0f;
        } else {
          int64_t total = 0;
          for (int j = 0; j < 5; ++j) {
            int64_t row = 0;
            for (int i = 0; i < 5; ++i) row += int64_t{k.fixedWeights32768[4 - i][px]} * static_cast<int64_t>(pixel(i, j));
            // The 16-bit reference divides each row sum by 32768 with integer truncation before
            // the vertical pass. Exact equality therefore requires the sampler to truncate at the
            // same point.
            total += k.fixedWeights32768[4 - j][py] * (row / 32768);
          }
          want = static_cast<float>(total) / 32768.0f;
        }
        float out[4];
        sampleLevel(image.get(), 0, spot[0], spot[1], out);
        for (int c = 0; c < channelsOf(format); ++c)
          EXPECT_EQ(out[c], want) << "format " << format << " edge " << edge << " at " << spot[0] << ","
                                  << spot[1] << " channel " << c;
      }
    }
}

// A 1 × 1 image with every level set to 9 must read 9 at any position. That includes positions far
// outside and levels above the top or below zero.
TEST(Samplers, OnePixelImageSamplesWithoutLeavingItsTile) {
  for (int32_t format : kSamplerFormats) {
    for (int32_t edge : {0, 1, 2}) {
      TestImage image(1, 1, format, edge);
      const double value[4] = {9, 9, 9, 9};
      fillAllLevels(image.get(), value);
      for (float x : {-3.0f, -0.5f, 0.0f, 0.49f, 0.5f, 1.0f, 2.5f, 100.0f}) {
        float out[4];
        sampleLevel(image.get(), 0, x, x, out);
        EXPECT_NEAR(out[0], 9.0f, 1e-5f) << format << " " << x;
        sampleLevel(image.get(), 3, x, -x, out);  // a level above the top reads the top
        EXPECT_NEAR(out[0], 9.0f, 1e-5f) << format << " " << x;
        sampleImageTrilinear(image.get(), 4, 0.5f, x, x, out);
        EXPECT_NEAR(out[0], 9.0f, 1e-5f) << format << " " << x;
        sampleImageTrilinear(image.get(), -2, 0.5f, x, x, out);
        EXPECT_NEAR(out[0], 9.0f, 1e-5f) << format << " " << x;
      }
      const ColorRGBA c = sampleImageBilinear(0.5f, 0.5f, image.get(), 2);
      // sampleImageBilinear returns normalised values: integer formats come back as 9 ×
      // invMaxValue, float as 9 itself.
      EXPECT_NEAR(c.red, format == kFormatRgbaFloat ? 9.0f : 9.0f * image->invMaxValue, 1e-6f);
    }
  }
}

// With a single column of 128 and a whole-number y, the vertical weights sum to 2048 and cancel.
// Each sample is then 128 times one horizontal tap over 2048. Integer positions use column p 64,
// so pixel 20 itself takes 1737: 128 × 1737 / 2048 = 108.5625.
TEST(Samplers, PixelCentreWeighsItsNeighboursByTheP64Row) {
  // A single bright column: sampling at pixel centres reads one tap's weight per offset.
  TestImage image(40, 40, kFormatGrey8);
  const double zero[4] = {0, 0, 0, 0};
  fillLevel(image.get(), 0, zero);
  for (int32_t y = 0; y < 40; ++y) writePixelGrey8(20, y, image.get(), 0, 128);
  struct Row {
    const char* name;
    int32_t centre;
    int32_t weight;
  } rows[] = {{"two to the right", 18, -27}, {"one to the right", 19, 238}, {"centre", 20, 1737},
              {"one to the left", 21, 115},  {"two to the left", 22, -15}};
  for (const Row& row : rows) {
    // Sampling at 18 puts the bright column two slots right of centre, in window slot 4, which
    // reads table tap 0, −27.
    const float s = sampleLevel5TapGrey8(image.get(), 0, static_cast<float>(row.centre), 20.0f);
    EXPECT_EQ(s, 128.0f * row.weight / 2048.0f) << row.name;
  }
}

// Under clamp, a sample at x 1000 reads column 63 in all five horizontal taps, whose weights sum
// to 2048. The reference therefore multiplies by 2048 and applies only the vertical taps, using
// column p 64 because y is whole.
TEST(Samplers, EdgeModesBeyondTheBorder) {
  TestImage clamp(64, 64, kFormatGrey8, kEdgeClamp);
  fillRandom(clamp.get(), 0, 3);
  // Far beyond the right border: the vertical filtering of the last column.
  const float far = sampleLevel5TapGrey8(clamp.get(), 0, 1000.0f, 30.0f);
  const ResamplingKernels& k = kernels();
  int32_t total = 0;
  for (int dy = -2; dy <= 2; ++dy)
    total += k.fixedWeights2048[2 - dy][64] * 2048 * readPixelGrey8(63, 30 + dy, clamp.get(), 0);
  EXPECT_EQ(far, static_cast<float>(total) / 4194304.0f);

  TestImage wrap(1024, 32, kFormatRgba8, kEdgeWrap);
  fillRandom(wrap.get(), 0, 5);
  for (float v : {0.1f, 0.5f}) {
    float a[4], b[4];
    // Two samples a whole period apart in u, 0.25 and 1.25, must be identical under wrapping,
    // checked at two rows.
    sampleTrilinear5TapRgba8(wrap.get(), 0, 0.0f, 0.25f, v, a);
    sampleTrilinear5TapRgba8(wrap.get(), 0, 0.0f, 1.25f, v, b);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(a[c], b[c]) << v;
  }
  // Wrapping reaches the far side: a sample at the left border mixes in the right column.
  TestImage stripe(64, 16, kFormatGrey8, kEdgeWrapX);
  const double zero[4] = {0, 0, 0, 0};
  fillLevel(stripe.get(), 0, zero);
  for (int32_t y = 0; y < 16; ++y) writePixelGrey8(63, y, stripe.get(), 0, 200);
  // At x 0 under kEdgeWrapX, column 63 sits one slot left of centre and takes weight 115, giving
  // 200 × 115 / 2048 ≈ 11.23.
  EXPECT_EQ(sampleLevel5TapGrey8(stripe.get(), 0, 0.0f, 8.0f), 200.0f * 115 / 2048.0f);
  // Changing edgeMode on the same image changes the next sample, so the mode is read on each call.
  // Clamped, the window at x 0 sees only zero columns.
  stripe->edgeMode = kEdgeClamp;
  EXPECT_EQ(sampleLevel5TapGrey8(stripe.get(), 0, 0.0f, 8.0f), 0.0f);
}

// Each level is filled with its own number, so a sample reads as the blended level. At or above
// the top level, 6 here, the blend runs between 5 and 6 with f kept: n 6, f 0 gives 5, and n 9, f
// 0.5 gives 5.5. A negative n blends level 0 toward 1 by f.
TEST(Samplers, TrilinearLevelChoice) {
  TestImage image(64, 64, kFormatRgbaFloat);
  for (int32_t l = 0; l <= image->topLevel; ++l) {
    const double v[4] = {static_cast<double>(l), 0, 0, 1};
    fillLevel(image.get(), l, v);
  }
  struct Row {
    const char* name;
    int32_t n;
    float f, expected;
  } rows[] = {{"level 2 alone", 2, 0.0f, 2.0f},
              {"between 2 and 3", 2, 0.25f, 2.25f},
              {"at the top reads top - 1", 6, 0.0f, 5.0f},
              {"above the top", 9, 0.5f, 5.5f},
              {"negative", -3, 0.5f, 0.5f}};
  for (const Row& row : rows) {
    float out[4];
    sampleImageTrilinear(image.get(), row.n, row.f, 0.4f, 0.6f, out);
    EXPECT_NEAR(out[0], row.expected, 1e-5f) << row.name;
  }
}

// Grey 8-bit 51 normalises to 51 / 255 = 0.2 with alpha 1. 16-bit 16384 gives 0.5, so 16-bit
// values normalise by 32768. A grey float image comes back all zero, alpha included.
TEST(Samplers, NormalizedDispatchByFormat) {
  TestImage grey(16, 16, kFormatGrey8);
  const double v[4] = {51, 0, 0, 0};
  fillAllLevels(grey.get(), v);
  ColorRGBA c = sampleImageNormalized(grey.get(), 0, 0.0f, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(c.red, 0.2f);
  EXPECT_EQ(c.alpha, 1.0f);

  TestImage greyFloat(16, 16, kFormatGreyFloat);
  const double f[4] = {0.5, 0, 0, 0};
  fillAllLevels(greyFloat.get(), f);
  c = sampleImageNormalized(greyFloat.get(), 0, 0.0f, 0.5f, 0.5f);
  EXPECT_EQ(c.red, 0.0f);
  EXPECT_EQ(c.alpha, 0.0f);

  TestImage grey16(16, 16, kFormatGrey16);
  const double g[4] = {16384, 0, 0, 0};
  fillAllLevels(grey16.get(), g);
  c = sampleImageNormalized(grey16.get(), 0, 0.0f, 0.5f, 0.5f);
  EXPECT_EQ(c.green, 0.5f);
  EXPECT_EQ(c.alpha, 1.0f);
}

// Each row gives a wrap type, the input u, v and level, the code expected back and the values
// expected after. v = 1 counts as outside, but u = 1 does not. Type 1 leaves values alone and
// returns 6. The lift row raises level 2 to 2 + (1 − 2^−1.5) × 4 ≈ 4.59 while clamping v to 0.
// Type 7 flips v on odd rows, 1.25 to 0.75. An unknown type returns 0 and leaves everything
// unchanged.
TEST(Samplers, WrapTextureCoords) {
  TestImage image(64, 64, kFormatRgba8);  // topLevel 6
  struct Row {
    const char* name;
    int32_t type;
    float u, v, level;
    int32_t code;
    float u2, v2, level2;
  } rows[] = {
      {"inside", 3, 0.3f, 0.4f, 1, 0, 0.3f, 0.4f, 1},
      {"u = 1 is inside", 3, 1.0f, 0.5f, 1, 0, 1.0f, 0.5f, 1},
      {"v = 1 is outside and stays", 3, 0.5f, 1.0f, 1, 4, 0.5f, 1.0f, 1},
      {"clamp", 3, 1.5f, -0.5f, 1, 4, 1.0f, 0.0f, 1},
      {"no sample", 1, 1.5f, 0.5f, 1, 6, 1.5f, 0.5f, 1},
      {"lift", 2, 0.25f, -0.5f, 2, 5, 0.25f, 0.0f,
       static_cast<float>(2 + (1.0 - std::pow(2.0, -1.5)) * 4)},
      {"mirror without lift", 2, 1.25f, 1.5f, 2, 4, 0.75f, 1.0f, 2},
      {"wrap u clamp v", 4, -0.25f, 1.5f, 0, 4, 0.75f, 1.0f, 0},
      {"wrap -1 gives 1", 5, -1.0f, 0.5f, 0, 4, 1.0f, 0.5f, 0},
      {"wrap both", 6, 2.25f, -0.25f, 0, 4, 0.25f, 0.75f, 0},
      {"odd row flips", 7, 0.25f, 1.25f, 0, 4, 0.25f, 0.75f, 0},
      {"even row", 7, 0.25f, 2.25f, 0, 4, 0.25f, 0.25f, 0},
      {"unknown type", 9, 2.0f, 2.0f, 0, 0, 2.0f, 2.0f, 0},
  };
  for (const Row& row : rows) {
    float u = row.u, v = row.v, level = row.level;
    EXPECT_EQ(wrapTextureCoords(&u, &v, &level, row.type, image.get()), row.code) << row.name;
    EXPECT_FLOAT_EQ(u, row.u2) << row.name;
    EXPECT_FLOAT_EQ(v, row.v2) << row.name;
    EXPECT_FLOAT_EQ(level, row.level2) << row.name;
  }
}

// Red is 60 × x and green 20 × y. u 0.5 over four pixels lands at 0.5 × 4 − 0.5 = 1.5, halfway
// between pixels 1 and 2, giving red 90. v 0.375 lands at 1.0, the centre of row 1, giving green
// 20. Both are divided by 255.
TEST(Samplers, BilinearInterpolatesBetweenFourPixels) {
  TestImage image(4, 4, kFormatRgba8);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) writePixelRgba8(x, y, image.get(), 0, 60 * x, 20 * y, 0, 255);
  // Halfway between the centres of pixels 1 and 2 along x, on the centre of row 1.
  const ColorRGBA c = sampleImageBilinear(0.5f, 0.375f, image.get(), 0);
  EXPECT_FLOAT_EQ(c.red, 90.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.green, 20.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.alpha, 1.0f);
}

}  // namespace
