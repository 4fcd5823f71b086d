// Decoding the module's pictures at a control's size: the scale plan, the pixel-buffer size
// checks and the framework's own resampling; on Windows also a real picture of a built module
// through Windows Imaging Component.
#include <gtest/gtest.h>

#include <vector>

#include "dialog/picturescale.h"
#include "imaging/pixelaccess.h"
#include "imaging/pyramidimage.h"
#include "test_pyramid_util.h"

namespace {

uint32_t version6() { return 6; }
uint32_t version9() { return 9; }
uint32_t version10() { return 10; }

TEST(PictureScalePlan, ShrinkingFollowsTheSystemVersionAndEnlargingIsLinear) {
  struct Case {
    uint32_t w, h;
    uint32_t (*version)();
    bool own;
    PictureScalePlan expected;
  };
  // The picture is 100 x 50.
  const Case cases[] = {
      {0, 0, version6, true, {100, 50, kInterpolationLinear, false}},        // own size
      {0, 7, version6, true, {100, 50, kInterpolationLinear, false}},        // width 0 wins
      {200, 80, version6, true, {200, 80, kInterpolationLinear, false}},     // enlarged
      {50, 25, version10, true, {50, 25, kInterpolationHighQualityCubic, false}},
      {50, 25, version9, true, {100, 50, kInterpolationLinear, true}},       // own resampling
      {50, 25, version6, false, {50, 25, kInterpolationLinear, false}},      // not allowed
      {150, 40, version6, true, {100, 50, kInterpolationLinear, true}},      // one direction
      {150, 40, version10, false, {150, 40, kInterpolationHighQualityCubic, false}},
  };
  for (const Case& c : cases) {
    const PictureScalePlan p = planPictureScale(100, 50, c.w, c.h, c.version, c.own);
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " on version " << c.version());
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
    EXPECT_EQ(p.interpolation, c.expected.interpolation);
    EXPECT_EQ(p.resampleAfterwards, c.expected.resampleAfterwards);
  }
}

TEST(PictureBuffer, SizesBeyondThirtyTwoBitsAreAnOverflow) {
  struct Case {
    uint32_t w, h;
    bool fits;
    uint32_t stride, bytes;
  };
  const Case cases[] = {
      {3, 2, true, 12, 24},
      {0x3FFFFFFFu, 1, true, 0xFFFFFFFCu, 0xFFFFFFFCu},
      {0x40000000u, 1, false, 0, 0},
      {0x3FFFFFFFu, 2, false, 0, 0},
      {65536, 16383, true, 262144, 0xFFFC0000u},
      {65536, 16384, false, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t stride = 0, bytes = 0;
    const int32_t result = bgrxBufferLayout(c.w, c.h, &stride, &bytes);
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    EXPECT_EQ(result, c.fits ? 0 : kResultArithmeticOverflow);
    EXPECT_EQ(stride, c.stride);
    EXPECT_EQ(bytes, c.bytes);
  }
}

TEST(PictureResampling, KeepsTheChannelsAndAveragesDownToTheNewSize) {
  ImageOpHost host;  // the pyramid of the copied pixels is rebuilt by the scheduler
  // 4 x 2 pixels of blue, green, red, unused: the left half blue, the right half orange.
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool left = x < 2;
      pixels.insert(pixels.end(), {uint8_t(left ? 200 : 0), uint8_t(left ? 0 : 128),
                                   uint8_t(left ? 0 : 255), 77});
    }
  PyramidImage* out = resampleBgrxPixels(pixels.data(), 4, 2, 2, 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->levelWidth[0], 2);
  EXPECT_EQ(out->levelHeight[0], 1);
  int32_t left[4], right[4];
  readPixelRgba8(0, 0, out, 0, left);
  readPixelRgba8(1, 0, out, 0, right);
  EXPECT_NEAR(left[2], 200, 40);  // blue stays blue
  EXPECT_LT(left[0], 60);
  EXPECT_NEAR(right[0], 255, 40);  // orange stays orange
  EXPECT_NEAR(right[1], 128, 30);
  EXPECT_LT(right[2], 60);
  EXPECT_GT(left[2], right[2]);
  deletePyramidImage(&out);

  EXPECT_EQ(resampleBgrxPixels(pixels.data(), 4, 2, 0, 1), nullptr);
  EXPECT_EQ(resampleBgrxPixels(nullptr, 4, 2, 2, 1), nullptr);
}

}  // namespace
