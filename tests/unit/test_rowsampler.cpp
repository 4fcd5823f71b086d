// The row sampler gives sampleImageNormalized's results bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "imaging/rowsampler.h"
#include "imaging/samplers.h"
#include "test_pyramid_util.h"

namespace {

// Noise on every level: samples 0..top, or for float images (top 1) -0.25..1.75.
void fillWithNoise(PyramidImage* image, int32_t top, std::mt19937* random) {
  std::uniform_int_distribution<int32_t> value(0, top == 1 ? 65535 : top);
  for (int32_t level = 0; level <= image->topLevel; ++level)
    for (int32_t y = 0; y <= image->maxY[level]; ++y)
      for (int32_t x = 0; x <= image->maxX[level]; ++x) {
        double v[4];
        for (double& c : v) c = top == 1 ? value(*random) / 32768.0 - 0.25 : value(*random);
        putRaw(image, level, x, y, v);
      }
}

// Noise on every level, of a picture with three tile columns and two tile rows at level 0 so
// that windows cross seams; positions beyond the borders, levels beyond the pyramid, 16-bit
// samples up to 32768 (the pair sums) and up to 65535 (the double sums), 8-bit samples, float
// samples beyond 0..1, and another edge mode (the plain sampler).
TEST(RowSampler, EqualsTheNormalizedSamplerBitForBit) {
  struct Row {
    int32_t format, edge, top;
  } rows[] = {{kFormatRgba16, kEdgeClamp, 32768},
              {kFormatRgba16, kEdgeClamp, 65535},
              {kFormatRgba16, kEdgeWrap, 32768},
              {kFormatRgba8, kEdgeClamp, 255},
              {kFormatRgbaFloat, kEdgeClamp, 1}};
  for (const Row& row : rows) {
    TestImage image(1100, 530, row.format, row.edge);
    ASSERT_TRUE(image.created);
    std::mt19937 random(row.top + row.edge);
    fillWithNoise(image.get(), row.top, &random);
    RowSampler sampler;
    initRowSampler(&sampler, image.get());
    std::uniform_real_distribution<float> unit(-0.05f, 1.05f), fraction(0.0f, 1.0f);
    std::uniform_int_distribution<int32_t> level(-1, image->topLevel + 1);
    int bad = 0;
    for (int r = 0; r < 60; ++r) {
      const float v = r < 2 ? static_cast<float>(r) : unit(random);
      setRowSamplerRow(&sampler, v);
      for (int i = 0; i < 400; ++i) {
        const float u = unit(random);
        const int32_t n = level(random);
        const float f = i % 3 == 0 ? 0.0f : fraction(random);
        const ColorRGBA got = sampleRowNormalized(&sampler, n, f, u);
        const ColorRGBA want = sampleImageNormalized(image.get(), n, f, u, v);
        if (std::memcmp(&got, &want, sizeof got) != 0 && ++bad < 4)
          ADD_FAILURE() << "format " << row.format << " edge " << row.edge << " top " << row.top
                        << " at " << u << "," << v << " level " << n << "+" << f << ": "
                        << got.red << " " << got.green << " " << got.blue << " " << got.alpha
                        << " != " << want.red << " " << want.green << " " << want.blue << " "
                        << want.alpha;
      }
    }
    EXPECT_EQ(bad, 0) << "format " << row.format << " edge " << row.edge << " top " << row.top;
  }
}

// Columns that sample at one u on every row keep their windows' row sums while the rows read
// the same source rows: with rows a small step apart, levels that change from row to row and
// two levels per sample, every result is still the plain sampler's.
TEST(RowSampler, ColumnsKeepingTheirWindowsEqualTheNormalizedSampler) {
  struct Row {
    int32_t format, top;
  } rows[] = {{kFormatRgba16, 32768}, {kFormatRgba16, 65535}, {kFormatRgba8, 255}, {kFormatRgbaFloat, 1}};
  for (const Row& row : rows) {
    TestImage image(700, 300, row.format);
    ASSERT_TRUE(image.created);
    std::mt19937 random(row.top + 5);
    fillWithNoise(image.get(), row.top, &random);
    RowSampler sampler;
    initRowSampler(&sampler, image.get());
    constexpr int32_t kColumns = 37;
    RowSamplerColumn columns[kColumns];
    initRowSamplerColumns(columns, kColumns);
    float us[kColumns];
    std::uniform_real_distribution<float> unit(-0.05f, 1.05f), fraction(0.0f, 1.0f);
    for (float& u : us) u = unit(random);
    std::uniform_int_distribution<int32_t> level(0, image->topLevel), change(0, 7);
    int32_t n[kColumns];
    for (int32_t& l : n) l = level(random);
    int bad = 0;
    for (int r = 0; r < 300; ++r) {
      const float v = -0.02f + r * 0.0035f;
      setRowSamplerRow(&sampler, v);
      for (int i = 0; i < kColumns; ++i) {
        if (change(random) == 0) n[i] = level(random);  // mostly the level of the row above
        const float f = i % 4 == 0 ? 0.0f : fraction(random);
        const ColorRGBA got = sampleRowColumn(&sampler, &columns[i], n[i], f, us[i]);
        const ColorRGBA want = sampleImageNormalized(image.get(), n[i], f, us[i], v);
        if (std::memcmp(&got, &want, sizeof got) != 0 && ++bad < 4)
          ADD_FAILURE() << "format " << row.format << " top " << row.top << " at " << us[i] << "," << v
                        << " level " << n[i] << "+" << f << ": " << got.red << " != " << want.red;
      }
    }
    EXPECT_EQ(bad, 0) << "format " << row.format << " top " << row.top;
  }
}

}  // namespace
